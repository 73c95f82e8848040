// The run as one object, without a window: the run's state, what it takes of the configuration
// at its start, its results folder, the reception of the Rx board's stream and the pipeline
// that makes the rows of it. Its owner (the run window) starts and stops it, shows what it tells
// its observers and is the view of its rows. GUI thread only, but for the reception tick.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frames/core/rf_analysis.h"
#include "run/core/receive_ring.h"
#include "run/core/reception_tick.h"
#include "run/core/run_settings.h"
#include "run/core/supervision.h"
#include "runconf/core/run_conf_check.h"
#include "session/frame_requests.h"
#include "session/run_observer.h"

class RunEngine;
class RunHost;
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

class RunSession {
 public:
  // A start or a stop lets the message loop run; toggles that arrive meanwhile are ignored.
  enum class RunState { Idle, Starting, Running, Stopping };

  RunSession(model::Configuration& config, boardlink::Boards& boards, TLFFrameTable& lfFrames,
             RunHost& host);
  ~RunSession();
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

  // What stops the run: its owner's stop.
  std::function<void()> StopRun;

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

  ReceptionCounters Reception;  // NoDataCount, TickReads, TickReadsMax
  TReceiveRing ReceiveRing;     // filled by the reception tick, drained by the run
  int NoReceptCount = 0;        // silence reports of this reception

  RFDescriptions Descriptions;  // compiled by RFConfig before a run
  RunConfValues CheckedValues;  // filled by the run configuration's check
  // The receiver name of channels 0..3 as the start found them ("?" until the boards answer);
  // the attribution and every row's Channel take them, and the channel strip shows them.
  std::array<std::string, 4> ChannelReceiverNames{};
  // The supervision of expected IDs: its records, and whether it runs.
  Supervision SupervisedIds;
  bool Supervising = false;

 private:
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

  boardlink::Boards& boards_;
  TLFFrameTable& lfFrames_;
  RunHost& host_;
  std::vector<RunObserver*> observers_;
  int telling_ = 0;  // Tell calls under way: removals leave a hole until the outermost ends

  std::unique_ptr<TMMTimer> timer_;
  platform::SerialPort* rxPort_ = nullptr;  // the Rx port the tick reads
  std::atomic<bool> rxEnabled_{false};
  std::atomic<unsigned> reception_{0};  // tags silence reports with their reception
  // What a report posted to the message loop checks: the session is gone once it is.
  std::shared_ptr<RunSession*> alive_;
};
