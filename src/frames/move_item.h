// Moving the selected line of an editor list one place down or up.
#pragma once

#include <string_view>

class QListWidget;

// Swap the selected line with the next (previous) one, select it and mark the configuration
// modified; nothing at the list's end or with no selection.
void MoveItemDown(QListWidget* list);
void MoveItemUp(QListWidget* list);

// Writes one field of the current line's item string; false (nothing written) with no current
// line.
bool SetCurrentItemField(QListWidget* list, std::string_view key, std::string_view value);
