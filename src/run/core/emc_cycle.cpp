// The EMC and TSTLF test cycles.
#include "run/core/emc_cycle.h"

#include <algorithm>
#include <cstdio>

#include "frames/core/item_string.h"
#include "frames/core/rf_analysis.h"
#include "run/core/decoder.h"
#include "run/core/run_modes.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/number_text.h"

namespace {

// RF modes as TEMCPhase::RFMode holds them. ShowErrorLabels treats any mode above 1 as one that
// can fail, and a mode outside 1..3 gives a phase that neither shows a line nor sets a result.
constexpr int kRFNoTest = 1;
constexpr int kRFAbsence = 2;
constexpr int kRFPresence = 3;
// Field modes of FieldMode. Mode 2 looks the text up in a comma list, and mode 3 checks a number
// against expected ± tolerance. Any other mode only decides nothing, so the field can still be
// sent.
constexpr int kModeList = 2;
constexpr int kModeTolerance = 3;

std::string Number(long long n) {
  return std::to_string(n);
}

// Tenths of a second since start, as the phase times are set.
std::int64_t Tenths(std::int64_t now, std::int64_t start) {
  // Both clocks are in milliseconds, so dividing by 100 gives whole tenths, truncated: 2350 ms
  // since start gives 23. A clock that reads earlier than start counts as 0.
  return std::max<std::int64_t>(now - start, 0) / 100;
}

}  // namespace

// Example: " 12AB, 34" is trimmed to "12AB, 34", cut at the comma to "12AB", then becomes "12ABh".
// An empty or blank text gives "h", and "12h" stays as it is.
std::string FirstFilterID(const std::string& text) {
  std::string id(toolkit::TrimBlanks(text));
  if (const auto cut = id.find_first_of(", "); cut != std::string::npos) id.erase(cut);
  if (id.empty() || id.back() != 'h') id += 'h';
  return id;
}

// The state and both phase arrays are the owner's, held by reference. The owner must keep them
// alive as long as the cycle.
EMCCycle::EMCCycle(EMCCycleHost& host, int& state, std::array<TEMCPhase, 4>& emc,
                   std::array<TTSTLFPhase, 4>& tstlf)
    : host_(host), state_(state), emc_(emc), tstlf_(tstlf) {}

void EMCCycle::StartRun(bool tstlf, const EMCCycleOptions& options) {
  tstlfMode_ = tstlf;
  Options = options;
  state_ = lf::kStart;
  CurrentPhase = 0;
  CycleNumber = 1;
  PhaseStart = 0;
  EmissionOver = false;
  PauseRequest = RecalibrationRequest = RecalibrationDue = false;
  SendRequest = StopSendRequest = RecalibratedInCycle = SendStopShown = false;
  // The recalibration countdown shown by EMCTick counts from run start until the first calibration
  // or recalibration ends.
  RecalibrationStart = host_.NowMs();
  TrigLine.clear();
  SummaryLine.clear();
  ErrorFields.clear();
  droppedFields_ = false;
  afterSummary_ = false;
  // A code left by an earlier run in a phase now disabled would fail every calibration; and
  // nothing is counted before the first phase starts.
  for (TEMCPhase& p : emc_) {
    p.ReceivedTotal = p.ReceivedValid = p.ErrorCount = 0;
    p.ResultCode = 0;
    p.PhaseEnded = true;
  }
  for (TTSTLFPhase& p : tstlf_) {
    p.ReceivedTotal = p.ReceivedValid = 0;
    p.ResultCode = 0;
    p.PhaseEnded = true;
  }
  // Only the EMC mode has per-phase error labels.
  if (!tstlf) ShowErrorLabels();
}

void EMCCycle::Row(const std::string& idText, const std::string& attributes,
                   const std::string& display) {
  host_.WriteEventRow(idText, attributes, display);
}

// An event row with the single Action attribute, under the "EMC" ID, with no display text.
void EMCCycle::ActionRow(const std::string& action) {
  std::string a;
  AppendAttribute(a, "Action", action);
  Row("EMC", a);
}

// Codes above 10 are failures: 11 means frames came in an absence phase, and 12 means too few
// valid frames came in a presence phase. Codes 1 and 2 are passes, and 0 means the phase was not
// tested.
bool EMCCycle::AnyError() const {
  return std::any_of(emc_.begin(), emc_.end(),
                     [](const TEMCPhase& p) { return p.ResultCode > 10; });
}

// Each of the four phases shows "0" when it is enabled and can fail (absence or presence), and "-"
// otherwise.
void EMCCycle::ShowErrorLabels() {
  for (int i = 0; i < 4; ++i) {
    const TEMCPhase& p = emc_[static_cast<std::size_t>(i)];
    host_.ShowPhaseErrors(i, p.Enabled && p.RFMode > 1 ? "0" : "-");
  }
}

