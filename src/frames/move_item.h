// Helpers of the editor lists: moving the selected line one place down or up, writing a field of
// the current line, the names of all lines, and a call on each change of the lines.
#pragma once

#include <QMetaObject>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QListWidget;

// Swap the selected line with the next (previous) one, select it and mark the configuration
// modified; nothing at the list's end or with no selection.
void MoveItemDown(QListWidget* list);
void MoveItemUp(QListWidget* list);

// Writes one field of the current line's item string; false (nothing written) with no current
// line.
bool SetCurrentItemField(QListWidget* list, std::string_view key, std::string_view value);

// The Name of every line's item string, as ItemNames of the items (frames/core/item_string.h).
std::string ItemNames(const QListWidget* list);

// Calls changed after each change of the list's lines: added, removed, rewritten or cleared.
// The owner disconnects them before its members go: a list being destroyed still reports.
std::vector<QMetaObject::Connection> OnItemsChanged(QListWidget* list,
                                                    std::function<void()> changed);
