// Run start and stop: everything a run needs is set up in order, and taken down again by the
// stop, also after a start that failed half-way.
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "boardlink/board_maintenance.h"
#include "boardlink/boards.h"
#include "model/configuration.h"
#include "platform/program_folder.h"
#include "run/image_index.h"
#include "run/tfra_graphic.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/controller/controller_run.h"
#include "runconf/core/run_conf_check.h"
#include "session/run_host.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/number_text.h"
#include "toolkit/key_state.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

namespace {

using BoardLamp = RunSession::BoardLamp;

// A start step that cannot go on: logged by StartRun, which then stops the run.
struct StartFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void TfrmRun::butRunClick() {
  StartStopRun();
}

void TfrmRun::StartStopRun() {
  if (toolkit::IsLeftCtrlDown() && !toolkit::IsAltDown()) {
    // In front of the mode panel that the Run tab has just brought forward.
    panInformations->show();
    panInformations->raise();
    return;
  }
  // A click while the run is being started or stopped is no toggle.
  if (session_.State == RunSession::RunState::Starting ||
      session_.State == RunSession::RunState::Stopping)
    return;
  if (session_.Running)
    StopRun();
  else
    StartRun();
}

// A stop that came while a board connection let the message loop run has closed the ports
// before the connection opened its own: close what it left open, unless a new run owns them.
int TfrmRun::ClosePortsOfStoppedStart() {
  if (session_.State == RunSession::RunState::Idle) {
    boards_.CloseRx();
    boards_.CloseTx();
  }
  return 1;
}

int TfrmRun::StartRun() {
  if (session_.State != RunSession::RunState::Idle) return 1;
  if (boardlink::BoardMaintenanceActive()) {
    toolkit::ShowMessage("No run can start while the boards are under maintenance");
    return 1;
  }
  if (boards_.PortsHeldByMonitor) {
    toolkit::ShowMessage("SNIFFER : Stop the Sniffer before starting a run");
    return 1;
  }
  if (host_.NoConfiguration()) {
    toolkit::ShowMessage("You must load a configuration or create one new");
    return 1;
  }
  session_.Engine->Acq.SampleCount = -1;
  // A refusal has been shown, and the plug-ins have stopped what they had started.
  if (StartPlugins(host_.Plugins()) != 0) return 1;

  session_.State = RunSession::RunState::Starting;
  const unsigned generation = ++session_.RunGeneration;
  // A refused start leaves no results folder behind: it holds no results.
  std::string createdFolder;
  auto removeFolder = [&] {
    if (createdFolder.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(createdFolder, ignored);
    if (session_.ResultsFolder != createdFolder) return;  // a later start has its own
    session_.ResultsFolder.clear();
    session_.ResultsBase.clear();
    session_.ResultsFileName.clear();
    lblDirectory->clear();
  };
  // A stop that ran while the message loop ran inside a step has already taken the run down.
  auto stopped = [this, generation] { return session_.RunGeneration != generation; };
  butRun->setText(QStringLiteral("INIT.."));
  butRun->setEnabled(false);
  butRun->repaint();
  session_.Running = true;

  try {
    // Manual frames, the one of the last manual run chosen again.
    session_.SelectManualFrame("", 0, 0, 0);
    session_.ChooseManualFrame(-1);
    const std::vector<std::string>& frames = session_.ManualFrame.Frames;
    const auto last = std::find(frames.begin(), frames.end(), session_.LastManualFrame);
    session_.ChooseManualFrame(last == frames.end() ? -1 : static_cast<int>(last - frames.begin()));

    LogClear();
    for (QListWidget* l : {lstFull, static_cast<QListWidget*>(lstGraphic), lstID, lstDatas})
      l->clear();
    session_.Engine->Rows.ClearIds();

    if (!host_.CheckConfigurations()) throw StartFailure("");
    if (stopped()) return 1;
    // From here to the stop the run reads what it took now, not the configuration.
    if (const std::string fault = TakeRunSettings(config_, session_.Settings); !fault.empty()) {
      LogAdd(fault);
      LogShow();
      throw StartFailure("");
    }
    stgSupIn->setEnabled(false);
    butSupLoad->setEnabled(false);
    if (auto error = SupervisionReinit()) {
      toolkit::ShowMessage(*error);
      throw StartFailure(*error);
    }
    for (TfraGraphic* frame : fraGraphic) frame->Reset(Meter());

    session_.Engine->Acq.AcquisitionFilter = session_.Settings.Hardware.chkAcqFilter;
    session_.ResultsBase.clear();
    session_.ResultsFolder.clear();
    session_.ResultsFileName.clear();
    if (!session_.Settings.NoFiles && !session_.MakeResultsDirectory()) throw StartFailure("");
    createdFolder = session_.ResultsFolder;

    host_.LockMenusForRun();
    session_.ChannelReceiverNames.fill("?");
    for (QLabel* l : lblChannel) l->setText(QStringLiteral("?"));
    lblDeltaT->setText(QStringLiteral("-"));
    lblDeltaT_ID->setText(QStringLiteral("-"));

    // Boards: a failed connection has logged its reason.
    bool boardsOk = true;
    if (session_.Settings.Hardware.TxEnabled) {
      const bool ok = boards_.ConnectTx();
      if (stopped()) return ClosePortsOfStoppedStart();
      session_.SetTxLamp(ok ? BoardLamp::Answered : BoardLamp::NotAnswered);
      boardsOk = boardsOk && ok;
    }
    if (session_.Settings.Hardware.RxEnabled) {
      const bool ok = boards_.ConnectRx();
      if (stopped()) return ClosePortsOfStoppedStart();
      session_.SetRxLamp(ok ? BoardLamp::Answered : BoardLamp::NotAnswered);
      boardsOk = boardsOk && ok;
    }
    if (!boardsOk) throw StartFailure("");

    boards_.GetReceiversList();
    for (std::size_t k = 0; k < 4; ++k) {
      session_.ChannelReceiverNames[k] = boards_.ReceiverName(static_cast<int>(k) + 1);
      lblChannel[k]->setText(ToQ(session_.ChannelReceiverNames[k]));
    }

    if (!AttributeDescriptions()) {
      if (host_.IpcMode()) host_.ShowMainWindow();
      show();
      LogShow();
      throw StartFailure("");
    }
    if (stopped()) return 1;

    session_.Engine->Acq.FilterHistory.fill(0);
    InitLse();

    // Tx board: level 1, its reply unchecked, then the board's settling time.
    boards_.Tx().WriteByte(0x11);
    boards_.Tx().WriteByte(0x01);
    boards_.Tx().ReadByteTimeout();
    toolkit::ProcessMessages();
    toolkit::SleepPumping(1500);
    if (stopped()) return 1;

    session_.iStateLF = lf::kStart;
    switch (session_.Settings.RunMode) {
      case LFMode::Manual:
        session_.ManualSendEnabled = true;
        break;
      case LFMode::Script:
        session_.ScriptButtonEnabled = true;
        session_.RunStartTime = SteadyMs();
        session_.Engine->Rows.AwaitedId.clear();
        session_.Engine->Rows.AwaitedIdSeen = false;
        break;
      case LFMode::CyclicBroadcast:
      case LFMode::CyclicIndividual:
        session_.CyclicCycle = 1;
        session_.CyclicList.IdIndex = 0;
        session_.RunStartTime = SteadyMs();
        session_.SentFrameCount = 0;
        break;
      case LFMode::EMC:
      case LFMode::TSTLF:
        // The phases are prepared and the controller port opened before the LF timer runs.
        if (!controllerRun_.StartControllerRun(static_cast<int>(session_.Settings.RunMode)))
          throw StartFailure("");
        // The cycle's phases, as the controller run's start has just prepared them.
        session_.Settings.RunConf.EMCPhases = controllerRun_.EMCPhases;
        session_.Settings.RunConf.TSTLFPhases = controllerRun_.TSTLFPhases;
        session_.RunStartTime = SteadyMs();
        if (std::string why = StartTestCycle(); !why.empty()) {
          LogAdd("Run not started: " + why);
          LogShow();
          throw StartFailure("");
        }
        break;
      default:
        session_.RunStartTime = SteadyMs();
        break;
    }
    LFMachineArmed();
    session_.tmrLF->Start(50);

    if (session_.Settings.Hardware.RxEnabled) {
      boardlink::RxLink& rx = boards_.Rx();
      // The receiver channels 1..3 that the attribution gave descriptions.
      int enable = 0;
      if (session_.Engine->Acq.HoldsDescriptions(1)) enable |= 1;
      if (session_.Engine->Acq.HoldsDescriptions(2)) enable |= 2;
      if (session_.Engine->Acq.HoldsDescriptions(3)) enable |= 4;
      int fsk = 0xF8;
      const auto& att = session_.Engine->Acq.ChannelAttachments;
      if (att[1].Fsk) fsk -= 0x08;
      if (att[2].Fsk) fsk -= 0x10;
      if (att[3].Fsk) fsk -= 0x20;
      const std::uint8_t values[3][2] = {{0x87, 0xFF},
                                         {0x07, static_cast<std::uint8_t>(enable)},
                                         {0x87, static_cast<std::uint8_t>(fsk)}};
      for (const auto& v : values) {
        rx.WriteRegister(v[0], v[1]);
      }
      if (const std::string fault = rx.StartSampleStream(); !fault.empty()) {
        LogAdd(fault);
        LogShow();
        throw StartFailure("");
      }
    }
    if (stopped()) return 1;

    lblNbFull->setText(QStringLiteral("-"));
    lblNbID->setText(QStringLiteral("-"));
    for (auto& a : session_.Engine->Acq.ChannelAttachments) a.Activity = 0;

    session_.Engine->Acq.TriggerMode = session_.Settings.Hardware.chkRxPin2Used;
    if (session_.Engine->Acq.TriggerMode) {
      session_.Engine->Acq.TriggerMask = session_.Settings.TriggerMask;
      SetImageIndex(imgCh[0], 1);
      session_.ChannelReceiverNames[0] = "Trigger";
      lblChannel[0]->setText(ToQ(session_.ChannelReceiverNames[0]));
      lblRecepteur1->setEnabled(true);
    }

    UpdateGraphicColumns();
    session_.Engine->StartRun();
    session_.Engine->Rows.StartRun();
    session_.Engine->Acq.Reset();
    if (!SetUpAlert() || stopped()) return 1;

    session_.Engine->Acq.SampleCount = 0;
    session_.Engine->Generation = generation;
    session_.tmrAcquisitions->Start(80);
    if (!session_.StartReception()) throw StartFailure("");
    butRazInformationsClick();

    session_.LFLevelIndex = session_.StartLevel();
    session_.Reception.NoDataCount = 0;
    session_.DtlgTestInput.clear();
    session_.Engine->Acq.TriggerHigh = false;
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

  butRun->setText(QStringLiteral("STOP"));
  butRun->setEnabled(true);
  shaRun->show();
  host_.LockForRun();
  session_.State = RunSession::RunState::Running;
  return 0;
}

bool TfrmRun::SetUpAlert() {
  const unsigned generation = session_.RunGeneration;
  TAlertState& a = session_.Engine->AlertState;
  a = TAlertState{};
  const model::RunConfSettings& c = session_.Settings.RunConf;
  a.Active = c.alertActive;
  imgAlertON->setVisible(a.Active);
  host_.ShowAlertStatus(a.Active);
  alert_.Alert = &a;
  if (!a.Active) {
    alert_.Reset();
    return true;
  }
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
  auto wave = [](bool chosen, const std::string& chosenFile, const char* level, std::string& file) {
    file = chosenFile;
    if (!chosen || std::filesystem::exists(file)) return;
    const std::string text =
        std::string(level) + " configuration: Audio file \"" + file + "\" not found";
    LogAdd(text);
    toolkit::ShowMessage(text);
  };
  // A stop inside a message box has reset the alert window: leave it so.
  wave(a.WarnWave, warn.waveFile, "WARNING", a.WarnWaveFile);
  if (session_.RunGeneration != generation) return false;
  wave(a.AlertWave, alert.waveFile, "ALERT", a.AlertWaveFile);
  if (session_.RunGeneration != generation) return false;
  alert_.RunStarted();
  return true;
}

void TfrmRun::InitLse() {
  const bool present = boards_.LSEPresent;
  lblLOS->setVisible(present);
  host_.ShowLOSSensor(present);
  if (present) {
    lblRecepteur1->setEnabled(true);
    imgCh[0]->setEnabled(true);
    SetImageIndex(imgCh[0], 2);
  }
  session_.Engine->Lse.Init();
}

void TfrmRun::StopRun() {
  if (session_.State == RunSession::RunState::Stopping) return;
  const bool wasStarting = session_.State == RunSession::RunState::Starting;
  session_.State = RunSession::RunState::Stopping;
  ++session_.RunGeneration;
  alert_.RunStopped();
  butRun->setText(QStringLiteral("START"));
  butRun->setEnabled(true);
  session_.Running = false;
  session_.Supervising = false;
  tmrSupervising->stop();
  stgSupIn->setEnabled(true);
  butSupLoad->setEnabled(true);

  host_.UnlockMenusAfterRun(session_.AcqSource == AcquisitionSource::Live);
  session_.AcqSource = AcquisitionSource::Live;

  session_.StopReception();
  session_.tmrAcquisitions->Stop();
  session_.tmrLF->Stop();
  session_.Engine->Rows.CloseFiles();  // no more rows: the result files are complete
  session_.Engine->RecordUnsaved();
  session_.Engine->FileWatch.Finish();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  boards_.CloseRx();
  boards_.CloseTx();
  session_.DimBoardLamps();

  shaRun->hide();
  host_.UnlockAfterRun();
  session_.SetLFLamp(false);
  session_.ContinuousStopShown = false;
  host_.HideLevelQuestion();
  panLF->setEnabled(true);
  session_.ManualSendEnabled = false;
  LFSenderChanged();
  StopPlugins(host_.Plugins());

  switch (session_.Settings.RunMode) {
    case LFMode::Manual:
      cboManualFrames->setEnabled(false);
      if (!wasStarting) session_.LastManualFrame = session_.ManualFrame.Frame;
      break;
    case LFMode::Script:
      session_.ScriptButtonEnabled = false;
      LFSenderChanged();
      break;
    case LFMode::EMC:
    case LFMode::TSTLF:
      if (session_.Settings.RunMode == LFMode::EMC) {
        session_.CycleButtonsEnabled = false;
        session_.PausePanelShown = false;
        session_.PauseSendStopShown = false;
        PausePanelChanged();
        CycleTextShown(CycleText::Status, "-");
        CycleTextShown(CycleText::NextRecalibration, "-");
      } else {
        CycleTextShown(CycleText::Status, "-");
      }
      // The lines of a cycle cut short are kept too; a start that failed ran no cycle.
      if (!wasStarting) SaveResultsList();
      controllerRun_.StopControllerRun(static_cast<int>(session_.Settings.RunMode));
      break;
    default:
      controllerRun_.StopControllerRun(static_cast<int>(session_.Settings.RunMode));
      break;
  }
  session_.State = RunSession::RunState::Idle;
}
