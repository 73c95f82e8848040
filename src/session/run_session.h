// The run as one object, without a window: the run's state, what it takes of the configuration
// at its start, its results folder, the reception of the Rx board's stream and the pipeline
// that makes the rows of it, the LF emission of each mode and the test cycles. The main window
// owns it; the run window, the alert window, a peer and the library start, stop and watch it
// through its observers, and the run window is the view of its rows. GUI thread only, but for
// the reception tick.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frames/core/rf_analysis.h"
#include "run/core/receive_ring.h"
#include "run/core/reception_tick.h"
#include "run/core/run_modes.h"
#include "run/core/run_settings.h"
#include "run/core/supervision.h"
#include "runconf/core/run_conf_check.h"
#include "session/frame_requests.h"
#include "session/run_observer.h"
#include "session/run_plugin.h"

class ControllerRun;
class EMCCycle;
class EMCCycleHost;
class RunEngine;
class RunHost;
class TestController;
struct EventRow;
class TLFFrameTable;
class TMMTimer;
namespace boardlink {
class Boards;
}
namespace model {
class Configuration;
}
namespace platform {
class SerialPort;
}
namespace toolkit {
class LoopTimer;
}

class RunSession final : public PluginRunSide {
 public:
  // A start or a stop lets the message loop run; toggles that arrive meanwhile are ignored.
  enum class RunState { Idle, Starting, Running, Stopping };

  // What the run works with: the configuration (read at the start, and the values a run reads
  // live), the boards, the LF frame table of the frames it sends, the run configuration's side
  // of a controller run, the test controller and the main window's services.
  RunSession(model::Configuration& config, boardlink::Boards& boards, TLFFrameTable& lfFrames,
             ControllerRun& controllerRun, TestController& controller, RunHost& host);
  ~RunSession() override;
  RunSession(const RunSession&) = delete;
  RunSession& operator=(const RunSession&) = delete;

  // Several may watch one session, told in the order they came. One removed is not told
  // after, even within a call that is telling the others; one added within a call is told
  // from the next.
  void AddObserver(RunObserver* observer);
  void RemoveObserver(RunObserver* observer);

  // ---- The results folder (results_folder.cpp) ----
  // False (logged and shown) when the folder could not be created or the configuration not
  // copied into it; also false, and the folder gone, when a stop ran inside the save.
  bool MakeResultsDirectory();
  // The ring's last acquisitions to the host's file; 0 when it could not be written.
  int SaveLastAcquisitions();

  // ---- The reception (reception.cpp) ----
  // The tick moves the Rx port's bytes into the ring on the timer's thread. False, shown,
  // when the timer could not start.
  bool StartReception();
  // Returns once no tick runs.
  void StopReception();
  int ReadRingByte();
  // One tick of the reception timer, on its thread: silence reports go to the GUI thread.
  void ReceiveTick();
  // On the GUI thread: one silence report of the tick of the given reception.
  void SilenceReported(unsigned reception);
  // On the GUI thread, on each run timer and after the exchanges with the Tx board: when a
  // port of the box has lost its device (an unplugged box), the run stops at once and "BROKEN
  // DIALOG" is shown; true then. A silent box without an error is the silence reports' case.
  bool CheckBoxPorts();

  // ---- The start and the stop (run_start.cpp) ----
  // 0 the run is active; 1 refused or failed, and whatever it had started is stopped again.
  // Each step lets the message loop run at most where it must (a board's connection, the
  // Tx board's settling time, a message box); a stop met there ends the start.
  int StartRun();
  // Everything a run holds is let go, in order, also after a start that failed half-way.
  void StopRun();
  // A stop that came while a board connection let the message loop run has closed the ports
  // before the connection opened its own: what it left open is closed, unless a new run owns
  // them. 1.
  int ClosePortsOfStoppedStart();
  // The start's steps, in their order.
  bool StartAllowed();
  void ChooseLastManualFrame();
  // The configuration checked and compiled into the run's tables, then its settings taken.
  bool PrepareConfiguration();
  // False when a stop ran inside a connection (the start then ends); a failed connection
  // throws.
  bool ConnectBoards(unsigned generation);
  void ReadReceivers();
  bool AttributeDescriptions();
  void InitLse();
  void SettleTxBoard();
  void ArmLFMachine();
  void ProgramRxBoard();
  void SetUpTriggerMode();
  // False when a stop ran inside one of its message boxes.
  bool SetUpAlert();

  // The rows of no description (a script's, the EMC cycle's, the supervision's, a plug-in's)
  // are written with RowTimePrefix and WriteEventRow (the plug-ins' side below).