// These are the same ranges that EMCTick runs as calibration and recalibration. CheckEMCFrame uses
// this to let valid frames set new expected values.
bool EMCCycle::CalibrationState() const {
  return (state_ >= 10 && state_ <= 17) || (state_ >= 40 && state_ <= 47);
}

void EMCCycle::StopPhaseEmission() {
  // A negative frame index means the phase started no emission, so there is nothing to stop.
  if (emc_[static_cast<std::size_t>(CurrentPhase)].LFFrameIndex >= 0) host_.StopEmission();
}

// ---- The EMC order ----

void EMCCycle::EMCTick() {
  const std::int64_t now = host_.NowMs();
  // Example: RecalibrationS 2400 and 2401 s elapsed give -1, which marks the recalibration due and
  // shows "0 sec". The due flag only acts at the summary; the "Now" button's request acts during
  // measures.
  if (Options.Recalibration) {
    std::int64_t remaining = Options.RecalibrationS - (now - RecalibrationStart) / 1000;
    if (remaining < 0) {
      RecalibrationDue = true;
      remaining = 0;
    }
    host_.ShowText(EMCCycleHost::Text::NextRecalibration, Number(remaining) + " sec");
  }
  // The state is read once, so a step that changes state_ during this tick does not run a second
  // branch.
  const int s = state_;
  // Calibration (10 to 17) and recalibration (40 to 47) run their phases alike.
  if ((s >= 10 && s <= 17) || (s >= 40 && s <= 47)) {
    // Even states start a phase and odd states tick it. The phase index is (s % 10) / 2, so 10 or
    // 40 gives phase 0 and 16 or 46 gives phase 3. A tick that ends the phase moves on to the next
    // even state.
    if (s % 2 == 0)
      StartEMCPhase((s % 10) / 2, true);
    else if (TickEMCPhase(true))
      ++state_;
    return;
  }
  // Pause and recalibration requests are taken only while a measure phase ticks. They leave that
  // phase unfinished, and its emission is stopped by the step they lead to.
  if (s >= 20 && s <= 27) {
    if (s % 2 == 0) {
      StartEMCPhase((s - 20) / 2, false);
    } else if (PauseRequest) {
      state_ = lf::kEMCPauseEnter;
    } else if (RecalibrationRequest) {
      afterSummary_ = false;
      state_ = lf::kEMCRecalibrationBegin;
    } else if (TickEMCPhase(false)) {
      ++state_;
    }
    return;
  }
  switch (s) {
    case lf::kEMCWaitInit:
      WaitInit();
      break;
    case lf::kEMCSendConfig:
      // A false result means the run stopped during the send, so the state must not be touched.
      if (!SendConfiguration()) return;
      if (Options.Calibration) {
        host_.ShowText(EMCCycleHost::Text::Status, "Calibration");
        ActionRow("CALIBRATION BEGIN");
        Line("CALIBRATION BEGIN");
        Line(" ");
        state_ = lf::kEMCCalibrationStart;
      } else {
        host_.SendInitOk();
        host_.EnableCycleButtons(true);
        state_ = lf::kEMCWaitTrig;
      }
      break;
    case lf::kEMCCalibrationEnd:
      // A failing phase sends the whole calibration back to its first phase. This repeats until
      // every enabled phase passes.
      if (AnyError()) {
        state_ = lf::kEMCCalibrationStart;
        break;
      }
      ActionRow("CALIBRATION END");
      Line("CALIBRATION END");
      Line(" ");
      host_.SendInitOk();
      host_.EnableCycleButtons(true);
      RecalibrationStart = host_.NowMs();
      RecalibrationRequest = false;
      // The calibration's counts and error totals are cleared so that they do not show as cycle
      // results. The result codes are cleared at the next trigger.
      for (TEMCPhase& p : emc_) p.ReceivedTotal = p.ReceivedValid = p.ErrorCount = 0;
      ShowErrorLabels();
      state_ = lf::kEMCWaitTrig;
      break;
    case lf::kEMCWaitTrig:
      if (WaitTrig()) {
        // The codes of the previous cycle are cleared so that its failures do not reach this
        // cycle's summary.
        for (TEMCPhase& p : emc_) p.ResultCode = 0;
        RecalibratedInCycle = false;
        state_ = lf::kEMCMeasureStart;
      }
      break;
    case lf::kEMCSummary:
      EMCSummary();
      // EMCSummary returns early when the run is lost while it sets the output pin. This check
      // keeps that summary from being sent.
      if (!host_.SameRun()) return;
      SendSummaryLine();
      ++CycleNumber;
      // Kept as the bench expects it: a recalibration that fell due runs now, and the next
      // cycle follows it without a trigger.
      afterSummary_ = RecalibrationDue;
      state_ = RecalibrationDue ? lf::kEMCRecalibrationBegin : lf::kEMCWaitTrig;
      break;
    case lf::kEMCPauseEnter:
      host_.ShowPausePanel(true);
      host_.EnableCycleButtons(false);
      // The pause can start in the middle of a phase, so that phase's emission is cut here.
      StopPhaseEmission();
      if (!host_.SameRun()) return;
      Line("  PAUSE ENTER");
      Line(" ");
      ActionRow("PAUSE ENTER");
      state_ = lf::kEMCPause;
      break;
    case lf::kEMCPause:
      PauseTick();
      break;
    case lf::kEMCRecalibrationBegin:
      Recalibrate();
      break;
    case lf::kEMCRecalibrationEnd:
      FinishRecalibration();
      break;
    default:
      // Any state outside the EMC order stops the run with its number shown.
      UnknownState();
      break;
  }
}

