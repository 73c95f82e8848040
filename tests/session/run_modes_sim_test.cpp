// The six run modes against the box simulator with no window at all: what each sent read in the
// simulator's trace and what it received in its result files.
#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "controller.h"
#include "frames/core/chip_encoder.h"
#include "run/core/emc_cycle.h"
#include "run/core/run_modes.h"
#include "session_sim_fixture.h"

namespace {

using namespace std::chrono_literals;

constexpr int kControllerCom = 40;

// A script line: the command, ';' and its parameters separated by 0xA0.
std::string Line(const std::string& command, const std::vector<std::string>& p = {}) {
  std::string line = command + ";";
  for (std::size_t i = 0; i < p.size(); ++i) line += (i ? "\xA0" : "") + p[i];
  return line;
}

class RunModesSimTest : public session_sim::SessionSimTest {};

using Mode = model::RunConfLFMode;

// The manual sender: a request of two frames goes out at the next tick, and the sender is ready
// again once the board has ended the burst.
TEST_F(RunModesSimTest, AManualRunSendsTheRequestedBurstAndDecodesWhatAnswers) {
  ASSERT_NO_FATAL_FAILURE(Start(Mode::Manual));
  loop_.Advance(50);  // the sender is ready at the first tick
  ASSERT_EQ(session_->SelectManualFrame("Wake", 2, 10, 0), 0);
  session_->RequestManualSend();
  loop_.Advance(50);
  EXPECT_EQ(session_->iStateLF, lf::kManualSending);
  EXPECT_TRUE(session_->LFLampLit);
  ASSERT_TRUE(FireUntil([this] { return session_->iStateLF == lf::kManualReady; }));
  EXPECT_FALSE(session_->LFLampLit);
  EXPECT_TRUE(session_->ManualSendEnabled);
  const auto e = Emissions();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].count, 2);
  EXPECT_EQ(e[0].interframe, 10);
  EXPECT_EQ(e[0].chips, EncodeFrameText("A5h", 0));
  SendPressures({15});
  StopAndExpectIdle(1);
  // The next start offers the frame of this run.
  EXPECT_EQ(session_->LastManualFrame, "Wake");
}

// A script of a burst, a wait on the run's clock and a carrier, then its end.
TEST_F(RunModesSimTest, AScriptRunsItsLinesInOrderAndWaitsOnTheRunsClock) {
  config_.lfConf.Script = {Line("SENDF", {"Wake", "3", "5"}), Line("DELAY", {"500"}),
                           Line("SENDCW", {"CW", "30"}), Line("END")};
  ASSERT_NO_FATAL_FAILURE(Start(Mode::Script));
  ASSERT_TRUE(ReachState(lf::kScriptDelay));
  ASSERT_EQ(Emissions().size(), 1u);
  EXPECT_EQ(Emissions()[0].count, 3);
  EXPECT_EQ(Emissions()[0].interframe, 5);
  // The wait is the run's clock's, not the machine's.
  loop_.Advance(450);
  EXPECT_EQ(session_->iStateLF, lf::kScriptDelay);
  EXPECT_EQ(Emissions().size(), 1u);
  loop_.Advance(100);
  ASSERT_TRUE(ReachState(lf::kScriptEnded));
  const auto e = Emissions();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_TRUE(e[1].carrier);
  EXPECT_EQ(e[1].carrierMs, 30);
  EXPECT_TRUE(session_->ScriptReExec);
  SendPressures({12, 13});
  StopAndExpectIdle(2);
}

// Cycles of ON and OFF on the run's clock: the continuous burst, its end, the rest.
TEST_F(RunModesSimTest, ABroadcastRunSendsOneContinuousBurstInEachCycle) {
  config_.runConf.broadcastFrame = "Wake";
  config_.runConf.on = "1";
  config_.runConf.off = "2";
  config_.runConf.interFrame = "7";
  ASSERT_NO_FATAL_FAILURE(Start(Mode::Broadcast));
  ASSERT_TRUE(FireUntil([this] { return session_->iStateLF == lf::kCyclicOn; }));
  const std::int64_t on = loop_.Now();
  ASSERT_TRUE(AdvanceUntil([this] { return session_->iStateLF == lf::kCyclicOff; }));
  EXPECT_GE(loop_.Now() - on, 950);
  EXPECT_LE(loop_.Now() - on, 1000);
  const std::int64_t off = loop_.Now();
  ASSERT_TRUE(AdvanceUntil([this] { return session_->CyclicCycle == 2; }));
  EXPECT_GE(loop_.Now() - off, 1950);
  ASSERT_TRUE(AdvanceUntil([this] { return session_->CyclicCycle == 3; }));
  EXPECT_FALSE(box_.Tx().Emitting());
  const auto e = Emissions();
  ASSERT_EQ(e.size(), 2u);
  for (const boxsim::LfEmission& one : e) {
    EXPECT_EQ(one.count, 0);  // continuous until the end of its ON time
    EXPECT_EQ(one.interframe, 7);
    EXPECT_EQ(one.chips, EncodeFrameText("A5h", 0));
  }
  // Every frame the board reported is counted, those of the end of a burst too.
  EXPECT_EQ(session_->SentFrameCount, static_cast<int>(box_.Tx().FeSent()));
  SendPressures({15});
  StopAndExpectIdle(1);
}