  // ---- The LF emission on the Tx board (lf_emission.cpp) ----
  // With the level in force. Each returns why nothing was sent (for the caller to report and
  // act on), or the empty text once the command went out.
  std::string SendLFFrame(int frameIndex, int count, int interframe);
  std::string SendLFCarrier(std::int64_t durationMs);
  // What the two would refuse: a count or an interframe outside 0..255, a frame without its
  // command text, a duration outside 1..8000000 ms; the empty text when nothing is wrong.
  std::string LFFrameRefusal(int frameIndex, int count, int interframe) const;
  static std::string LFCarrierRefusal(std::int64_t durationMs);
  // 0 success, 1 failure (shown): the parameter values put into the frame's SendChips.
  int ApplyFrameParameters(int frameIndex, const std::string& value1, const std::string& value2,
                           const std::string& value3);
  int CountTxSentFrames();
  // What the manual sender sends next: the manual panel fills it, and so do a peer's and the
  // library's frame commands.
  ManualFrameRequest ManualFrame;
  // What the EMC pause panel sends: the pause panel fills it.
  PauseFrameRequest PauseFrame;
  int LFLevelIndex = 0;  // the level in force, sent before every frame and carrier

  // ---- The LF level (lf_level.cpp) ----
  int& LevelMax;           // authorised LF level, 0..18: the RUN record's
  int ShownLFLevel = 0;    // the level the level panel shows
  int LevelConfirmed = 0;  // 1 once an Admin confirmed a level above LevelMax
  // A command's level (a peer, the library, a script): the nearest level, no higher than the
  // authorised one but for an Admin, is in force at once.
  void SetLevelPercent(int percent);
  // The panel's level: in force, or false when it is above the authorised one and must be
  // confirmed (by an Admin) or refused first.
  bool ApplyLevel(int level);
  // The answers to that question.
  void AcceptLevel(int level);
  void RefuseLevel();
  // An Admin's level becomes the authorised one (the configuration is modified); false for
  // anyone else.
  bool FixLevelMax(int level);
  // The level a starting run takes into force: the shown level, unless it is above the
  // authorised one without an Admin's confirmation.
  int StartLevel() const;

  // ---- The LF emission of the run's mode (lf_machine.cpp, lf_script.cpp) ----
  // One state machine per mode over iStateLF, on tmrLF every 50 ms.
  void tmrLFTimer();
  // The Send button: the manual request goes out at the next tick.
  void RequestManualSend();
  // Sends the manual request; true when something went (or would have gone) out.
  bool SendManualFrame();
  // Stops the manual sending (STOPF too): the board's stop, repeated until the sender is ready.
  void StopManualFrame();
  // No emission of the run's mode is under way or starting within the tick: another exchange
  // on the Tx port cannot take the bytes the LF state machine waits for.
  bool TxLinkIdle() const;
  // A manual run waits between two frames.
  bool BetweenManualFrames() const;
  // The run's clock read into TickTime, and told.
  void ReadElapsed();
  // 0xFF, then the board's 0xFF (FE counted); false when the run changed meanwhile.
  bool EndBurst();
  // The script's Stop / Re-Exec button.
  void ReExecStop();
  std::string ScriptVariableValue(const std::string& name) const;
  void BuildScriptFrameChips(int frameIndex);
  // The manual request's frame, count, interframe and duration (0 leaves it), the frames to
  // choose from refilled from the configuration. 0 found, 1 unknown name (then only the frames
  // are refilled). A frame chosen takes its own parameter values.
  int SelectManualFrame(const std::string& name, int count, int interframe, int duration);
  // The frame at that index of the manual request's list chosen, as from its list.
  void ChooseManualFrame(int index);
  // A parameter value 0..2 of the manual request.
  void SetManualParameter(int index, const std::string& value);

  int iStateLF = 0;  // state of the LF emission
  bool ManualSendRequest = false;
  bool FrameSent = false;            // no manual sending has ended yet
  bool ManualSendEnabled = false;    // the manual sender takes a Send
  bool ContinuousStopShown = false;  // a continuous frame goes out until stopped
  std::string LastManualFrame;       // the frame of the last manual run, chosen again
  std::int64_t RunStartTime = 0;     // ms of the steady clock
  std::int64_t PhaseStart = 0;
  std::int64_t TickTime = 0;
  int CyclicCycle = 0;
  TCYCLIC CyclicList;      // filled by the run configuration's check
  int SentFrameCount = 0;  // FE bytes counted at the end of bursts
  int ScriptLine = 0;
  int ScriptLineCount = 0;
  bool ScriptReExec = false;         // the script's button offers "Re-Exec" (else "Stop")
  bool ScriptButtonEnabled = false;  // and can be clicked
  int ScriptWaitMs = 0;
  int WaitInLevel = 0;
  bool IdStopAbort = false;
  bool IdStopReport = false;
  int ScriptVariableCount = 0;
  std::array<std::string, 16> ScriptVariableNames{};
  std::array<std::string, 16> ScriptVariableValues{};