bool EMCCycle::SendConfiguration() {
  host_.ShowText(EMCCycleHost::Text::Status, "Send CFG");
  // Without RS232 control, the 50 ms pause takes the place of the controller's step.
  if (Options.Com)
    host_.SendConfigurationFile();
  else
    host_.Wait50();
  return host_.SameRun();
}

void EMCCycle::WaitInit() {
  // In EMC mode each wait for INIT drops the field record and any pending pause or recalibration
  // request.
  if (!tstlfMode_) {
    OutFieldsText.clear();
    PauseRequest = RecalibrationRequest = RecalibrationDue = false;
  }
  host_.ShowText(EMCCycleHost::Text::Status, "Wait INIT");
  if (Options.Com) {
    std::string line;
    // One line is read per tick. Only a line equal to "INIT" moves on; any other line is dropped.
    if (host_.ReadControllerLine(line) && line == "INIT") state_ = lf::kEMCSendConfig;
    return;
  }
  host_.Wait50();
  if (host_.SameRun()) state_ = lf::kEMCSendConfig;
}

// True when the cycle is released; a STOP line stops the run.
bool EMCCycle::WaitTrig() {
  host_.ShowText(EMCCycleHost::Text::Status, "Wait TRIG");
  if (!tstlfMode_) host_.ShowText(EMCCycleHost::Text::Phase, "-");
  host_.ShowText(EMCCycleHost::Text::Cycle, Number(CycleNumber));
  // Button presses made while waiting for the trigger are dropped.
  PauseRequest = RecalibrationRequest = false;
  if (Options.Com) {
    std::string line;
    if (!host_.ReadControllerLine(line)) return false;
    // These are prefix tests, so any line starting with "TRIG" releases the cycle and is kept
    // whole for the cycle line. A line starting with "STOP" ends the run, and any other line is
    // dropped.
    if (line.compare(0, 4, "STOP") == 0) {
      host_.StopRun();
      return false;
    }
    if (line.compare(0, 4, "TRIG") != 0) return false;
    TrigLine = line;
  } else {
    // Without RS232 control the cycle is released after the pause, and TrigLine keeps whatever it
    // last held.
    host_.Wait50();
    if (!host_.SameRun()) return false;
  }
  Line("Cycle " + Number(CycleNumber) + " : " + TrigLine);
  // The failed field names are collected per cycle for its summary.
  ErrorFields.clear();
  return true;
}

void EMCCycle::PauseTick() {
  // A send request starts the pause panel's frame, and a stop-send request stops it. Both are
  // one-shot and are handled before the pause itself is tested.
  if (SendRequest) {
    SendRequest = false;
    SendStopShown = true;
    host_.ShowSendStop(true);
    host_.SendPauseFrame();
    if (!host_.SameRun()) return;
  }
  if (StopSendRequest) {
    StopSendRequest = false;
    SendStopShown = false;
    host_.ShowSendStop(false);
    host_.StopEmission();
    if (!host_.SameRun()) return;
  }
  // PauseRequest stays set until RestartClick clears it, and meanwhile every tick stays in the
  // pause.
  if (PauseRequest) return;
  // An emission still running from the pause panel is stopped before the measures resume.
  if (SendStopShown) {
    SendStopShown = false;
    host_.ShowSendStop(false);
    host_.StopEmission();
    if (!host_.SameRun()) return;
  }
  host_.ShowPausePanel(false);
  host_.EnableCycleButtons(true);
  Line("  PAUSE EXIT");
  ActionRow("PAUSE EXIT");
  // The measures start again from kEMCMeasureStart. Result codes of phases that ended before the
  // pause are not cleared here.
  state_ = lf::kEMCMeasureStart;
}

