// The configuration as a model: one record per section of the configuration file, the
// "modified" state, and the views that show it told of a change made elsewhere.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "model/hardware_settings.h"
#include "model/lf_conf_settings.h"
#include "model/log_settings.h"
#include "model/main_settings.h"
#include "model/plugins_settings.h"
#include "model/rf_frame_settings.h"
#include "model/run_conf_settings.h"
#include "model/run_page_settings.h"

namespace model {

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
  // a command of a peer); the one that made the change may be told too, and must bear it.
  // Observe gives the number by which a view that goes before the model leaves.
  using Observer = std::function<void(Section)>;
  std::size_t Observe(Observer observer);
  void Unobserve(std::size_t id);
  void Changed(Section section);

  // Edits not yet saved: set by every edit of a view, cleared by a load, a reset or a save.
  bool Modified() const { return modified_; }
  void SetModified(bool modified) { modified_ = modified; }

 private:
  std::vector<std::pair<std::size_t, Observer>> observers_;
  std::size_t lastObserver_ = 0;
  bool modified_ = false;
};

}  // namespace model
