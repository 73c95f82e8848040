// The lines of a list widget as system texts.
#pragma once

#include <string>
#include <vector>

class QListWidget;

namespace toolkit {

std::vector<std::string> ListItems(const QListWidget* list);
void SetListItems(QListWidget* list, const std::vector<std::string>& items);

}  // namespace toolkit
