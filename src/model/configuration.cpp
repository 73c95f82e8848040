// The model's observers.
#include "model/configuration.h"

#include <utility>

namespace model {

std::size_t Configuration::Observe(Observer observer) {
  observers_.emplace_back(++lastObserver_, std::move(observer));
  return lastObserver_;
}

void Configuration::Unobserve(std::size_t id) {
  std::erase_if(observers_, [id](const auto& o) { return o.first == id; });
}

void Configuration::Changed(Section section) {
  // A copy: an observer may add another.
  const auto observers = observers_;
  for (const auto& o : observers) o.second(section);
}

}  // namespace model
