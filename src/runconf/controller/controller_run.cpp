/*
 * Prepares the EMC and TSTLF phase records from the configuration's RUNCONF record and drives the
 * test controller's port around a run. StartControllerRun is the entry point. For mode 4 it
 * prepares the four EMC phases, and for mode 5 the first TSTLF record. Then, when the mode's RS232
 * box is set, it parses the baud rate and port and opens the port through TestController.
 * StopControllerRun closes the port only under the same mode and setting. Any other mode leaves
 * everything alone and counts as success.
 */
#include "runconf/controller/controller_run.h"

#include <optional>
#include <string>
#include <vector>

#include "frames/core/item_string.h"
#include "model/configuration.h"
#include "model/run_conf_settings.h"
#include "runconf/controller/test_controller.h"
#include "runconf/core/controller_link.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"

namespace {

// The run mode numbers for EMC and TSTLF. Other modes pass through StartControllerRun untouched.
constexpr int kEMCMode = 4;
constexpr int kTSTLFMode = 5;

std::vector<std::string> LFFrameNames(const model::Configuration& config) {
  // The configuration's LF frame names, one for each line of ItemNames.
  return SplitText(ItemNames(config.lfConf.Frames), '\n');
}

std::optional<int> IntegerText(const std::string& text) {
  // Blanks are trimmed first, so " 3 " gives 3. Text that ParseInteger rejects gives nullopt.
  const auto value = toolkit::ParseInteger(toolkit::TrimBlanks(text));
  return value ? std::optional<int>(*value) : std::nullopt;
}

}  // namespace

ControllerRun::ControllerRun(const model::Configuration& config, TestController& controller)
    : config_(config), controller_(controller) {}

bool ControllerRun::PrepareEMCPhases() {
  const model::RunConfSettings& s = config_.runConf;
  const std::vector<std::string> names = LFFrameNames(config_);
  // The RF side is the configuration's.
  for (std::size_t k = 0; k < EMCPhases.size(); ++k) {
    EMCPhases[k].RFFrameName = s.EMCPhases[k].RFFrameName;
    EMCPhases[k].NbFrames = s.EMCPhases[k].NbFrames;
    EMCPhases[k].FieldsText = s.EMCPhases[k].FieldsText;
  }
  std::string fault;
  bool ok = true;
  // The LF sides are prepared in order, phase 1 to 4. The loop stops at the first fault, so the
  // later phases keep what they had.
  for (int p = 1; p <= 4 && ok; ++p) {
    const model::RunConfSettings::Phase& ph = s.phases[p - 1];
    TPhaseControls c;
    c.enabled = ph.checked;
    c.lfFrame = ph.lfFrame;
    c.duration = ph.duration;
    c.interframe = ph.interframe;
    c.silence = ph.silence;
    c.caption = ph.caption;
    c.rfMode = ph.rfMode;
    ok = PrepareEMCPhaseLF(EMCPhases[p - 1], p, c, names, fault);
  }
  // Field expectations are checked only for enabled phases, and only once all four LF sides
  // succeeded.
  for (int p = 1; p <= 4 && ok; ++p)
    if (EMCPhases[p - 1].Enabled)
      ok = PrepareFieldExpectations(EMCPhases[p - 1], "EMC phase " + std::to_string(p), fault);
  if (!ok) {
    LogAdd(fault);
    LogShow();
  }
  return ok;
}

bool ControllerRun::PrepareTSTLF() {
  const model::RunConfSettings& s = config_.runConf;
  for (std::size_t k = 0; k < TSTLFPhases.size(); ++k) {
    TSTLFPhases[k].RFFrameName = s.TSTLFPhases[k].RFFrameName;
    TSTLFPhases[k].FieldsText = s.TSTLFPhases[k].FieldsText;
  }
  TPhaseControls c;
  c.lfFrame = s.tstlfFrame;
  c.duration = s.tstlfDuration;
  c.interframe = s.tstlfInterframe;
  c.silence = s.tstlfSilence;
  std::string fault;
  // Only the first TSTLF record is prepared. The && skips its expectations when the LF side fails.
  const bool ok = PrepareTSTLFLF(TSTLFPhases[0], c, LFFrameNames(config_), fault) &&
                  PrepareFieldExpectations(TSTLFPhases[0], "TSTLF", fault);
  if (!ok) {
    LogAdd(fault);
    LogShow();
  }
  return ok;
}

bool ControllerRun::StartControllerRun(int mode) {
  const bool emc = mode == kEMCMode;
  // Modes other than 4 and 5 need no controller, so they count as success.
  if (!emc && mode != kTSTLFMode) return true;
  if (!(emc ? PrepareEMCPhases() : PrepareTSTLF())) return false;
  const model::RunConfSettings& s = config_.runConf;
  // Without RS232 control, the prepared phases are all the start needs.
  if (!(emc ? s.emcCom : s.tstlfCom)) return true;
  const auto baud = ControllerBaudRate(emc ? s.emcBaudrate : s.tstlfBaudrate);
  const auto port = IntegerText(emc ? s.emcPort : s.tstlfPort);
  if (!baud || !port) {
    LogAdd(std::string("Error, the ") + (emc ? "EMC" : "TSTLF") +
           " controller port or baud rate is not an integer");
    LogShow();
    return false;
  }
  // OpenControllerPort returns true on failure, hence the negation.
  return !controller_.OpenControllerPort(*baud, *port);
}

void ControllerRun::StopControllerRun(int mode) {
  const model::RunConfSettings& s = config_.runConf;
  if ((mode == kEMCMode && s.emcCom) || (mode == kTSTLFMode && s.tstlfCom))
    controller_.CloseControllerPort();
}
