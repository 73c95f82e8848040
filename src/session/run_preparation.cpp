// The steps of the check before a run and the log lines they write.
#include "session/run_preparation.h"

#include <string>
#include <utility>
#include <vector>

#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/rf_analysis.h"
#include "model/configuration.h"
#include "model/run_conf_settings.h"
#include "runconf/core/run_conf_check.h"
#include "toolkit/core/hooks.h"

namespace run_preparation {
namespace {

// The steps gather their analysis lines in a local vector and pass them here only once the
// analysis has returned, so each line reaches the log in order through LogAdd.
void LogLines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) LogAdd(line);
}

}  // namespace

// The log lines are written whether the frames compiled or not, so a refusal still shows every
// faulty frame.
bool LFConfig(const model::Configuration& config, TLFFrameTable& lfFrames) {
  std::vector<std::string> log;
  const bool ok = lfFrames.LFConfig(config.lfConf.Frames, DefaultLFChoices(), log);
  LogLines(log);
  return ok;
}

// On failure the analysis is logged but descriptions keeps its earlier table, count and field
// tables; they are moved in only when every description passed.
bool RFConfig(const model::Configuration& config, RFDescriptions& descriptions) {
  const model::RFFrameSettings& s = config.rfFrame;
  RFAnalysis analysis = AnalyseRFDescriptions(s.Frames, PwmChips{s.Pwm0, s.Pwm1});
  LogLines(analysis.log);
  if (!analysis.ok) return false;
  descriptions.RFDescriptionTable = std::move(analysis.table);
  descriptions.RFDescriptionCount = analysis.count;
  descriptions.FieldTables = std::move(analysis.tables);
  return true;
}

bool ValidateRunConfiguration(const model::Configuration& config, const TLFFrameTable& lfFrames,
                              const RFDescriptions& compiled, TCYCLIC& cyclic,
                              RunConfValues& values) {
  // Broadcast and individual are each true only for their own lfMode value; any other mode leaves
  // both false.
  const model::RunConfSettings& s = config.runConf;
  RunConfInputs in;
  in.broadcast = s.lfMode == static_cast<int>(model::RunConfLFMode::Broadcast);
  in.individual = s.lfMode == static_cast<int>(model::RunConfLFMode::Individual);
  in.broadcastFrame = s.broadcastFrame;
  in.individualFrame = s.individualFrame;
  in.on = s.on;
  in.off = s.off;
  in.interFrame = s.interFrame;
  in.ids = s.ids;
  in.csvLines = s.maxXml;
  in.meterMin = s.meterMin;
  in.meterMax = s.meterMax;
  in.lseOffsetOn = s.lseOffsetOn;
  in.lseOffset = s.lseOffset;

  std::vector<std::string> log;
  // The frame names come from the LF frames' item names split at newlines, checked together with
  // the table LFConfig just compiled.
  const bool ok = ::ValidateRunConfiguration(in, SplitText(ItemNames(config.lfConf.Frames), '\n'),
                                             lfFrames, cyclic, values, log);
  // Named starts true so a failed configuration check skips the name check; the names checked are
  // those of checked receivers only, in receiver order.
  bool named = true;
  if (ok) {
    std::vector<std::string> descriptions;
    for (const model::RunConfSettings::Receiver& r : s.receivers)
      if (r.checked)
        descriptions.insert(descriptions.end(), r.descriptions.begin(), r.descriptions.end());
    named =
        CheckRowNames(descriptions, compiled.RFDescriptionTable, compiled.RFDescriptionCount, log);
  }
  // Both checks' lines are logged together, so name faults follow the configuration's own lines.
  LogLines(log);
  return ok && named;
}

bool CheckConfigurations(const model::Configuration& config, TLFFrameTable& lfFrames,
                         const RunPlugins& plugins, RFDescriptions& descriptions, TCYCLIC& cyclic,
                         RunConfValues& values) {
  // Cleared first so the log shows only this check's lines.
  LogClear();
  // The && chain stops at the first failing step, so later steps never run and their tables stay
  // as they were; the plug-ins are checked last.
  const bool ok = LFConfig(config, lfFrames) && RFConfig(config, descriptions) &&
                  ValidateRunConfiguration(config, lfFrames, descriptions, cyclic, values) &&
                  CheckPlugins(plugins);
  if (!ok) LogShow();
  return ok;
}

}  // namespace run_preparation
