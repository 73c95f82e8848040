// Moving the selected line of an editor list one place down or up.
#pragma once

class QListWidget;

// Swap the selected line with the next (previous) one, select it and mark the configuration
// modified; nothing at the list's end or with no selection.
void MoveItemDown(QListWidget* list);
void MoveItemUp(QListWidget* list);
