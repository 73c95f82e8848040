// Helpers of the editor lists: moving the selected line one place down or up, writing a field of
// the current line, and the names of all lines.
#pragma once

#include <string>
#include <string_view>

class QListWidget;

// Swap the selected line with the next (previous) one, select it and mark the configuration
// modified; nothing at the list's end or with no selection.
void MoveItemDown(QListWidget* list);
void MoveItemUp(QListWidget* list);

// Writes one field of the current line's item string; false (nothing written) with no current
// line.
bool SetCurrentItemField(QListWidget* list, std::string_view key, std::string_view value);

// The Name of every line's item string, each followed by "\n" (an empty line for a line without
// a name); "" for an empty list.
std::string ItemNames(const QListWidget* list);