void EMCCycle::Recalibrate() {
  Line("RECALIBRATION BEGIN");
  Line(" ");
  host_.EnableCycleButtons(false);
  ActionRow("RECALIBRATION BEGIN");
  // Both the button's request and the due flag are cleared first, so neither one starts this
  // recalibration a second time.
  RecalibrationRequest = RecalibrationDue = false;
  StopPhaseEmission();
  if (!host_.SameRun()) return;
  // The RF is turned off before the recalibration phases run. FinishRecalibration turns it back on
  // once they all pass.
  const bool failed = host_.RequestRFOff();
  if (!host_.SameRun()) return;
  if (failed) {
    RecalibrationError("Error :\nno response from controller for RFOFF request");
    return;
  }
  state_ = lf::kEMCRecalibrationStart;
}

void EMCCycle::FinishRecalibration() {
  // As at calibration end, a failing phase repeats the recalibration phases, and the RF stays off
  // meanwhile.
  if (AnyError()) {
    state_ = lf::kEMCRecalibrationStart;
    return;
  }
  const bool failed = host_.RequestRFOn();
  if (!host_.SameRun()) return;
  if (failed) {
    RecalibrationError("Error :\nno response from controller for RFON request");
    return;
  }
  ActionRow("RECALIBRATION END");
  Line("RECALIBRATION END");
  Line(" ");
  host_.EnableCycleButtons(true);
  // The countdown to the next recalibration restarts from the end of this one.
  RecalibrationStart = host_.NowMs();
  RecalibrationDue = false;
  RecalibratedInCycle = true;
  // After a summary the next cycle follows without waiting; a trigger that came meanwhile is
  // the one it answers.
  std::string trigger;
  if (afterSummary_ && host_.TakeKeptTrigger(trigger)) {
    TrigLine = trigger;
    Line("Cycle " + Number(CycleNumber) + " : " + TrigLine);
    ErrorFields.clear();
    for (TEMCPhase& p : emc_) p.ResultCode = 0;
  }
  afterSummary_ = false;
  // After a recalibration asked for during a cycle (afterSummary_ false), the measures resume
  // without taking a trigger.
  state_ = lf::kEMCMeasureStart;
}

// The run stops before its message box, which lets the run's timers fire.
void EMCCycle::RecalibrationError(const std::string& message) {
  ActionRow("RECALIBRATION ERROR");
  Line("RECALIBRATION ERROR");
  host_.StopRun();
  host_.ShowMessage(message);
}

void EMCCycle::UnknownState() {
  // The message carries the state number that no branch handles.
  const std::string message = "ERROR iStateLF" + Number(state_);
  host_.StopRun();
  host_.ShowMessage(message);
}

void EMCCycle::PauseClick() {
  // Pending send and stop-send requests are dropped. The pause itself starts at the next tick of a
  // measure phase.
  PauseRequest = true;
  SendRequest = StopSendRequest = false;
}

void EMCCycle::RestartClick() {
  // Clearing PauseRequest lets the next PauseTick end the pause.
  PauseRequest = SendRequest = StopSendRequest = false;
}

// ---- Phases ----

void EMCCycle::StartEMCPhase(int phase, bool calibration) {
  // The clamp keeps any phase number within the four phases.
  CurrentPhase = std::clamp(phase, 0, 3);
  TEMCPhase& p = emc_[static_cast<std::size_t>(CurrentPhase)];
  if (!p.Enabled) {
    // A disabled phase skips its tick state and lands on the next phase's start state, with
    // nothing shown or written.
    state_ += 2;
    return;
  }
  host_.ShowText(EMCCycleHost::Text::Status, calibration ? "Calibration" : "Measures");
  host_.ShowText(EMCCycleHost::Text::Phase, p.Caption);
  // The state moves to the phase's tick state before the emission is tried.
  state_ += 1;
  host_.SelectFrame(p.LFFrameIndex);
  if (p.LFFrameIndex >= 0 && !host_.StartEmission(p.LFFrameIndex, p.InterframeMs)) return;
  if (!host_.SameRun()) return;
  PhaseStart = host_.NowMs();
  EmissionOver = false;
  std::string line = std::string(calibration ? "Calibration " : "Measures ") + p.Caption + " @ " +
                     host_.DateTimeText(PhaseStart);
  switch (p.RFMode) {
    case kRFNoTest:
      line += " [dont' analysis]";
      break;
    case kRFAbsence:
      line += " [no frame to receive]";
      break;
    case kRFPresence:
      // Example: NbFrames 1 gives "[>=1 frame to receive]", and NbFrames 3 gives "[>=3 frames to
      // receive]".
      line += " [>=" + Number(p.NbFrames) + " frame" + (p.NbFrames > 1 ? "s" : "") + " to receive]";
      break;
    default:
      break;
  }
  // A phase without any RF choice shows nothing.
  if (p.RFMode >= kRFNoTest && p.RFMode <= kRFPresence) Line(line);
  // This line is the one that the frame counts later rewrite through SetLastResultLine.
  if (p.RFMode == kRFAbsence || p.RFMode == kRFPresence) Line("  Received: 0");
  std::string a;
  std::string d;
  // Calibration rows carry "Calibration" where measure rows carry the cycle number. Only measure
  // rows also carry the phase line.
  if (calibration) {
    AppendAttribute(a, "Cycle", "Calibration");
    AppendAttribute(a, "Phase", p.Caption);
    AppendAttribute(d, "Cycle", "Calibration");
  } else {
    AppendAttribute(a, "Cycle", Number(CycleNumber));
    AppendAttribute(a, "Phase", p.Caption);
    AppendAttribute(a, "PhaseCaption", line);
    AppendAttribute(d, "Cycle", Number(CycleNumber));
  }
  Row("EMC", a, d);
  host_.ScrollResults();
  // Clearing the counts and PhaseEnded opens this phase to CountEMCFrame.
  p.ReceivedTotal = p.ReceivedValid = 0;
  p.PhaseEnded = false;
}

