// The configuration as a model: one record per section of the configuration file, the
// "modified" state, and the views that show it told of a change made elsewhere.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "model/hardware_settings.h"
#include "model/lf_conf_settings.h"
#include "model/log_settings.h"
#include "model/main_settings.h"
#include "model/observation.h"
#include "model/plugins_settings.h"
#include "model/rf_frame_settings.h"
#include "model/run_conf_settings.h"
#include "model/run_page_settings.h"

namespace toolkit {
class IniFile;
}

namespace model {

// Above this a file is no configuration that the program wrote: a real one holds some kilobytes
// and stays far below it even with every list full.
inline constexpr std::size_t kConfigurationFileMax = std::size_t{16} << 20;

// True when ini holds at least one section of the configuration file (a section that holds no
// key counts). A file with none is not a configuration: loading it would let the next save
// replace the user's file.
bool HoldsConfigurationSection(const toolkit::IniFile& ini);

enum class Section { Main, LFConf, RFFrame, RunConf, Hardware, Run, Plugins, Log };

class Configuration {
 public:
  MainSettings main;
  LFConfSettings lfConf;
  RFFrameSettings rfFrame;
  RunConfSettings runConf;
  HardwareSettings hardware;
  RunPageSettings run;
  PluginsSettings plugins;
  LogSettings log;

  // A view shows its section again when it is told that the section changed (a load, a reset,
  // a command of a peer); the one that made the change may be told too, and must bear it. The
  // watch ends with the Observation it gives.
  [[nodiscard]] Observation Observe(Section section, std::function<void()> show);
  void Changed(Section section);

  // Edits not yet saved: set by every edit of a view, cleared by a load, a reset or a save.
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 private:
  friend class Observation;
  void Unobserve(std::size_t id);
  struct Observer {
    std::size_t id;
    Section section;
    std::function<void()> show;
  };
  std::vector<Observer> observers_;
  std::size_t lastObserver_ = 0;
  bool modified_ = false;
};

}  // namespace model