  // ---- The EMC and TSTLF test cycles (test_cycle.cpp) ----
  // The run start's part: the empty text, or why the run cannot start.
  std::string StartTestCycle();
  // The cycle's state (phase, cycle number, requests, trigger and summary lines), made at the
  // first EMC or TSTLF run; it works on the run's own phase records (its settings).
  EMCCycle& TestCycle();
  void EMCTick();
  void AddResultLine(const std::string& text);
  void ClearResultLines();
  // The Results list to ResultsFileName, replacing it; nothing without a results folder.
  void SaveResultsList();
  // False when nothing could be sent: logged, and the run stopped.
  bool StartPhaseEmission(int frameIndex, int interframeMs);
  void StopLFEmission();
  void SendToController(const std::string& text);
  // The controller port failed: the run stops as when the box is lost, before the message.
  void ControllerPortLost(const std::string& failure);
  void SendSummaryLine();
  // The pause panel's Send and Stop: the pause request goes out, or stops, at the next tick.
  void PauseSend();
  void PauseSendStop();
  // RF OFF / RF ON: true when RS232 control is used and the controller did not answer.
  bool RFRequest(bool off);
  // A line the emulation panel plays for the controller: taken at the next read.
  void EmulateControllerLine(const std::string& line);
  TestController& Controller() { return controller_; }

  std::unique_ptr<EMCCycle> Cycle;
  // The run's clock in ms: its start, its elapsed time, the ON and OFF times of the cyclic
  // modes, the script's waits and the test cycle's phases. The steady clock when empty.
  std::function<std::int64_t()> RunClock;
  std::int64_t NowMs() const;
  std::string ResultsFileName;           // the Results list's file; empty without files
  std::vector<std::string> ResultLines;  // the Results list
  bool PausePanelShown = false;
  bool PauseSendStopShown = false;
  bool CycleButtonsEnabled = false;  // "Enter" and "Now"
  std::string RFRequestStatus;       // the answer to the last RF OFF / RF ON request
  bool RFButtonsEnabled = true;

  // ---- The run's timers: the LF emission and the drain ----
  std::unique_ptr<toolkit::LoopTimer> tmrLF;
  std::unique_ptr<toolkit::LoopTimer> tmrAcquisitions;
  // The drain of the receive ring (or the replay of a saved acquisition) into the pipeline.
  void tmrAcquisitionsTimer();
  // What the drain reads: the live stream, or a replay asked for by the main window.
  AcquisitionSource AcqSource = AcquisitionSource::Live;

  // ---- The lamps ----
  // A board's lamp: never lit yet, idle after a run, the board answered, or it did not (the
  // numbers are the lamp images').
  enum class BoardLamp { Unlit = -1, Idle = 2, Answered = 3, NotAnswered = 4 };
  BoardLamp TxLamp = BoardLamp::Unlit;
  BoardLamp RxLamp = BoardLamp::Unlit;
  bool LFLampLit = false;  // an LF emission is under way
  void SetTxLamp(BoardLamp state);
  void SetRxLamp(BoardLamp state);
  void SetLFLamp(bool lit);
  // The stop: a board lamp that showed an answer goes idle.
  void DimBoardLamps();

  // ---- The pipeline (run_engine.h) ----
  // The acquisition, the decoder, the row writer, the file watch, the alert state and the LSE
  // sensor; its rows show in the row writer's view.
  std::unique_ptr<RunEngine> Engine;
  // The lamp of the rows not saved, from Engine->FileWatch, changed.
  void RowsNotSavedChanged();
  // A row went into the read lists.
  void ReadListRowAdded();

  bool Running = false;
  RunState State = RunState::Idle;
  // Bumped by every start and stop: code that let the message loop run compares it afterwards.
  unsigned RunGeneration = 0;
  // What the run reads of the configuration, taken at its start.
  RunSettings Settings;

  std::string ResultsFolder;
  // The folder and the configuration's name without its extension: the result files' base.
  std::string ResultsBase;
  // The clock that names the results folder.
  std::time_t (*Clock)(std::time_t*) = std::time;

