/*
 * Copies a list widget's item texts to and from vectors of strings through FromQ and ToQ;
 * SetListItems first removes every existing item.
 */
#include "toolkit/list_text.h"

#include <QListWidget>

#include "toolkit/qt_text.h"

namespace toolkit {

std::vector<std::string> ListItems(const QListWidget* list) {
  std::vector<std::string> items;
  items.reserve(static_cast<std::size_t>(list->count()));
  for (int i = 0; i < list->count(); ++i) items.push_back(FromQ(list->item(i)->text()));
  return items;
}

void SetListItems(QListWidget* list, const std::vector<std::string>& items) {
  list->clear();
  for (const auto& item : items) list->addItem(ToQ(item));
}

}  // namespace toolkit
