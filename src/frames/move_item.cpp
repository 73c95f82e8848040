#include "frames/move_item.h"

#include <QListWidget>

#include "frames/core/item_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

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
  std::string names;
  for (const std::string& item : toolkit::ListItems(list)) {
    names += GetItemField(item, "Name");
    names += '\n';
  }
  return names;
}
