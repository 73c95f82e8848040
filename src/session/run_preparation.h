// The check before a run, without a window: the configuration analysed into the run's tables.
#pragma once

#include "session/run_plugin.h"

class TLFFrameTable;
struct RFDescriptions;
struct RunConfValues;
struct TCYCLIC;
namespace model {
class Configuration;
}

// Each step reads the configuration, fills its table and writes its analysis to the log; the
// windows that show these parts of the configuration forward their routines of the same names.
namespace run_preparation {

// Compiles the LF frames of the configuration into lfFrames; true when every frame is valid.
// The table changes only then.
bool LFConfig(const model::Configuration& config, TLFFrameTable& lfFrames);
// Compiles the RF descriptions of the configuration into descriptions; true when every
// description is valid. They change only then.
bool RFConfig(const model::Configuration& config, RFDescriptions& descriptions);
// The RUNCONF record checked against the LF frames and the descriptions just compiled: fills
// the run's cyclic list and its run-time values (list lines, meter scale, LSE offset), then
// checks the row names of the descriptions the checked receivers decode. One log line on a
// fault.
bool ValidateRunConfiguration(const model::Configuration& config, const TLFFrameTable& lfFrames,
                              const RFDescriptions& compiled, TCYCLIC& cyclic,
                              RunConfValues& values);

// The check before a run: the log cleared, the three steps above in order, then the plug-ins'
// checks; the first that fails ends it, the tables of the later steps left as they were, and
// the log is shown.
bool CheckConfigurations(const model::Configuration& config, TLFFrameTable& lfFrames,
                         const RunPlugins& plugins, RFDescriptions& descriptions, TCYCLIC& cyclic,
                         RunConfValues& values);

}  // namespace run_preparation