// A board slower than the program's wait for the level's reply (about 100 ms) sends that reply
// once the input was drained before the frame. The burst still lasts its ON time from the
// frame's own reply, when the board starts emitting: the frame command's arrival plus the
// board's delay. Measured in the board's trace by the machine's clock, which here is also the
// run's: a bound the program meets however slow the machine.
TEST_F(RunModesSimTest, ACyclicBurstKeepsItsOnTimeWhenTheBoardAnswersLate) {
  constexpr auto kLate = 300ms;
  constexpr int kOnMs = 1000;
  config_.runConf.broadcastFrame = "Wake";
  config_.runConf.individualFrame = "Id";
  config_.runConf.ids = "12AB";
  config_.runConf.on = "1";
  config_.runConf.off = "1";
  for (const Mode mode : {Mode::Broadcast, Mode::Individual}) {
    SCOPED_TRACE(static_cast<int>(mode));
    session_->RunClock = nullptr;
    ASSERT_NO_FATAL_FAILURE(Start(mode));
    box_.Tx().ClearEmissions();
    box_.Tx().SetReplyDelay(kLate);
    ASSERT_TRUE(FireUntil([this] { return session_->iStateLF == lf::kCyclicOn; }));
    ASSERT_TRUE(testwait::Eventually([this] { return session_->iStateLF == lf::kCyclicOff; },
                                     [this] {
                                       loop_.Advance(50);
                                       std::this_thread::sleep_for(5ms);
                                     }));
    // The frame's own reply was the one taken.
    EXPECT_EQ(session_->TxLamp, RunSession::BoardLamp::Answered);
    ASSERT_EQ(Emissions().size(), 1u);
    const std::size_t commandSize = Emissions()[0].command.size();
    const auto received = box_.Tx().Received();
    std::size_t frame = 0;
    while (frame + 2 < received.size() && received[frame].value != 0x11) ++frame;
    frame += 2;  // past 11 cc
    ASSERT_LT(frame + commandSize, received.size());
    ASSERT_EQ(received[frame].value, 0x03);
    ASSERT_EQ(received[frame + commandSize].value, 0xFF);  // the end of the burst
    const auto emitting = received[frame].at + kLate;
    const auto on = std::chrono::duration_cast<std::chrono::milliseconds>(
        received[frame + commandSize].at - emitting);
    EXPECT_GE(on.count(), kOnMs - 50);
    session_->StopRun();
    box_.Tx().SetReplyDelay(0ms);
  }
}

// Each ID of the list in its own burst, then one rest for the whole list.
TEST_F(RunModesSimTest, AnIndividualRunSendsEachIdOfTheListThenRestsOnce) {
  config_.runConf.individualFrame = "Id";
  config_.runConf.on = "1";
  config_.runConf.off = "1";
  config_.runConf.interFrame = "5";
  config_.runConf.ids = "12AB, 34CD";
  ASSERT_NO_FATAL_FAILURE(Start(Mode::Individual));
  ASSERT_TRUE(AdvanceUntil([this] { return session_->iStateLF == lf::kCyclicOff; }));
  EXPECT_EQ(session_->CyclicCycle, 1);
  const auto e = Emissions();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].chips, EncodeFrameText("12ABh", 0));
  EXPECT_EQ(e[1].chips, EncodeFrameText("34CDh", 0));
  EXPECT_EQ(e[0].count, 0);
  EXPECT_EQ(e[1].interframe, 5);
  ASSERT_TRUE(AdvanceUntil([this] { return session_->CyclicCycle == 2; }));
  ASSERT_TRUE(FireUntil([this] { return Emissions().size() == 3u; }));
  EXPECT_EQ(Emissions()[2].chips, EncodeFrameText("12ABh", 0));
  SendPressures({15});
  StopAndExpectIdle(1);
}