// The phase has two stages: emission for DurationS seconds, then SilenceTenths of silence during
// which frames are still counted. Example: DurationS 5 and SilenceTenths 20 stop the emission at
// 50 tenths and give the result at 70. The function returns true only on the tick that ends the
// phase.
bool EMCCycle::TickEMCPhase(bool calibration) {
  TEMCPhase& p = emc_[static_cast<std::size_t>(CurrentPhase)];
  const std::int64_t elapsed = Tenths(host_.NowMs(), PhaseStart);
  if (!EmissionOver) {
    if (elapsed >= std::int64_t{p.DurationS} * 10) {
      if (p.LFFrameIndex >= 0) host_.StopEmission();
      if (!host_.SameRun()) return false;
      // The output pin is set to 0 when the emission ends, whether or not PhaseOutput is chosen.
      host_.SetOutputPin(0);
      if (!host_.SameRun()) return false;
      EmissionOver = true;
    }
    return false;
  }
  if (elapsed < std::int64_t{p.DurationS} * 10 + p.SilenceTenths) return false;
  // Marked ended first, so frames that arrive after the result are no longer counted.
  p.PhaseEnded = true;
  auto phaseOutput = [this](int level) {
    if (Options.PhaseOutput) host_.SetOutputPin(level);
  };
  // The failed lambda reads ResultText, so each mode sets the text before calling it. ErrorCount
  // adds up across cycles and is cleared only at calibration end.
  auto failed = [&](int code) {
    ++p.ErrorCount;
    host_.ShowPhaseErrors(CurrentPhase, Number(p.ErrorCount));
    p.ResultCode = code;
    Line("  Result: Error (" + p.ResultText + ")");
    Line(" ");
    phaseOutput(1);
  };
  switch (p.RFMode) {
    case kRFNoTest:
      p.ResultCode = 0;
      p.ResultText = "no test";
      Line(" ");
      break;
    // An absence phase passes only when no frame at all was received, whatever its name.
    case kRFAbsence:
      p.ResultText = Number(p.ReceivedTotal) + " frame(s) received for 0 expected";
      if (p.ReceivedTotal == 0) {
        p.ResultCode = 1;
        Line("  Result: OK (" + p.ResultText + ")");
        Line(" ");
        phaseOutput(0);
      } else {
        failed(11);
      }
      break;
    case kRFPresence:
      p.ResultText = Number(p.ReceivedValid) + " valid frame(s) on " + Number(p.ReceivedTotal) +
                     " received for >=" + Number(p.NbFrames) + " expected";
      // Only frames of the phase's RFFrameName that pass CheckEMCFrame count as valid.
      if (p.ReceivedValid < p.NbFrames) {
        failed(12);
        break;
      }
      p.ResultCode = 2;
      Line("  Result: OK (" + p.ResultText + ")");
      Line(" ");
      phaseOutput(0);
      if (calibration) {
        // NewValuesText holds the tolerance values taken from the last valid frame of this
        // calibration phase.
        Line("  New values : " + p.NewValuesText);
        Line(" ");
        std::string a;
        std::string d;
        AppendAttribute(a, "Cycle", "Calibration");
        AppendAttribute(a, "Phase", p.Caption);
        AppendAttribute(a, "NewValues", p.NewValuesText);
        a.pop_back();  // the last attribute ends with its quote
        AppendAttribute(d, "Cycle", "Calibration");
        Row("EMC", a, d);
      }
      break;
    default:
      break;  // no RF choice: no result, the code stays as the trigger left it
  }
  return true;
}

