// The model's observers.
#include "model/configuration.h"

#include <utility>

namespace model {

void Configuration::Observe(Observer observer) {
  observers_.push_back(std::move(observer));
}

void Configuration::Changed(Section section) {
  // A copy: an observer may add another.
  const std::vector<Observer> observers = observers_;
  for (const Observer& o : observers) o(section);
}

}  // namespace model
