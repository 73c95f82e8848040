// A view's watch on one section of the configuration, ended when the view goes.
#pragma once

#include <cstddef>

namespace model {

class Configuration;

// Move-only; ends the watch when destroyed, so that a view never hears of a change after it is
// gone.
class Observation {
 public:
  Observation() = default;
  Observation(Configuration& config, std::size_t id) : config_(&config), id_(id) {}
  Observation(Observation&& other) noexcept : config_(other.config_), id_(other.id_) {
    other.config_ = nullptr;
  }
  Observation& operator=(Observation&& other) noexcept;
  Observation(const Observation&) = delete;
  Observation& operator=(const Observation&) = delete;
  ~Observation() { End(); }

 private:
  void End();
  Configuration* config_ = nullptr;
  std::size_t id_ = 0;
};

}  // namespace model