void EMCCycle::EMCSummary() {
  const bool error = AnyError();
  std::string verdict = error ? "ERROR " : "OK ";
  // The prefix is TRIG:0 for a pass and TRIG:1 for a failure. When a recalibration ran in the
  // cycle it becomes TRIG:2 or TRIG:3 instead.
  SummaryLine = error ? (RecalibratedInCycle ? "TRIG:3 " : "TRIG:1 ")
                      : (RecalibratedInCycle ? "TRIG:2 " : "TRIG:0 ");
  if (Options.CycleOutput) {
    host_.SetOutputPin(error ? 1 : 0);
    if (!host_.SameRun()) return;  // a box lost meanwhile: no verdict
  }
  RecalibratedInCycle = false;
  for (const TEMCPhase& p : emc_)
    if (p.Enabled && p.ResultCode > 10) verdict += p.Caption + ": (" + p.ResultText + ") , ";
  // Example: ErrorFields "[A][B]" becomes " A, B,", which the first trim below turns into
  // "Field(s):  A, B".
  if (error && !ErrorFields.empty()) {
    std::string fields = ErrorFields;
    std::replace(fields.begin(), fields.end(), '[', ' ');
    std::replace(fields.begin(), fields.end(), ']', ',');
    verdict += "Field(s): " + fields;
  }
  if (!verdict.empty() && verdict.back() == ',') verdict.pop_back();
  // With no fields, "ERROR P: (x) , " loses its final ", " here. A plain "OK " is left unchanged
  // by both trims.
  if (verdict.size() >= 2 && verdict[verdict.size() - 2] == ',') verdict.resize(verdict.size() - 2);
  SummaryLine += verdict;
  Line("CYCLE " + Number(CycleNumber) + " SUMMARY: " + verdict);
  Line(" ");
  Line(" ");
  std::string a;
  AppendAttribute(a, "Cycle", Number(CycleNumber));
  AppendAttribute(a, "Result", SummaryLine);
  Row("EMC", a);
  FieldRecord();
}

void EMCCycle::FieldRecord() {
  char length[16];
  // The length counts the values before the framing. Example: "@;A=1;" gives "#;00006;@;A=1;\r\n".
  // AddOutFields keeps the length within five digits.
  std::snprintf(length, sizeof length, "%05zu", OutFieldsText.size());
  OutFieldsText = "#;" + std::string(length) + ";" + OutFieldsText + "\r\n";
  if (Options.OutFields) host_.SendToController(OutFieldsText);
  // The Results list is saved every cycle, even when nothing is sent. The record is then emptied
  // for the next cycle.
  host_.SaveResultsList();
  OutFieldsText.clear();
}

void EMCCycle::SendSummaryLine() {
  // The CR is appended to SummaryLine itself, so the member holds it after the send.
  SummaryLine += "\r";
  host_.SendToController(SummaryLine);
}

// ---- TSTLF ----

void EMCCycle::TSTLFTick() {
  // The TSTLF order has a single measure on phase 0, with no calibration, pause or recalibration.
  // Each summary is followed by the wait for the next trigger.
  switch (state_) {
    case lf::kTSTLFWaitInit:
      WaitInit();
      break;
    case lf::kTSTLFSendConfig:
      if (!SendConfiguration()) return;
      host_.SendInitOk();
      state_ = lf::kTSTLFWaitTrig;
      break;
    case lf::kTSTLFWaitTrig:
      if (WaitTrig()) {
        for (TTSTLFPhase& p : tstlf_) p.ResultCode = 0;
        state_ = lf::kTSTLFMeasureStart;
      }
      break;
    case lf::kTSTLFMeasureStart:
      StartTSTLFMeasure(0);
      break;
    case lf::kTSTLFMeasureTick:
      if (TickTSTLFMeasure()) state_ = lf::kTSTLFSummary;
      break;
    case lf::kTSTLFSummary:
      TSTLFSummary();
      SendSummaryLine();
      ++CycleNumber;
      state_ = lf::kTSTLFWaitTrig;
      break;
    default:
      UnknownState();
      break;
  }
}

void EMCCycle::StartTSTLFMeasure(int phase) {
  CurrentPhase = std::clamp(phase, 0, 3);
  // Unlike an EMC phase, the measure runs whether or not its phase is enabled.
  TTSTLFPhase& p = tstlf_[static_cast<std::size_t>(CurrentPhase)];
  host_.ShowText(EMCCycleHost::Text::Status, "Measures");
  state_ += 1;
  host_.SelectFrame(p.LFFrameIndex);
  if (p.LFFrameIndex >= 0 && !host_.StartEmission(p.LFFrameIndex, p.InterframeMs)) return;
  if (!host_.SameRun()) return;
  PhaseStart = host_.NowMs();
  EmissionOver = false;
  const std::string infos = "Measures  @ " + host_.DateTimeText(PhaseStart);
  Line("  Received: 0");
  std::string a;
  std::string d;
  AppendAttribute(a, "Cycle", Number(CycleNumber));
  AppendAttribute(a, "Infos", infos);
  AppendAttribute(d, "Cycle", Number(CycleNumber));
  Row("TSTLF", a, d);
  host_.ScrollResults();
  p.ReceivedTotal = p.ReceivedValid = 0;
  p.PhaseEnded = false;
}

