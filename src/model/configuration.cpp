// The model's observers, and what makes a file a configuration.
#include "model/configuration.h"

#include <algorithm>
#include <utility>

#include "toolkit/core/ini_file.h"

namespace model {

bool HoldsConfigurationSection(const toolkit::IniFile& ini) {
  static constexpr const char* kSections[] = {
      "MAIN", "LFCONF", "LFSCRIPT", "RFFRAME", "RUNCONF", "HARDWARE", "LOG", "RUN", "PLUGINS"};
  return std::any_of(std::begin(kSections), std::end(kSections),
                     [&ini](const char* name) { return ini.SectionExists(name); });
}

Observation Configuration::Observe(Section section, std::function<void()> show) {
  observers_.push_back({++lastObserver_, section, std::move(show)});
  return Observation(*this, lastObserver_);
}

void Configuration::Unobserve(std::size_t id) {
  std::erase_if(observers_, [id](const Observer& o) { return o.id == id; });
}

void Configuration::Changed(Section section) {
  // The watchers of this moment, each asked only while it still watches: one may end another's
  // watch, or add one, as it shows.
  std::vector<std::size_t> ids;
  for (const Observer& o : observers_)
    if (o.section == section) ids.push_back(o.id);
  for (std::size_t id : ids) {
    const auto it = std::find_if(observers_.begin(), observers_.end(),
                                 [id](const Observer& o) { return o.id == id; });
    if (it == observers_.end()) continue;
    const std::function<void()> show = it->show;
    show();
  }
}

Observation& Observation::operator=(Observation&& other) noexcept {
  if (this != &other) {
    End();
    config_ = other.config_;
    id_ = other.id_;
    other.config_ = nullptr;
  }
  return *this;
}

void Observation::End() {
  if (config_) config_->Unobserve(id_);
  config_ = nullptr;
}

}  // namespace model
