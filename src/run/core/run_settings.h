// What a run reads of the configuration: taken from the model once the configuration check has
// passed, then read by the run, its LF machine, its EMC / TSTLF cycle and its decoder until the
// next start, whatever the configuration becomes meanwhile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/hardware_settings.h"
#include "model/run_conf_settings.h"
#include "run/core/run_modes.h"

namespace model {
class Configuration;
}

struct RunSettings {
  // The records as the run started with them. An EMC or TSTLF run takes its phases again once
  // its controller run's start has prepared them; its cycle keeps its results there.
  model::HardwareSettings Hardware;
  model::RunConfSettings RunConf;
  std::string Pwm0, Pwm1;  // the RF descriptions' PWM chips

  // What the run derives from them. A mode number outside the modes emits nothing.
  LFMode RunMode = LFMode::Manual;
  bool NoFiles = false;
  // 0 all IDs, 1 the IDs of IdFilterList, 2 when neither ID filter is chosen.
  int IdFilter = 0;
  std::vector<std::string> IdFilterList;
  int FullListSize = 0;
  int DataListSize = 0;
  bool AlwaysHexa = false;  // the uncompleted frames shown in hexadecimal
  // The trigger channels' mask of the external input (0x0E: none of them).
  std::uint8_t TriggerMask = 0x0E;
};

// The settings of a run on this configuration. The empty text, or the fault that refuses the
// run (a list size that is not a whole number); settings is complete either way.
std::string TakeRunSettings(const model::Configuration& config, RunSettings& settings);