bool EMCCycle::TickTSTLFMeasure() {
  TTSTLFPhase& p = tstlf_[static_cast<std::size_t>(CurrentPhase)];
  const std::int64_t elapsed = Tenths(host_.NowMs(), PhaseStart);
  if (!EmissionOver) {
    if (elapsed >= std::int64_t{p.DurationS} * 10) {
      if (p.LFFrameIndex >= 0) host_.StopEmission();
      if (!host_.SameRun()) return false;
      EmissionOver = true;
    }
    return false;
  }
  // The timing is the same as in TickEMCPhase, but without the output pin. The result code is
  // always 2, so the TSTLF summary is always TRIG:0.
  if (elapsed < std::int64_t{p.DurationS} * 10 + p.SilenceTenths) return false;
  p.PhaseEnded = true;
  p.ResultText =
      Number(p.ReceivedValid) + " valid frame(s) on " + Number(p.ReceivedTotal) + " received";
  p.ResultCode = 2;
  Line("  Result: " + p.ResultText);
  Line(" ");
  return true;
}

void EMCCycle::TSTLFSummary() {
  const TTSTLFPhase& p = tstlf_[static_cast<std::size_t>(CurrentPhase)];
  SummaryLine = "TRIG:0  (" + p.ResultText + ")";
  std::string a;
  AppendAttribute(a, "Cycle", Number(CycleNumber));
  AppendAttribute(a, "Result", SummaryLine);
  Row("TSTLF", a);
  FieldRecord();
}

// ---- Counting and checking ----

template <class Phase>
bool EMCCycle::CountFrame(Phase& p, const TRXREC& row, bool check) {
  // Every frame of any name adds to the total. Only frames named as the phase's RFFrameName are
  // checked, and only when check is set; only those update the shown count.
  ++p.ReceivedTotal;
  if (!check || row.DescriptionName != p.RFFrameName) return false;
  const bool invalid = tstlfMode_ ? CheckTSTLFFrame(row) : CheckEMCFrame(row);
  if (!invalid) ++p.ReceivedValid;
  host_.SetLastResultLine("  Received (Valid/Total): " + Number(p.ReceivedValid) + " / " +
                          Number(p.ReceivedTotal));
  return true;
}

void EMCCycle::CountEMCFrame(int, const TRXREC& row) {
  TEMCPhase& p = emc_[static_cast<std::size_t>(std::clamp(CurrentPhase, 0, 3))];
  // Frames that come between phases, after the result, or in a disabled phase are ignored. The
  // channel is not used.
  if (p.PhaseEnded || !p.Enabled) return;
  CountFrame(p, row, p.RFMode == kRFPresence);
  // An absence phase checks no frame and shows the plain total. A no-test phase counts frames but
  // shows nothing.
  if (p.RFMode == kRFAbsence) host_.SetLastResultLine("  Received: " + Number(p.ReceivedTotal));
}

void EMCCycle::CountTSTLFFrame(int, const TRXREC& row) {
  TTSTLFPhase& p = tstlf_[static_cast<std::size_t>(std::clamp(CurrentPhase, 0, 3))];
  if (p.PhaseEnded) return;
  CountFrame(p, row, true);
}

void EMCCycle::AddFailedField(const std::string& name) {
  const std::string group = "[" + name + "]";
  // The brackets keep each name once per cycle, and they stop "[A]" from matching inside "[AB]".
  if (ErrorFields.find(group) == std::string::npos) ErrorFields += group;
}

void EMCCycle::AddOutFields(const std::string& fields) {
  // A frame's whole field set is dropped when it would pass the five-digit length. The log line is
  // written once per run, because droppedFields_ is reset only by StartRun.
  if (OutFieldsText.size() + fields.size() > kMaxFieldRecord) {
    if (!droppedFields_)
      host_.Log("Field record full (" + Number(static_cast<long long>(kMaxFieldRecord)) +
                " characters): the values of further frames are not sent");
    droppedFields_ = true;
    return;
  }
  OutFieldsText += fields;
}