  ReceptionCounters Reception;        // NoDataCount, TickReads, TickReadsMax
  TReceiveRing ReceiveRing;           // filled by the reception tick, drained by the run
  RingReader RingDrain{ReceiveRing};  // the drain's side of it
  int NoReceptCount = 0;              // silence reports of this reception

  RFDescriptions Descriptions;  // compiled by RFConfig before a run
  RunConfValues CheckedValues;  // filled by the run configuration's check
  // The receiver name of channels 0..3 as the start found them ("?" until the boards answer);
  // the attribution and every row's Channel take them, and the channel strip shows them.
  std::array<std::string, 4> ChannelReceiverNames{};
  // ---- The supervision of expected IDs (supervision_run.cpp) ----
  // Its records, and whether it runs.
  Supervision SupervisedIds;
  bool Supervising = false;
  // The grid of expected IDs, kSupGridColumns texts a row, as loaded and edited; only a grid
  // that is shown (a file was chosen for it) is supervised.
  SupGrid SupervisionGrid = SupGrid(19, std::vector<std::string>(kSupGridColumns));
  bool SupervisionGridShown = false;
  // The restart of the supervision from the grid: the integer-conversion error of the grid,
  // or nothing (the records then wait for their first frames).
  std::optional<std::string> SupervisionReinit();
  std::optional<std::string> LoadSupervisionGrid();

  // ---- The plug-ins' side of the run ----
  bool Sampling() const override;
  bool RunUnderWay() const override;
  std::string RowTimePrefix() const override;
  void WriteEventRow(const EventRow& row) override;
  std::string& EmulatedReading() override { return DtlgTestInput; }
  // The reading typed in the emulation panel for a simulated instrument.
  std::string DtlgTestInput;

 private:
  // Arms a run timer again when the handler that stopped it ends, however it ends, but only
  // while the run it belongs to goes on.
  class TimerHold {
   public:
    TimerHold(RunSession& session, toolkit::LoopTimer& timer);
    ~TimerHold();
    TimerHold(const TimerHold&) = delete;
    TimerHold& operator=(const TimerHold&) = delete;
    unsigned Generation() const { return generation_; }

   private:
    RunSession& session_;
    toolkit::LoopTimer& timer_;
    unsigned generation_;
  };

  void ManualTick();
  void ScriptTick();
  void RunScriptLine();
  void ScriptEnded();
  void BroadcastTick();
  void IndividualTick();
  void CyclicSendRefused(bool data, const std::string& refusal);
  void CountCyclicTick();
  void OffPhaseTick(const TCYCLIC& c);
  std::int64_t PhaseElapsed() const;
  // The request's parameters become those of the frame it names.
  void TakeFrameParameters();
  void ManualRequestChanged();
  void LFSenderChanged();
  void RunStateChanged();
  void ChannelsChanged(ChannelChange change);
  void Message(const std::string& text);

  // Tells every observer; see AddObserver.
  template <class Call>
  void Tell(Call&& call) {
    const Telling telling(*this);
    const std::size_t n = observers_.size();
    for (std::size_t i = 0; i < n; ++i)
      if (RunObserver* o = observers_[i]) call(*o);
  }
  // A Tell under way, however it ends.
  struct Telling {
    explicit Telling(RunSession& s) : session(s) { ++session.telling_; }
    ~Telling() {
      if (--session.telling_ == 0) session.DropRemoved();
    }
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;
    RunSession& session;
  };
  void DropRemoved();
  // Stops the run, then shows the message of a box that no longer answers.
  void BrokenDialog();

  model::Configuration& config_;
  boardlink::Boards& boards_;
  TLFFrameTable& lfFrames_;
  ControllerRun& controllerRun_;
  TestController& controller_;
  RunHost& host_;
  struct CycleHost;
  std::unique_ptr<EMCCycleHost> cycleHost_;
  unsigned cycleGeneration_ = 0;  // the run the cycle's steps belong to
  std::vector<RunObserver*> observers_;
  int telling_ = 0;  // Tell calls under way: removals leave a hole until the outermost ends

  std::unique_ptr<TMMTimer> timer_;
  platform::SerialPort* rxPort_ = nullptr;  // the Rx port the tick reads
  std::atomic<bool> rxEnabled_{false};
  std::atomic<unsigned> reception_{0};  // tags silence reports with their reception
  // What a report posted to the message loop checks: the session is gone once it is.
  std::shared_ptr<RunSession*> alive_;
};
