// The run session without a window: what it tells its observers, the reception's silence
// reports that reach them through the message loop, and the rows it writes without a view.
#include "session/run_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "boardlink/boards.h"
#include "common/file_size_limit.h"
#include "frames/core/lf_analysis.h"
#include "model/configuration.h"
#include "run/core/event_row.h"
#include "runconf/controller/controller_run.h"
#include "runconf/controller/test_controller.h"
#include "session/run_engine.h"
#include "session/run_host.h"
#include "session_doubles.h"
#include "toolkit/core/hooks.h"

namespace {

// What an observer was told, with the session's count where it reads one.
class Recorder final : public RunObserver {
 public:
  Recorder(std::string name, std::vector<std::string>& events, const RunSession& session)
      : name_(std::move(name)), events_(events), session_(session) {}
  // onSilence runs after the entry is written, so a test's hook acts on a list that already holds
  // this call's entry.
  void SilenceCountChanged() override {
    events_.push_back(name_ + " silence " + std::to_string(session_.NoReceptCount));
    if (onSilence) onSilence();
  }
  void RowsNotSavedChanged() override {
    // Reads the engine's file watch at call time. For example, "lamp on 2" means the watch is
    // failing with two rows lost so far.
    const RowFileWatch& watch = session_.Engine->FileWatch;
    events_.push_back(name_ + " lamp " + (watch.Failing() ? "on " : "off ") +
                      std::to_string(watch.LostRows()));
  }
  void RunStateChanged() override {
    // Only a change to Stopping leaves an entry; every other state is ignored.
    if (session_.State == RunSession::RunState::Stopping) events_.push_back(name_ + " stop");
  }
  void LampChanged(Lamp lamp) override {
    // Any lamp other than Tx and Rx is written as LF.
    events_.push_back(name_ + (lamp == Lamp::Tx ? " Tx" : lamp == Lamp::Rx ? " Rx" : " LF"));
  }
  void MessageToShow(const std::string& text) override {
    // Keeps at most 15 characters after the first " : ". For example, "BROKEN DIALOG !" is exactly
    // 15.
    events_.push_back(name_ + " message " + text.substr(text.find(" : ") + 3, 15));
  }
  // Optional hook that lets a test act from within a silence call, such as adding or removing
  // observers.
  std::function<void()> onSilence;

 private:
  std::string name_;
  std::vector<std::string>& events_;
  const RunSession& session_;
};

// Members are built in declaration order. The flags and strings come before the boards that take
// them, and the boards and configuration before the controller. noConfiguration_ comes before
// host_, which keeps a reference to it.
class RunSessionTest : public ::testing::Test {
 protected:
  bool automatic_ = false;
  bool manual_ = false;
  std::string found_, fixed_;
  boardlink::Boards boards_{{automatic_, manual_, found_, fixed_},
                            {automatic_, manual_, found_, fixed_}};
  model::Configuration config_;
  const std::string noConfiguration_;
  TLFFrameTable lfFrames_;
  TestController controller_{boards_, config_.runConf};
  ControllerRun controllerRun_{config_, controller_};
  StubRunHost host_{noConfiguration_};
  // Installs itself as the message loop while it lives, so a session's posts wait here until the
  // test runs them.
  HandLoop loop_;

