// The session's side of the EMC and TSTLF test cycles: the host that gives the cycle the
// boards, the test controller and the run's rows, the Results list and its file, the pause
// panel's requests and the RF OFF / RF ON requests.
#include <ctime>
#include <filesystem>
#include <fstream>

#include "boardlink/board_link.h"
#include "boardlink/boards.h"
#include "frames/core/lf_analysis.h"
#include "model/configuration.h"
#include "run/core/decoder.h"
#include "run/core/emc_cycle.h"
#include "run/core/event_row.h"
#include "runconf/controller/test_controller.h"
#include "session/run_engine.h"
#include "session/run_session.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/number_text.h"

namespace {

// Maps the cycle's own text kinds onto the observer's; NextRecalibration leaves the switch by its
// break, so it and any value outside the listed cases end at the return below.
CycleText Shown(EMCCycleHost::Text which) {
  switch (which) {
    case EMCCycleHost::Text::Status:
      return CycleText::Status;
    case EMCCycleHost::Text::Phase:
      return CycleText::Phase;
    case EMCCycleHost::Text::Cycle:
      return CycleText::Cycle;
    case EMCCycleHost::Text::NextRecalibration:
      break;
  }
  return CycleText::NextRecalibration;
}

}  // namespace

// ---- The host of the cycle ----

struct RunSession::CycleHost final : EMCCycleHost {
  // Forwards each call the cycle makes to the session it was built for; TestCycle keeps it in
  // cycleHost_ next to the cycle that uses it.
  explicit CycleHost(RunSession& s) : run(s) {}
  RunSession& run;

