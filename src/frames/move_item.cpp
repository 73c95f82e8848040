/*
 * Implements the editor-list helpers for QListWidget lists. Moving a line swaps the text of two
 * rows rather than moving the row objects. Writing a field rewrites the current row's item string
 * through SetItemField. The change hook attaches one callback to six model signals.
 */
#include "frames/move_item.h"

#include <QAbstractItemModel>
#include <QListWidget>
#include <utility>

#include "frames/core/item_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

// Only the two rows' texts are exchanged, so the row objects keep their places. With no selection,
// i is -1. Moving up from row 0 gives j = -1, and moving down from the last row gives j = count.
// Each of these cases returns before anything changes.
void MoveItem(QListWidget* list, int step) {
  const int i = list->currentRow();
  const int j = i + step;
  if (i < 0 || j < 0 || j >= list->count()) return;
  QListWidgetItem* a = list->item(i);
  QListWidgetItem* b = list->item(j);
  const QString text = a->text();
  a->setText(b->text());
  b->setText(text);
  list->setCurrentRow(j);
  toolkit::SetModified();
}

}  // namespace

void MoveItemDown(QListWidget* list) {
  MoveItem(list, 1);
}
void MoveItemUp(QListWidget* list) {
  MoveItem(list, -1);
}

bool SetCurrentItemField(QListWidget* list, std::string_view key, std::string_view value) {
  QListWidgetItem* it = list->currentItem();
  if (!it) return false;
  it->setText(toolkit::ToQ(SetItemField(toolkit::FromQ(it->text()), key, value)));
  return true;
}

std::string ItemNames(const QListWidget* list) {
  return ItemNames(toolkit::ListItems(list));
}

std::vector<QMetaObject::Connection> OnItemsChanged(QListWidget* list,
                                                    std::function<void()> changed) {
  QAbstractItemModel* m = list->model();
  // The callback is moved into one lambda, and each of the six connections gets a copy of it.
  auto call = [changed = std::move(changed)] { changed(); };
  // The list is the context object of every connection. The returned handles let the owner
  // disconnect them sooner.
  return {QObject::connect(m, &QAbstractItemModel::rowsInserted, list, call),
          QObject::connect(m, &QAbstractItemModel::rowsRemoved, list, call),
          QObject::connect(m, &QAbstractItemModel::rowsMoved, list, call),
          QObject::connect(m, &QAbstractItemModel::dataChanged, list, call),
          QObject::connect(m, &QAbstractItemModel::modelReset, list, call),
          QObject::connect(m, &QAbstractItemModel::layoutChanged, list, call)};
}