  // The reception started, then ticked by hand only; no port reads as silence.
  void TickByHand(RunSession& session) {
    // Running and RxEnabled are set first so that the start can succeed, which the assertion
    // requires.
    session.Running = true;
    session.Settings.Hardware.RxEnabled = true;
    ASSERT_TRUE(session.StartReception());
    session.StopReception();
    // Drops what the start posted, so that Pending later counts only what the ticks post.
    loop_.DropPosted();
    // The silence count restarts from zero, so the first report comes after a fixed number of
    // ticks: 51 in the first test.
    session.Reception.NoDataCount = 0;
  }
  // Ticks until the tick posts its silence report; the number of ticks.
  int TickUntilReport(RunSession& session) {
    int ticks = 0;
    // Bounded at 1000 ticks so a session that never reports still ends the loop. The result counts
    // the tick that posted.
    while (loop_.Pending() == 0 && ticks < 1000) {
      session.ReceiveTick();
      ++ticks;
    }
    return ticks;
  }
};

// The count is read when each observer is told, so an entry shows the session's count at the
// moment the posted report runs. Entries of all recorders share one list, so its order is the
// order in which the session told them.
TEST_F(RunSessionTest, SilenceReportsReachTheObserversOnTheLoopAndTheSecondStopsTheRunFirst) {
  std::vector<std::string> events;
  auto session =
      std::make_unique<RunSession>(config_, boards_, lfFrames_, controllerRun_, controller_, host_);
  // Observers are told in the order they were added: window, then peer.
  Recorder window("window", events, *session);
  Recorder peer("peer", events, *session);
  session->AddObserver(&window);
  session->AddObserver(&peer);
  TickByHand(*session);
  events.clear();

  // Nothing is told on the tick's thread: the reports wait for the loop.
  EXPECT_EQ(TickUntilReport(*session), 51);
  EXPECT_TRUE(events.empty());
  loop_.RunPosted();
  EXPECT_EQ(events, (std::vector<std::string>{"window silence 1", "peer silence 1"}));

  // A single further tick posts the next report. When it runs, each observer is told the count of
  // 2, then the stop, the LF lamp and the message, window before peer each time.
  session->ReceiveTick();
  loop_.RunPosted();
  EXPECT_EQ(events, (std::vector<std::string>{
                        "window silence 1", "peer silence 1", "window silence 2", "peer silence 2",
                        "window stop", "peer stop", "window LF", "peer LF",
                        "window message BROKEN DIALOG !", "peer message BROKEN DIALOG !"}));

  // A report of the stopped run is ignored; one that arrives after the session is gone finds
  // nobody to tell.
  session->ReceiveTick();
  loop_.RunPosted();
  EXPECT_EQ(events.size(), 10u);
  // Running again, a tick posts a report, which is left waiting while the session is destroyed.
  session->Running = true;
  session->ReceiveTick();
  ASSERT_EQ(loop_.Pending(), 1u);
  session.reset();
  loop_.RunPosted();
  EXPECT_EQ(events.size(), 10u);
}

TEST_F(RunSessionTest, AnObserverRemovedWithinACallIsNotToldAndOneAddedIsToldFromTheNext) {
  std::vector<std::string> events;
  RunSession session(config_, boards_, lfFrames_, controllerRun_, controller_, host_);
  Recorder first("first", events, session);
  Recorder second("second", events, session);
  Recorder third("third", events, session);
  first.onSilence = [&] {
    session.RemoveObserver(&second);
    session.AddObserver(&third);
    // Cleared so that the change of observers happens only on the first report.
    first.onSilence = nullptr;
  };
  TickByHand(session);
  // first is added twice but told once per report, as the single entry below shows. second was
  // removed and third added within that call, so neither hears the first report.
  for (Recorder* r : {&first, &second, &first}) session.AddObserver(r);  // once is enough
  TickUntilReport(session);
  loop_.RunPosted();
  EXPECT_EQ(events, (std::vector<std::string>{"first silence 1"}));

  session.ReceiveTick();
  loop_.RunPosted();
  session.RemoveObserver(&first);
  session.RemoveObserver(&first);  // no longer there: nothing happens
  // With first removed only third remains, so the third report reaches it alone.
  session.Running = true;
  session.ReceiveTick();
  loop_.RunPosted();
  EXPECT_EQ(events, (std::vector<std::string>{
                        "first silence 1", "first silence 2", "third silence 2", "first stop",
                        "third stop", "first LF", "third LF", "first message BROKEN DIALOG !",
                        "third message BROKEN DIALOG !", "third silence 3"}));
}

TEST_F(RunSessionTest, WithoutAViewRowsGoToTheirFilesAndALostRowLightsTheLampForTheObservers) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "session-rows-XXXXXX").string();
  // mkdtemp fills in the XXXXXX of the writable buffer in place and creates the directory.
  const fs::path dir = mkdtemp(pattern.data());
  std::vector<std::string> events;
  {
    RunSession session(config_, boards_, lfFrames_, controllerRun_, controller_, host_);
    Recorder window("window", events, session);
    Recorder peer("peer", events, session);
    session.AddObserver(&window);
    session.AddObserver(&peer);
    // Rows are written under this prefix: a Full file and a file per ID, named from the row's
    // IdText.
    session.ResultsBase = (dir / "20240101_120000_Run").string();
    session.Engine->StartRun();
    session.Engine->Rows.StartRun();
    EventRow row;
    row.IdText = "AB";
    row.RowText = "Desc=\"Note\" ID=\"AB\" ";
    // One write creates both the Full file and the AB file.
    session.Engine->Pipeline.WriteEventRow(row);
    const std::string full = session.ResultsBase + "_Full#000001.xml";
    const std::string id = session.ResultsBase + "_AB#000001.xml";
    ASSERT_TRUE(fs::exists(full));
    ASSERT_TRUE(fs::exists(id));
    EXPECT_EQ(session.Engine->Rows.IdCount, 1);
    {
      // No file can grow: the row is lost to both, and said so once.
      const FileSizeLimit disk(std::min(fs::file_size(full), fs::file_size(id)));
      session.Engine->Pipeline.WriteEventRow(row);
    }
    session.Engine->Pipeline.WriteEventRow(row);
    // Three writes count three rows of the ID, the lost one included.
    EXPECT_EQ(session.Engine->Rows.IdRows[0], 3);
    // Removed before the block ends, where the recorders are destroyed before the session.
    session.RemoveObserver(&peer);
    session.RemoveObserver(&window);
  }
  // The lamp starts off with none lost. It goes on with two lost, the row missing from both files.
  // It goes off after the next write, the lost count staying at 2.
  EXPECT_EQ(events,
            (std::vector<std::string>{"window lamp off 0", "peer lamp off 0", "window lamp on 2",
                                      "peer lamp on 2", "window lamp off 2", "peer lamp off 2"}));
  fs::remove_all(dir);
}