  std::int64_t NowMs() override { return run.NowMs(); }
  // The argument is ignored: the text is the local time now, from run.Clock, as day/month/year and
  // hours:minutes:seconds, 19 characters that fit the 32-byte buffer.
  std::string DateTimeText(std::int64_t) override {
    const std::time_t now = run.Clock(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char text[32];
    std::strftime(text, sizeof text, "%d/%m/%Y %H:%M:%S", &t);
    return text;
  }
  // Triggers kept earlier are handed out first, one per call, before the port is read; false means
  // neither gave a line.
  bool ReadControllerLine(std::string& line) override {
    if (TakeKeptTrigger(line)) return true;
    if (!run.controller_.ReadControllerLine()) return false;
    line = run.controller_.ControllerLastReply;
    return true;
  }
  // Takes the oldest kept trigger, so they come out in the order they were kept.
  bool TakeKeptTrigger(std::string& line) override {
    std::vector<std::string>& kept = run.controller_.KeptControllerTriggers;
    if (kept.empty()) return false;
    line = kept.front();
    kept.erase(kept.begin());
    return true;
  }
  void SendConfigurationFile() override { run.controller_.SendConfigurationFile(); }
  void SendInitOk() override { run.controller_.SendInitOk(); }
  // The result is RFRequest's failure flag: true when the controller did not answer.
  bool RequestRFOff() override { return run.RFRequest(true); }
  bool RequestRFOn() override { return run.RFRequest(false); }
  void SendToController(const std::string& text) override { run.SendToController(text); }
  void Wait50() override { toolkit::WaitLettingMessagesRun(50); }
  // After each exchange with the Tx board: a board that is gone stops the run (SameRun false).
  bool StartEmission(int frame, int interframe) override {
    const bool sent = run.StartPhaseEmission(frame, interframe);
    run.CheckBoxPorts();
    return sent;
  }
  void StopEmission() override {
    run.SetLFLamp(false);
    run.StopLFEmission();
    run.CheckBoxPorts();
  }
  void SelectFrame(int frame) override { run.ChooseManualFrame(frame); }
  void SetOutputPin(int level) override {
    run.boards_.Tx().SetOutputPin(level);
    run.CheckBoxPorts();
  }
  void SendPauseFrame() override {
    const PauseFrameRequest& pause = run.PauseFrame;
    // A blank or non-numeric interframe sends the pause frame with interframe 0.
    const int interframe = toolkit::ParseInteger(toolkit::TrimBlanks(pause.Interframe)).value_or(0);
    run.SelectManualFrame(pause.Frame, 0, interframe, 0);
    run.SendManualFrame();
    run.CheckBoxPorts();
  }
  void ShowPausePanel(bool shown) override {
    run.PausePanelShown = shown;
    run.Tell([](RunObserver& o) { o.PausePanelChanged(); });
  }
  void ShowSendStop(bool shown) override {
    run.PauseSendStopShown = shown;
    run.Tell([](RunObserver& o) { o.PausePanelChanged(); });
  }
  void EnableCycleButtons(bool enabled) override {
    run.CycleButtonsEnabled = enabled;
    run.Tell([](RunObserver& o) { o.PausePanelChanged(); });
  }
  void AddResultLine(const std::string& line) override { run.AddResultLine(line); }
  void SetLastResultLine(const std::string& line) override {
    // With no lines there is nothing to rewrite, and observers are not told.
    if (run.ResultLines.empty()) return;
    run.ResultLines.back() = line;
    run.Tell([](RunObserver& o) { o.ResultLinesChanged(ResultLinesChange::LastRewritten); });
  }
  void ScrollResults() override {
    run.Tell([](RunObserver& o) { o.ResultLinesChanged(ResultLinesChange::Scrolled); });
  }
  void SaveResultsList() override { run.SaveResultsList(); }
  void WriteEventRow(const std::string& id, const std::string& attributes,
                     const std::string& display) override {
    // The row is the session's time prefix, Channel=Plugin, Desc TSTLF or EMC by run mode, then
    // the cycle's attributes appended as they come.
    EventRow row;
    row.IdText = id;
    row.RowText = run.RowTimePrefix();
    AppendAttribute(row.RowText, "Channel", "Plugin");
    AppendAttribute(row.RowText, "Desc", run.Settings.RunMode == LFMode::TSTLF ? "TSTLF" : "EMC");
    row.RowText += attributes;
    row.DisplayText = display;
    run.WriteEventRow(row);
  }
  void ShowText(Text which, const std::string& text) override {
    run.Tell([which, &text](RunObserver& o) { o.CycleTextShown(Shown(which), text); });
  }
  void ShowPhaseErrors(int phase, const std::string& text) override {
    // Only the low two bits of the phase reach the observers: phase 5 is shown as 1.
    run.Tell([phase, &text](RunObserver& o) { o.PhaseErrorsShown(phase & 3, text); });
  }
  void ShowMessage(const std::string& text) override {
    run.Tell([&text](RunObserver& o) { o.MessageToShow(text); });
  }
  void Log(const std::string& line) override { LogAdd(line); }
  void StopRun() override { run.StopRun(); }
  // Every StopRun increments RunGeneration, so once the run that started this cycle is stopped
  // this stays false, even after another run has started.
  bool SameRun() override { return run.Running && run.RunGeneration == run.cycleGeneration_; }
};

// ---- Run start ----

EMCCycle& RunSession::TestCycle() {
  // The host and the cycle are made once, on first use, and then serve every later run;
  // Engine->Cycle points at the same cycle.
  if (!Cycle) {
    cycleHost_ = std::make_unique<CycleHost>(*this);
    Cycle = std::make_unique<EMCCycle>(*cycleHost_, iStateLF, Settings.RunConf.EMCPhases,
                                       Settings.RunConf.TSTLFPhases);
    Engine->Cycle = Cycle.get();
  }
  return *Cycle;
}

// Returns an empty text when the cycle started, or the reason it cannot; the start logs that
// reason and stops the run.
std::string RunSession::StartTestCycle() {
  const bool tstlf = Settings.RunMode == LFMode::TSTLF;
  EMCCycleOptions o;
  const model::RunConfSettings& c = Settings.RunConf;
  // Each setting comes from the TSTLF or the EMC fields by run mode; calibration and recalibration
  // apply to EMC only.
  o.Com = tstlf ? c.tstlfCom : c.emcCom;
  o.OutFields = tstlf ? c.tstlfOutFields : c.emcOutFields;
  o.Calibration = !tstlf && c.calibration;
  o.Recalibration = !tstlf && c.recalibration;
  // Output 0 reports per phase, 1 per cycle; any other value sets neither.
  o.PhaseOutput = c.output == 0;
  o.CycleOutput = c.output == 1;
  o.IdText = c.ids;
  // Caught here rather than in the middle of a cycle.
  if (o.Recalibration) {
    const std::string period = c.recalibrationPeriod;
    const auto seconds = toolkit::ParseInteger(toolkit::TrimBlanks(period));
    if (!seconds)
      return "the recalibration period '" + period + "' is not a whole number of seconds";
    o.RecalibrationS = *seconds;
  }
  // Checked for EMC only; a blank interframe passes, while "12 ms" would be refused here.
  const std::string interframe = PauseFrame.Interframe;
  if (!tstlf && !toolkit::TrimBlanks(interframe).empty() &&
      !toolkit::ParseInteger(toolkit::TrimBlanks(interframe)))
    return "the pause interframe '" + interframe + "' is not a whole number of ms";

  TestCycle();
  // Taken before the cycle's StartRun so that SameRun already holds for the run being started.
  cycleGeneration_ = RunGeneration;
  Cycle->StartRun(tstlf, o);
  // With no files the base is empty, so the name stays empty and SaveResultsList writes nothing.
  ResultsFileName = ResultsBase.empty() ? std::string() : ResultsBase + "_Results.txt";
  ResultLines.clear();
  PausePanelShown = false;
  PauseSendStopShown = false;
  CycleButtonsEnabled = false;
  RFRequestStatus.clear();
  // The pause panel chooses among the manual frames, the first one to begin with.
  PauseFrame.FrameIndex = ManualFrame.Frames.empty() ? -1 : 0;
  PauseFrame.Frame = ManualFrame.Frames.empty() ? std::string() : ManualFrame.Frames.front();
  // Bound again at each start so a port failure or new controller lines reach this session.
  controller_.ControllerLost = [this](const std::string& failure) { ControllerPortLost(failure); };
  controller_.ControllerHistoryChanged = [this] {
    Tell([](RunObserver& o) { o.ControllerLinesChanged(); });
  };
  Tell([](RunObserver& o) { o.TestCycleStarted(); });
  return {};
}

// ---- The steps ----

void RunSession::EMCTick() {
  // The elapsed time is read before the tick, which then runs the TSTLF or EMC step by run mode.
  ReadElapsed();
  if (Settings.RunMode == LFMode::TSTLF)
    Cycle->TSTLFTick();
  else
    Cycle->EMCTick();
}

void RunSession::AddResultLine(const std::string& text) {
  if (text.empty()) return;
  ResultLines.push_back(text);
  Tell([](RunObserver& o) { o.ResultLinesChanged(ResultLinesChange::Added); });
}

void RunSession::ClearResultLines() {
  ResultLines.clear();
  Tell([](RunObserver& o) { o.ResultLinesChanged(ResultLinesChange::Cleared); });
}

void RunSession::SaveResultsList() {
  if (ResultsFileName.empty()) return;
  // Written beside the file, then put in its place: a failed write leaves the last one whole.
  const std::string temporary = ResultsFileName + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    // Binary mode keeps each "\r\n" as written, whatever the platform.
    for (const std::string& line : ResultLines) out << line << "\r\n";
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(temporary, ignored);
      LogAdd("The results list could not be written to " + ResultsFileName);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, ResultsFileName, ec);
  if (ec)
    LogAdd("The results list could not be written to " + ResultsFileName + ": " + ec.message());
}