// Without a controller the cycles follow each other: a phase emits its frame for its time and
// judges the telegrams that came meanwhile.
TEST_F(RunModesSimTest, AnEMCRunJudgesEachPhaseByItsTelegramsAndWritesItsResults) {
  model::RunConfSettings& r = config_.runConf;
  r.phases[0] = {true, "Wake", "12", "1", "0.5", "Wake", 3};
  r.EMCPhases[0].RFFrameName = "Tpms";
  r.EMCPhases[0].NbFrames = 2;
  r.EMCPhases[0].FieldsText = "P;Tol.;1.5;0.1;Y";
  for (int i = 1; i < 4; ++i) r.phases[static_cast<std::size_t>(i)].checked = false;
  ASSERT_NO_FATAL_FAILURE(Start(Mode::EMC));
  ASSERT_TRUE(ReachState(lf::kEMCMeasureStart + 1));
  ASSERT_TRUE(FireUntil([this] { return box_.Tx().Emitting(); }));
  EXPECT_EQ(Emissions().back().count, 0);  // until the phase's time is up
  EXPECT_EQ(Emissions().back().interframe, 12);
  SendPressures({15, 16, 30});
  loop_.Advance(1000);
  ASSERT_TRUE(FireUntil([this] { return session_->Cycle->EmissionOver; }));
  ASSERT_TRUE(FireUntil([this] { return !box_.Tx().Emitting(); }));
  loop_.Advance(500);
  ASSERT_TRUE(FireUntil([this] { return session_->Cycle->CycleNumber == 2; }));
  const std::vector<std::string>& lines = session_->ResultLines;
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Cycle 1 : ");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "  Received (Valid/Total): 2 / 3"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "  Result: OK (2 valid frame(s) on 3 received for >=2 expected)"),
            lines.end());
  StopAndExpectIdle(3);
  // The Results list is saved at the stop, as it stood.
  std::string expected;
  for (const std::string& l : session_->ResultLines) expected += l + "\r\n";
  EXPECT_EQ(FileText(session_->ResultsBase + "_Results.txt"), expected);
}

// Driven by the test controller on its own port: INIT answered with the configuration, a trigger
// starts the measure, and the counts are the verdict it is sent.
TEST_F(RunModesSimTest, ATSTLFRunAnswersTheControllersTriggerWithItsCounts) {
  boxsim::TestController bench(box_.PortFolder(), kControllerCom);
  model::RunConfSettings& r = config_.runConf;
  r.tstlfFrame = "(No emission)";
  r.tstlfDuration = "1";
  r.tstlfSilence = "0.5";
  r.TSTLFPhases[0].RFFrameName = "Tpms";
  r.TSTLFPhases[0].FieldsText = "P;Tol.;1.5;0.1;N";
  r.tstlfCom = true;
  r.tstlfPort = std::to_string(kControllerCom);
  r.tstlfOutFields = true;
  ASSERT_NO_FATAL_FAILURE(Start(Mode::TSTLF));
  auto received = [&bench] {
    std::vector<std::string> out;
    for (const auto& l : bench.Received()) out.push_back(l.text);
    return out;
  };
  bench.SendLine("INIT");
  ASSERT_TRUE(FireUntil([&] {
    const auto lines = received();
    return !lines.empty() && lines.back() == "INIT:OK";
  }));
  // The configuration file went first, line by line.
  EXPECT_EQ(received(), (std::vector<std::string>{"[RUN]", "INIT:OK"}));
  bench.ClearReceived();
  bench.SendLine("TRIG_T");
  ASSERT_TRUE(ReachState(lf::kTSTLFMeasureTick));
  SendPressures({15, 16, 30, 15});
  loop_.Advance(1000);
  loop_.Advance(500);
  ASSERT_TRUE(FireUntil([&] { return bench.Received().size() >= 2; }));
  EXPECT_EQ(received(), (std::vector<std::string>{"#;00006;@;@;@;",
                                                  "TRIG:0  (3 valid frame(s) on 4 received)"}));
  // A STOP line ends the run, and its port with it.
  bench.SendLine("STOP");
  ASSERT_TRUE(FireUntil([this] { return !session_->Running; }));
  EXPECT_EQ(controller_.ControllerPort, nullptr);
  EXPECT_EQ(watcher_.states, (std::vector<std::string>{"Starting", "Running", "Stopping", "Idle"}));
  EXPECT_FALSE(boards_.Tx().IsOpen());
  EXPECT_FALSE(boards_.Rx().IsOpen());
}

}  // namespace
