// What a run session tells those who watch it, in the system's terms. Every call comes on the
// GUI thread, from inside the session's own call; an observer reads what it shows from the
// session itself.
#pragma once

#include <string>

// The lamps whose state is the session's.
enum class Lamp { LF, Tx, Rx };
// The texts of an EMC or TSTLF cycle that its panel shows.
enum class CycleText { Status, Phase, Cycle, NextRecalibration };
// What a starting run learnt of its channels: the receivers' names
// (RunSession::ChannelReceiverNames), the descriptions attached to them
// (Engine->Acq.ChannelAttachments), an LSE sensor on the external input (the boards'
// LSEPresent), the external input used as the trigger (Engine->Acq.TriggerMode).
enum class ChannelChange { Names, Descriptions, Sensor, Trigger };
// What happened to the Results list of an EMC or TSTLF run (RunSession::ResultLines).
enum class ResultLinesChange { Added, LastRewritten, Cleared, Scrolled };

class RunObserver {
 public:
  virtual ~RunObserver() = default;

  // A lamp was set (RunSession::LFLampLit, TxLamp, RxLamp), changed or not.
  virtual void LampChanged(Lamp) {}

  // ---- The start and the stop ----
  // RunSession::State (and Running) changed: a start begins, the run is active, a stop
  // begins, the run is over.
  virtual void RunStateChanged() {}
  // A start has begun: what the last run showed is cleared.
  virtual void RunStarting() {}
  // The start has taken the run's settings and checked values (RunSession::Settings,
  // CheckedValues).
  virtual void RunSettingsTaken() {}
  virtual void ChannelsChanged(ChannelChange) {}
  // The descriptions could not be attached to the channels: the run window is wanted on
  // screen, with the log.
  virtual void AttributionFailed() {}
  // The run's alert state is set (Engine->AlertState, active or not), then, when active, armed.
  virtual void AlertSetUp() {}
  virtual void AlertArmed() {}

  // The starting run's results folder was made; the empty text when a refused start removed
  // it again.
  virtual void ResultsFolderMade(const std::string& /*folder*/) {}
  // The count of silence reports (RunSession::NoReceptCount) changed.
  virtual void SilenceCountChanged() {}
  // Result rows cannot be written to their files, or can again, or more were lost
  // (RunSession::Engine->FileWatch).
  virtual void RowsNotSavedChanged() {}
  // A row went into the read lists (IPC mode and the library's runs), which a peer reads.
  virtual void ReadListRowAdded() {}
  // A message for the user. Showing it runs the message loop: the session goes on only when
  // the call returns.
  virtual void MessageToShow(const std::string& /*text*/) {}

  // ---- The LF emission of the run's mode ----
  // The run's mode begins its emission (RunSession::iStateLF at its start).
  virtual void LFMachineArmed() {}
  // The manual sender can send again or not (ManualSendEnabled), a continuous frame can be
  // stopped or not (ContinuousStopShown), the script can be stopped or run again (ScriptReExec,
  // ScriptButtonEnabled).
  virtual void LFSenderChanged() {}
  // The manual request (RunSession::ManualFrame) changed: its frames, frame or values.
  virtual void ManualRequestChanged() {}
  // The level in force changed by a command (a peer, the library, a script's LEVEL).
  virtual void LevelChanged() {}
  // The run's clock was read (TickTime - RunStartTime is the elapsed time).
  virtual void ElapsedTimeChanged() {}
  // A cycle of a cyclic mode starts (CyclicCycle; CyclicList.IdIndex of the individual mode).
  virtual void CycleStarted() {}
  // The frames sent were counted again (SentFrameCount).
  virtual void SentFramesCounted() {}
  // The script line under way, "END" or "STOP"; empty at the start.
  virtual void ScriptCommandShown(const std::string& /*text*/) {}
  // A line for the trace panel of the peer's commands.
  virtual void TraceLine(const std::string& /*line*/) {}

  // ---- The EMC and TSTLF test cycles ----
  // A cycle's run starts: its Results list is empty, its pause panel hidden.
  virtual void TestCycleStarted() {}
  virtual void CycleTextShown(CycleText, const std::string& /*text*/) {}
  // The errors of phase 0..3 of the cycle.
  virtual void PhaseErrorsShown(int /*phase*/, const std::string& /*text*/) {}
  virtual void ResultLinesChanged(ResultLinesChange) {}
  // The pause panel shown or hidden (PausePanelShown), its Stop (PauseSendStopShown), the
  // cycle's "Enter" and "Now" (CycleButtonsEnabled).
  virtual void PausePanelChanged() {}
  // An RF OFF / RF ON request of the pause panel: under way or answered (RFRequestStatus,
  // RFButtonsEnabled).
  virtual void RFRequestChanged() {}
  // The lines last received from the test controller changed.
  virtual void ControllerLinesChanged() {}

  // ---- The supervision of expected IDs ----
  // It was restarted (RunSession::Supervising, SupervisedIds), or found no grid to supervise.
  virtual void SupervisionReset() {}
};