// The stop leaves a lamp that showed a board's answer idle, and the others as they are.
TEST_F(RunSessionTest, TheStopDimsOnlyTheLampOfABoardThatAnswered) {
  using L = RunSession::BoardLamp;
  // Each case sets both lamps to before and expects both at after once the lamps are dimmed.
  struct Case {
    L before, after;
  };
  const Case cases[] = {{L::Unlit, L::Unlit},
                        {L::Idle, L::Idle},
                        {L::Answered, L::Idle},
                        {L::NotAnswered, L::NotAnswered}};
  for (const Case& c : cases) {
    std::vector<std::string> events;
    // A fresh session per case, so the events hold only what this case's dimming told.
    RunSession session(config_, boards_, lfFrames_, controllerRun_, controller_, host_);
    Recorder window("window", events, session);
    session.TxLamp = c.before;
    session.RxLamp = c.before;
    session.AddObserver(&window);
    session.DimBoardLamps();
    EXPECT_EQ(session.TxLamp, c.after) << static_cast<int>(c.before);
    EXPECT_EQ(session.RxLamp, c.after) << static_cast<int>(c.before);
    // A lamp that changes is told once, Tx before Rx; a lamp left as it was is not told at all.
    const std::vector<std::string> told = c.before == c.after
                                              ? std::vector<std::string>{}
                                              : std::vector<std::string>{"window Tx", "window Rx"};
    EXPECT_EQ(events, told) << static_cast<int>(c.before);
  }
}

}  // namespace