bool RunSession::StartPhaseEmission(int frame, int interframe) {
  // A frame index with no entry sends nothing and counts as sent, so the cycle goes on.
  TLFEMI* entry = lfFrames_.LFFrameEntryAt(frame);
  if (!entry) return true;
  SetLFLamp(true);
  std::string refusal;
  if (entry->IsData) {
    // The ID list as it is now: an IDFILTER during the run is the next phase's frame.
    if (ApplyFrameParameters(frame, FirstFilterID(config_.runConf.ids), "", "") != 0) {
      StopRun();
      return false;
    }
    entry->CommandText = lfFrames_.BuildFrameCommand(frame);
    refusal = SendLFFrame(frame, 0, interframe);
  } else {
    // A carrier-only entry is sent for 7200000 ms, two hours, until StopEmission ends it.
    refusal = SendLFCarrier(7200000);
  }
  if (refusal.empty()) return true;
  // Every cycle would send the same refused command.
  LogAdd(std::string(entry->IsData ? "LF frame" : "LF carrier") + " not sent: " + refusal +
         "; the run stops");
  StopRun();
  LogShow();
  return false;
}

void RunSession::StopLFEmission() {
  boards_.Tx().StopEmission();
}

void RunSession::SendToController(const std::string& text) {
  // Without an open controller port the text is dropped and the port is not checked.
  if (platform::SerialPort* port = controller_.ControllerPort) {
    boardlink::WriteBytes(port, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    controller_.CheckControllerPort();
  }
}

void RunSession::ControllerPortLost(const std::string& failure) {
  // A port lost after the run has stopped is ignored; the message is shown only once the run is
  // down.
  if (!Running) return;
  const std::string text = "Error :\nthe test controller's port failed (" + failure + ")";
  LogAdd("The test controller's port failed (" + failure + "): the run stops");
  StopRun();
  Tell([&text](RunObserver& o) { o.MessageToShow(text); });
}

void RunSession::SendSummaryLine() {
  TestCycle().SendSummaryLine();
}

// ---- The pause panel and the controller's emulation ----

void RunSession::PauseSend() {
  // A data frame needs a frame name and a whole-number interframe; a carrier gets interframe 10 if
  // blank and a two-hour duration. Either way the send itself is only requested, by a flag on the
  // cycle.
  PauseFrameRequest& pause = PauseFrame;
  const std::string frame = pause.Frame;
  const std::string interframe(toolkit::TrimBlanks(pause.Interframe));
  const TLFEMI* entry = lfFrames_.LFFrameEntryAt(pause.FrameIndex);
  if (entry && entry->IsData) {
    if (frame.empty() || interframe.empty()) return;
    if (!toolkit::ParseInteger(interframe)) {
      LogAdd("The pause interframe '" + interframe + "' is not a whole number of ms: not sent");
      return;
    }
    TestCycle().SendRequest = true;
    return;
  }
  if (frame.empty()) return;
  if (interframe.empty()) {
    pause.Interframe = "10";
    Tell([](RunObserver& o) { o.PausePanelChanged(); });
  }
  ManualFrame.Duration = "7200000";  // a pause carrier: two hours
  ManualRequestChanged();
  TestCycle().SendRequest = true;
}

// Like PauseSend, this only raises a flag on the cycle and sends nothing itself.
void RunSession::PauseSendStop() {
  TestCycle().StopSendRequest = true;
}

bool RunSession::RFRequest(bool off) {
  // The RF buttons stay disabled, with status "...", for as long as the controller request takes.
  RFButtonsEnabled = false;
  RFRequestStatus = "...";
  Tell([](RunObserver& o) { o.RFRequestChanged(); });
  const bool failed = off ? controller_.RequestRFOff() : controller_.RequestRFOn();
  RFRequestStatus =
      failed ? "ERROR, no response from controller" : (off ? "OK, RF OFF" : "OK, RF ON");
  RFButtonsEnabled = true;
  Tell([](RunObserver& o) { o.RFRequestChanged(); });
  return failed;
}

// The given line replaces whatever the buffer held, as if the controller had sent it.
void RunSession::EmulateControllerLine(const std::string& line) {
  controller_.ControllerLineBuffer = line;
}
