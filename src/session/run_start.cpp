// The run's start and stop: every step a run needs, in order, and taken down again by the stop,
// also after a start that failed half-way.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "boardlink/board_maintenance.h"
#include "boardlink/boards.h"
#include "model/configuration.h"
#include "runconf/controller/controller_run.h"
#include "session/run_engine.h"
#include "session/run_host.h"
#include "session/run_preparation.h"
#include "session/run_session.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/number_text.h"

namespace {

using BoardLamp = RunSession::BoardLamp;

// A start step that cannot go on: logged by StartRun, which then stops the run.
struct StartFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace

void RunSession::RunStateChanged() {
  Tell([](RunObserver& o) { o.RunStateChanged(); });
}

void RunSession::ChannelsChanged(ChannelChange change) {
  Tell([change](RunObserver& o) { o.ChannelsChanged(change); });
}

void RunSession::Message(const std::string& text) {
  Tell([&text](RunObserver& o) { o.MessageToShow(text); });
}

// ---- The start's steps ----

bool RunSession::StartAllowed() {
  if (boardlink::BoardMaintenanceActive()) {
    Message("No run can start while the boards are under maintenance");
    return false;
  }
  if (boards_.PortsHeldByMonitor) {
    Message("SNIFFER : Stop the Sniffer before starting a run");
    return false;
  }
  if (host_.NoConfiguration()) {
    Message("You must load a configuration or create one new");
    return false;
  }
  return true;
}

void RunSession::ChooseLastManualFrame() {
  SelectManualFrame("", 0, 0, 0);
  ChooseManualFrame(-1);
  const std::vector<std::string>& frames = ManualFrame.Frames;
  const auto last = std::find(frames.begin(), frames.end(), LastManualFrame);
  ChooseManualFrame(last == frames.end() ? -1 : static_cast<int>(last - frames.begin()));
}

bool RunSession::PrepareConfiguration() {
  if (!run_preparation::CheckConfigurations(config_, lfFrames_, host_.Plugins(), Descriptions,
                                            CyclicList, CheckedValues))
    return false;
  // From here to the stop the run reads what it took now, not the configuration.
  if (const std::string fault = TakeRunSettings(config_, Settings); !fault.empty()) {
    LogAdd(fault);
    LogShow();
    return false;
  }
  Tell([](RunObserver& o) { o.RunSettingsTaken(); });
  return true;
}

bool RunSession::ConnectBoards(unsigned generation) {
  bool boardsOk = true;
  if (Settings.Hardware.TxEnabled) {
    const bool ok = boards_.ConnectTx();
    if (RunGeneration != generation) {
      ClosePortsOfStoppedStart();
      return false;
    }
    SetTxLamp(ok ? BoardLamp::Answered : BoardLamp::NotAnswered);
    boardsOk = boardsOk && ok;
  }
  if (Settings.Hardware.RxEnabled) {
    const bool ok = boards_.ConnectRx();
    if (RunGeneration != generation) {
      ClosePortsOfStoppedStart();
      return false;
    }
    SetRxLamp(ok ? BoardLamp::Answered : BoardLamp::NotAnswered);
    boardsOk = boardsOk && ok;
  }
  // A failed connection has logged its reason.
  if (!boardsOk) throw StartFailure("");
  return true;
}

void RunSession::ReadReceivers() {
  boards_.GetReceiversList();
  for (std::size_t k = 0; k < 4; ++k)
    ChannelReceiverNames[k] = boards_.ReceiverName(static_cast<int>(k) + 1);
  ChannelsChanged(ChannelChange::Names);
}

bool RunSession::AttributeDescriptions() {
  std::vector<AttributionColumn> columns;
  for (const model::RunConfSettings::Receiver& r : Settings.RunConf.receivers) {
    AttributionColumn a;
    a.Checked = r.checked;
    a.Receiver = r.type;
    a.Modulation = r.modulation;
    a.Frames = r.descriptions;
    columns.push_back(std::move(a));
  }
  const bool ok = Engine->Acq.AttributeDescriptions(ChannelReceiverNames, columns);
  ChannelsChanged(ChannelChange::Descriptions);
  return ok;
}

void RunSession::InitLse() {
  host_.ShowLOSSensor(boards_.LSEPresent);
  ChannelsChanged(ChannelChange::Sensor);
  Engine->Lse.Init();
}

void RunSession::SettleTxBoard() {
  // Level 1, its reply unchecked, then the board's settling time.
  boards_.Tx().WriteByte(0x11);
  boards_.Tx().WriteByte(0x01);
  boards_.Tx().ReadByteTimeout();
  toolkit::LetMessagesRun();
  toolkit::WaitLettingMessagesRun(1500);
}

void RunSession::ArmLFMachine() {
  iStateLF = lf::kStart;
  switch (Settings.RunMode) {
    case LFMode::Manual:
      ManualSendEnabled = true;
      break;
    case LFMode::Script:
      ScriptButtonEnabled = true;
      RunStartTime = NowMs();
      Engine->Rows.AwaitedId.clear();
      Engine->Rows.AwaitedIdSeen = false;
      break;
    case LFMode::CyclicBroadcast:
    case LFMode::CyclicIndividual:
      CyclicCycle = 1;
      CyclicList.IdIndex = 0;
      RunStartTime = NowMs();
      SentFrameCount = 0;
      break;
    case LFMode::EMC:
    case LFMode::TSTLF:
      // The phases are prepared and the controller port opened before the LF timer runs.
      if (!controllerRun_.StartControllerRun(static_cast<int>(Settings.RunMode)))
        throw StartFailure("");
      // The cycle's phases, as the controller run's start has just prepared them.
      Settings.RunConf.EMCPhases = controllerRun_.EMCPhases;
      Settings.RunConf.TSTLFPhases = controllerRun_.TSTLFPhases;
      RunStartTime = NowMs();
      if (std::string why = StartTestCycle(); !why.empty()) {
        LogAdd("Run not started: " + why);
        LogShow();
        throw StartFailure("");
      }
      break;
    default:
      RunStartTime = NowMs();
      break;
  }
  Tell([](RunObserver& o) { o.LFMachineArmed(); });
  tmrLF->Start(50);
}

void RunSession::ProgramRxBoard() {
  if (!Settings.Hardware.RxEnabled) return;
  boardlink::RxLink& rx = boards_.Rx();
  // The receiver channels 1..3 that the attribution gave descriptions.
  int enable = 0;
  if (Engine->Acq.HoldsDescriptions(1)) enable |= 1;
  if (Engine->Acq.HoldsDescriptions(2)) enable |= 2;
  if (Engine->Acq.HoldsDescriptions(3)) enable |= 4;
  int fsk = 0xF8;
  const auto& att = Engine->Acq.ChannelAttachments;
  if (att[1].Fsk) fsk -= 0x08;
  if (att[2].Fsk) fsk -= 0x10;
  if (att[3].Fsk) fsk -= 0x20;
  const std::uint8_t values[3][2] = {{0x87, 0xFF},
                                     {0x07, static_cast<std::uint8_t>(enable)},
                                     {0x87, static_cast<std::uint8_t>(fsk)}};
  for (const auto& v : values) rx.WriteRegister(v[0], v[1]);
  if (const std::string fault = rx.StartSampleStream(); !fault.empty()) {
    LogAdd(fault);
    LogShow();
    throw StartFailure("");
  }
}

void RunSession::SetUpTriggerMode() {
  for (auto& a : Engine->Acq.ChannelAttachments) a.Activity = 0;
  Engine->Acq.TriggerMode = Settings.Hardware.chkRxPin2Used;
  if (!Engine->Acq.TriggerMode) return;
  Engine->Acq.TriggerMask = Settings.TriggerMask;
  ChannelReceiverNames[0] = "Trigger";
  ChannelsChanged(ChannelChange::Trigger);
}

bool RunSession::SetUpAlert() {
  const unsigned generation = RunGeneration;
  TAlertState& a = Engine->AlertState;
  a = TAlertState{};
  const model::RunConfSettings& c = Settings.RunConf;
  a.Active = c.alertActive;
  host_.ShowAlertStatus(a.Active);
  Tell([](RunObserver& o) { o.AlertSetUp(); });
  if (!a.Active) return true;
  a.TimeOutEnabled = c.timeOut;
  const auto timeOut = toolkit::ParseInteger(toolkit::TrimBlanks(c.timeOutText));
  a.TimeOut = timeOut ? static_cast<int>(*timeOut) : 1;
  a.Field1 = c.alerts[0].field;
  a.Field2 = c.alerts[1].field;
  const model::RunConfSettings::Alert& warn = c.alerts[0];
  a.WarnAbove = warn.compare == 1;
  a.WarnBelow = warn.compare == 0;
  a.WarnThresholdText = warn.threshold;
  a.WarnThreshold = toolkit::ParseFloat(a.WarnThresholdText).value_or(0);
  a.WarnFix = warn.output == 0;
  a.WarnBlink500 = warn.output == 1;
  a.WarnBlink1000 = warn.output == 2;
  a.WarnBlink2000 = warn.output == 3;
  a.WarnWave = warn.wave == 1;
  const model::RunConfSettings::Alert& alert = c.alerts[1];
  a.AlertAbove = alert.compare == 1;
  a.AlertBelow = alert.compare == 0;
  a.AlertThresholdText = alert.threshold;
  a.AlertThreshold = toolkit::ParseFloat(a.AlertThresholdText).value_or(0);
  a.AlertFix = alert.output == 0;
  a.AlertBlink500 = alert.output == 1;
  a.AlertBlink1000 = alert.output == 2;
  a.AlertBlink2000 = alert.output == 3;
  a.AlertWave = alert.wave == 1;
  // A missing file stays the one chosen: it plays nothing, never another run's file.
  auto wave = [this](bool chosen, const std::string& chosenFile, const char* level,
                     std::string& file) {
    file = chosenFile;
    if (!chosen || std::filesystem::exists(file)) return;
    const std::string text =
        std::string(level) + " configuration: Audio file \"" + file + "\" not found";
    LogAdd(text);
    Message(text);
  };
  // A stop inside a message box has reset the alert window: leave it so.
  wave(a.WarnWave, warn.waveFile, "WARNING", a.WarnWaveFile);
  if (RunGeneration != generation) return false;
  wave(a.AlertWave, alert.waveFile, "ALERT", a.AlertWaveFile);
  if (RunGeneration != generation) return false;
  Tell([](RunObserver& o) { o.AlertArmed(); });
  return true;
}

// A stop that came while a board connection let the message loop run has closed the ports
// before the connection opened its own: close what it left open, unless a new run owns them.
int RunSession::ClosePortsOfStoppedStart() {
  if (State == RunState::Idle) {
    boards_.CloseRx();
    boards_.CloseTx();
  }
  return 1;
}

// ---- The start ----

int RunSession::StartRun() {
  if (State != RunState::Idle) return 1;
  if (!StartAllowed()) return 1;
  Engine->Acq.SampleCount = -1;
  // A refusal has been shown, and the plug-ins have stopped what they had started.
  if (StartPlugins(host_.Plugins()) != 0) return 1;

  State = RunState::Starting;
  const unsigned generation = ++RunGeneration;
  // A refused start leaves no results folder behind: it holds no results.
  std::string createdFolder;
  auto removeFolder = [&] {
    if (createdFolder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(createdFolder, ignored);
    if (ResultsFolder != createdFolder) return;  // a later start has its own
    ResultsFolder.clear();
    ResultsBase.clear();
    ResultsFileName.clear();
    Tell([](RunObserver& o) { o.ResultsFolderMade({}); });
  };
  // A stop that ran while the message loop ran inside a step has already taken the run down.
  auto stopped = [this, generation] { return RunGeneration != generation; };
  Running = true;
  RunStateChanged();

  try {
    ChooseLastManualFrame();
    LogClear();
    Engine->Rows.ClearIds();
    Tell([](RunObserver& o) { o.RunStarting(); });

    if (!PrepareConfiguration()) throw StartFailure("");
    if (stopped()) return 1;
    if (auto error = SupervisionReinit()) {
      Message(*error);
      throw StartFailure(*error);
    }

    Engine->Acq.AcquisitionFilter = Settings.Hardware.chkAcqFilter;
    ResultsBase.clear();
    ResultsFolder.clear();
    ResultsFileName.clear();
    if (!Settings.NoFiles && !MakeResultsDirectory()) throw StartFailure("");
    createdFolder = ResultsFolder;

    host_.LockMenusForRun();
    ChannelReceiverNames.fill("?");
    ChannelsChanged(ChannelChange::Names);

    if (!ConnectBoards(generation)) return 1;
    ReadReceivers();
    if (!AttributeDescriptions()) {
      if (host_.IpcMode()) host_.ShowMainWindow();
      Tell([](RunObserver& o) { o.AttributionFailed(); });
      LogShow();
      throw StartFailure("");
    }
    if (stopped()) return 1;

    Engine->Acq.FilterHistory.fill(0);
    InitLse();
    SettleTxBoard();
    if (stopped()) return 1;

    ArmLFMachine();
    ProgramRxBoard();
    if (stopped()) return 1;

    SetUpTriggerMode();
    Engine->StartRun();
    Engine->Rows.StartRun();
    Engine->Acq.Reset();
    if (!SetUpAlert() || stopped()) return 1;

    Engine->Acq.SampleCount = 0;
    Engine->Generation = generation;
    tmrAcquisitions->Start(80);
    if (!StartReception()) throw StartFailure("");
    Engine->Acq.DrainBlocksMax = 0;
    Engine->Acq.DrainBlocks = 0;

    LFLevelIndex = StartLevel();
    Reception.NoDataCount = 0;
    DtlgTestInput.clear();
    Engine->Acq.TriggerHigh = false;
  } catch (const std::exception& e) {
    // A step that reported its own refusal throws no text; anything else is told here.
    const bool unexpected = dynamic_cast<const StartFailure*>(&e) == nullptr;
    const bool told = *e.what() || unexpected;
    if (told) LogAdd(std::string("Run not started: ") + (*e.what() ? e.what() : "unknown error"));
    if (!stopped()) StopRun();
    removeFolder();
    // Shown once the run is down, as the check's refusals are: START must not seem to do nothing.
    if (told) LogShow();
    return 1;
  }

  State = RunState::Running;
  host_.LockForRun();
  RunStateChanged();
  return 0;
}

// ---- The stop ----

void RunSession::StopRun() {
  if (State == RunState::Stopping) return;
  const bool wasStarting = State == RunState::Starting;
  State = RunState::Stopping;
  ++RunGeneration;
  Running = false;
  Supervising = false;
  RunStateChanged();

  host_.UnlockMenusAfterRun(AcqSource == AcquisitionSource::Live);
  AcqSource = AcquisitionSource::Live;

  StopReception();
  tmrAcquisitions->Stop();
  tmrLF->Stop();
  Engine->Rows.CloseFiles();  // no more rows: the result files are complete
  Engine->RecordUnsaved();
  Engine->FileWatch.Finish();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  boards_.CloseRx();
  boards_.CloseTx();
  DimBoardLamps();

  host_.UnlockAfterRun();
  SetLFLamp(false);
  host_.HideLevelQuestion();
  ContinuousStopShown = false;
  ManualSendEnabled = false;
  LFSenderChanged();
  StopPlugins(host_.Plugins());

  switch (Settings.RunMode) {
    case LFMode::Manual:
      if (!wasStarting) LastManualFrame = ManualFrame.Frame;
      break;
    case LFMode::Script:
      ScriptButtonEnabled = false;
      LFSenderChanged();
      break;
    case LFMode::EMC:
    case LFMode::TSTLF:
      if (Settings.RunMode == LFMode::EMC) {
        CycleButtonsEnabled = false;
        PausePanelShown = false;
        PauseSendStopShown = false;
        Tell([](RunObserver& o) { o.PausePanelChanged(); });
        Tell([](RunObserver& o) { o.CycleTextShown(CycleText::Status, "-"); });
        Tell([](RunObserver& o) { o.CycleTextShown(CycleText::NextRecalibration, "-"); });
      } else {
        Tell([](RunObserver& o) { o.CycleTextShown(CycleText::Status, "-"); });
      }
      // The lines of a cycle cut short are kept too; a start that failed ran no cycle.
      if (!wasStarting) SaveResultsList();
      controllerRun_.StopControllerRun(static_cast<int>(Settings.RunMode));
      break;
    default:
      controllerRun_.StopControllerRun(static_cast<int>(Settings.RunMode));
      break;
  }
  State = RunState::Idle;
  RunStateChanged();
}