template <class Phase>
bool EMCCycle::CheckFrame(Phase& p, const TRXREC& row, bool calibration, std::string* newValues) {
  // n is the smallest of three counts: the decoded fields (plus one slot for the check value when
  // CksEnabled), the phase's configured field count, and its FieldMode entries. A slot past the
  // decoded fields is the check value, named "CKSGood".
  const int fieldCount = std::clamp(row.FieldCount, 0, kMaxFields);
  const int n = std::min(
      {fieldCount + (row.CksEnabled ? 1 : 0), p.FieldCount, static_cast<int>(p.FieldMode.size())});
  // The expected values are saved before they are overwritten, so a calibration frame that fails
  // can put them back.
  if (calibration)
    for (int i = 0; i < n; ++i)
      if (p.FieldMode[static_cast<std::size_t>(i)] == kModeTolerance)
        p.FieldPrevExpected[static_cast<std::size_t>(i)] =
            p.FieldExpected[static_cast<std::size_t>(i)];
  bool invalid = false;
  std::string fields = "@;";
  std::string taken;
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const bool checksum = i >= fieldCount;
    const std::string name = checksum ? std::string("CKSGood") : row.FieldName[k];
    std::string v = checksum ? std::string() : row.FieldText[k];
    if (p.FieldMode[k] == kModeList) {
      if (checksum) v = row.CksGood ? "1" : "0";
      // A '*' anywhere in the list replaces the phase's whole list with the ID text for the rest
      // of the run. Items are trimmed and must equal the field text exactly.
      if (p.FieldValues[k].find('*') != std::string::npos) p.FieldValues[k] = Options.IdText;
      bool found = false;
      for (const std::string& item : SplitText(p.FieldValues[k], ','))
        if (toolkit::TrimBlanks(item) == v) found = true;
      if (!found) {
        invalid = true;
        AddFailedField(name);
      }
    } else if (p.FieldMode[k] == kModeTolerance) {
      // An empty text or one starting with '[' fails as not a number. Example: expected 12.5 with
      // tolerance 0.5 accepts 12.0 to 13.0, both ends included.
      const std::optional<double> value =
          v.empty() || v[0] == '[' ? std::nullopt : toolkit::ParseFloat(v);
      if (!value) {
        invalid = true;
        AddFailedField(name);
      } else if (calibration) {
        // During calibration a number is never out of range; it becomes the new expected value.
        // Example: "12.5" for field Temp adds "12.5->Temp  ".
        p.FieldExpected[k] = *value;
        taken += v + "->" + name + "  ";
      } else if (!(p.FieldExpected[k] - p.FieldTolerance[k] <= *value &&
                   *value <= p.FieldExpected[k] + p.FieldTolerance[k])) {
        invalid = true;
        AddFailedField(name);
      }
    }
    // Sent fields carry their raw text whatever their mode. The frame's "@;" group reaches the
    // record only if the whole frame is valid.
    if (p.FieldSent[k]) fields += name + "=" + v + ";";
  }
  if (!invalid) {
    // Outside calibration, taken is empty, so a valid measure frame clears NewValuesText.
    if (newValues) *newValues = taken;
    AddOutFields(fields);
  } else if (calibration) {
    for (int i = 0; i < n; ++i)
      if (p.FieldMode[static_cast<std::size_t>(i)] == kModeTolerance)
        p.FieldExpected[static_cast<std::size_t>(i)] =
            p.FieldPrevExpected[static_cast<std::size_t>(i)];
  }
  return invalid;
}

bool EMCCycle::CheckEMCFrame(const TRXREC& row) {
  TEMCPhase& p = emc_[static_cast<std::size_t>(std::clamp(CurrentPhase, 0, 3))];
  // Whether a valid frame sets expected values follows from the state: calibration and
  // recalibration states do, measure states do not.
  return CheckFrame(p, row, CalibrationState(), &p.NewValuesText);
}

bool EMCCycle::CheckTSTLFFrame(const TRXREC& row) {
  TTSTLFPhase& p = tstlf_[static_cast<std::size_t>(std::clamp(CurrentPhase, 0, 3))];
  // TSTLF never calibrates, so tolerance fields are always checked against the configured expected
  // values.
  return CheckFrame(p, row, false, nullptr);
}

// ---- The Results list ----

ResultLineLook ResultLineStyle(const std::string& text, bool selected) {
  // Looks are found by substrings of the lines this file writes, and the order of the tests
  // matters. "Cycle" lines and any line holding "CALIBRATION" are bold, and phase lines with "@"
  // are underlined and never coloured. Only unselected lines get colours.
  ResultLineLook look;
  auto has = [&](const char* part) { return text.find(part) != std::string::npos; };
  look.Bold = has("Cycle");
  if (has("CALIBRATION")) {
    look.Bold = true;
  } else if (has("@")) {
    look.Underline = true;
  } else if (!selected) {
    // "t: OK" and ": Er" match the phase "Result:" lines. "Y: O" and "Y: E" match "SUMMARY: OK"
    // and "SUMMARY: ERROR", which also turn bold because "CYCLE" does not match "Cycle".
    if (has("t: OK")) {
      look.Colour = ResultLineLook::Green;
    } else if (has(": Er")) {
      look.Colour = ResultLineLook::Red;
    } else if (has("Y: O")) {
      look.Colour = ResultLineLook::Green;
      look.Bold = true;
    } else if (has("Y: E")) {
      look.Colour = ResultLineLook::Red;
      look.Bold = true;
    }
  }
  return look;
}
