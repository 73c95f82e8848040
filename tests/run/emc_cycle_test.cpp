// The EMC and TSTLF cycles over a host that keeps the Results list, the rows and the controller
// exchange in memory, with a clock that moves 50 ms a tick.
#include "run/emc_cycle.h"

#include <gtest/gtest.h>

#include <deque>

#include "frames/core/rf_analysis.h"
#include "run/run_modes.h"

namespace {

// Stands in for the cycle's host and keeps every call in memory, so the tests can read the Results
// list, the event rows, the controller traffic and the order of emission, pin and pause calls
// afterwards.
class FakeHost : public EMCCycleHost {
 public:
  // Milliseconds returned by NowMs; Tick adds 50 before each cycle tick, so 20 ticks make one
  // second of phase time.
  std::int64_t Now = 1'000'000;
  // ReadControllerLine pops one line per call and returns false once the queue is empty, so the
  // cycle sees no answer until a test queues more.
  std::deque<std::string> ControllerLines;  // what the controller sends, one line a read
  bool RFOffFails = false;
  bool RFOnFails = false;
  // Set by StopRun and read back by SameRun; RunTo also stops ticking once it is true.
  bool Stopped = false;
  std::vector<std::string> Lines;  // the Results list
  std::vector<std::string> Rows;   // id text, then the attributes
  std::string Sent;                // everything written to the controller
  std::vector<std::string> Messages;
  std::vector<std::string> LogLines;
  std::vector<std::string> Events;  // emission, pin and panel calls in order
  // A copy of the whole Results list at each SaveResultsList call.
  std::vector<std::vector<std::string>> Saved;
  // Indexed by the phase number 0 to 3 passed to ShowPhaseErrors, without a range check.
  std::array<std::string, 4> PhaseErrors;
  std::string Status, Phase, Cycle, NextRecalibration;

  std::int64_t NowMs() override { return Now; }
  // A fixed text, which is why every expected "Measures ... @" line carries this same date.
  std::string DateTimeText(std::int64_t) override { return "16/12/2026 04:00:00"; }
  bool ReadControllerLine(std::string& line) override {
    if (ControllerLines.empty()) return false;
    line = ControllerLines.front();
    ControllerLines.pop_front();
    return true;
  }
  void SendConfigurationFile() override { Sent += "[CFG]\r"; }
  void SendInitOk() override { Sent += "INIT:OK\r"; }
  // Returns RFOffFails unchanged; the recalibration test shows that true makes the cycle stop the
  // run with a no-response message.
  bool RequestRFOff() override {
    Sent += "RFOFF\r";
    return RFOffFails;
  }
  bool RequestRFOn() override {
    Sent += "RFON\r";
    return RFOnFails;
  }
  void SendToController(const std::string& text) override { Sent += text; }
  void Wait50() override {}
  // Phase() gives every phase LF frame 0 and a 10 ms interframe, so each emission is recorded as
  // "emit 0/10".
  bool StartEmission(int frame, int interframe) override {
    Events.push_back("emit " + std::to_string(frame) + "/" + std::to_string(interframe));
    return true;
  }
  void StopEmission() override { Events.push_back("stop"); }
  void SelectFrame(int) override {}
  void SetOutputPin(int level) override { Events.push_back("pin " + std::to_string(level)); }
  void SendPauseFrame() override { Events.push_back("pause frame"); }
  void ShowPausePanel(bool shown) override {
    Events.push_back(shown ? "pause shown" : "pause hidden");
  }
  void ShowSendStop(bool) override {}
  void EnableCycleButtons(bool) override {}
  // Empty lines are dropped, but the single-space separator lines are kept and appear in the
  // expected lists.
  void AddResultLine(const std::string& line) override {
    if (!line.empty()) Lines.push_back(line);
  }
  // Rewrites the last line in place; the tests read the running "Received" count as Lines.back()
  // right after counting telegrams.
  void SetLastResultLine(const std::string& line) override {
    if (!Lines.empty()) Lines.back() = line;
  }
  void ScrollResults() override {}
  void SaveResultsList() override { Saved.push_back(Lines); }
  // The third argument is ignored; each row is kept as "id: attributes", for example "EMC:
  // Cycle=\"1\" Result=...".
  void WriteEventRow(const std::string& id, const std::string& attributes,
                     const std::string&) override {
    Rows.push_back(id + ": " + attributes);
  }
  void ShowText(Text which, const std::string& text) override {
    switch (which) {
      case Text::Status:
        Status = text;
        break;
      case Text::Phase:
        Phase = text;
        break;
      case Text::Cycle:
        Cycle = text;
        break;
      case Text::NextRecalibration:
        NextRecalibration = text;
        break;
    }
  }
  void ShowPhaseErrors(int phase, const std::string& text) override {
    PhaseErrors[static_cast<std::size_t>(phase)] = text;
  }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void Log(const std::string& line) override { LogLines.push_back(line); }
  void StopRun() override { Stopped = true; }
  // Stays true until StopRun is called, and becomes true again only when a test resets Stopped.
  bool SameRun() override { return !Stopped; }
};

// Field names and texts are stored in the order given and FieldCount is their number; by default
// the checksum is disabled and marked good.
TRXREC Telegram(const std::string& desc, std::vector<std::pair<std::string, std::string>> fields,
                bool cks = false, bool cksGood = true) {
  TRXREC r;
  r.DescriptionName = desc;
  r.FieldCount = static_cast<int>(fields.size());
  for (std::size_t i = 0; i < fields.size(); ++i) {
    r.FieldName[i] = fields[i].first;
    r.FieldText[i] = fields[i].second;
  }
  r.CksEnabled = cks;
  r.CksGood = cksGood;
  return r;
}

// The phase emits for durationS seconds and then stays silent for silenceTenths tenths of a
// second; Phase("Ph1", 2, 2, 15) lasts 2 s + 1.5 s = 3500 ms, as the duration test checks.
TEMCPhase Phase(const std::string& caption, int rfMode, int durationS = 1, int silenceTenths = 5) {
  TEMCPhase p;
  p.Enabled = true;
  p.Caption = caption;
  p.RFMode = rfMode;
  p.LFFrameIndex = 0;
  p.DurationS = durationS;
  p.SilenceTenths = silenceTenths;
  p.InterframeMs = 10;
  p.RFFrameName = "TPMS";
  p.NbFrames = 2;
  return p;
}

// A Presence phase on TPMS with the fields ID (List) and P (Tol. 2.5 +/- 0.1, sent).
TEMCPhase PressurePhase(const std::string& caption) {
  TEMCPhase p = Phase(caption, 3);
  p.FieldCount = 2;
  p.FieldMode[0] = 2;
  p.FieldValues[0] = "12AB";
  p.FieldMode[1] = 3;
  p.FieldExpected[1] = 2.5;
  p.FieldTolerance[1] = 0.1;
  // A sent field goes into the field record as "@;P=value;" for each valid telegram.
  p.FieldSent[1] = true;
  return p;
}

// The default ID 12AB is in PressurePhase's list, so only the pressure decides validity; an ID
// such as FFFF fails the list check.
TRXREC Pressure(const std::string& value, const std::string& id = "12AB") {
  return Telegram("TPMS", {{"ID", id}, {"P", value}});
}

// cycle is declared after host, state, emc and tstlf, so the references it binds point at members
// that are already constructed.
class EMCCycleTest : public ::testing::Test {
 protected:
  FakeHost host;
  // The cycle's state number; the tests compare it with lf:: constants and with raw numbers, 21 to
  // 22 being the first phase's counting and end, 23 the second phase's and 25 the third's.
  int state = 0;
  std::array<TEMCPhase, 4> emc{};
  std::array<TTSTLFPhase, 4> tstlf{};
  EMCCycle cycle{host, state, emc, tstlf};
  EMCCycleOptions options;

  // Options are read at start, so each test sets them before calling Start.
  void Start(bool tstlfMode = false) { cycle.StartRun(tstlfMode, options); }
  // The clock moves before the tick so that the tick sees the new time.
  void Tick() {
    host.Now += 50;
    tstlfMode ? cycle.TSTLFTick() : cycle.EMCTick();
  }
  // Ticks until the state is reached (or the run stopped); false after too many ticks.
  bool RunTo(int target, int limit = 2000) {
    // The state is checked before each tick, so a state already reached returns without ticking;
    // the 2000 default limit is 100 s of fake time, and RunTo(-1) runs until the run stops or the
    // limit is hit.
    for (int i = 0; i < limit && !host.Stopped; ++i) {
      if (state == target) return true;
      Tick();
    }
    return state == target;
  }
  bool tstlfMode = false;
};

// Leading spaces are skipped, the ID ends at the first comma or space, and "h" is added only when
// the ID does not already end with it; an empty text gives just "h".
TEST(FirstFilterIDTest, CutsAtTheFirstSeparatorAndAddsTheHexSuffix) {
  const std::pair<const char*, const char*> cases[] = {
      {"  12AB, 34CD", "12ABh"}, {"12AB 34CD,56", "12ABh"}, {"12ABh", "12ABh"}, {"", "h"}};
  for (const auto& [text, id] : cases) EXPECT_EQ(FirstFilterID(text), id) << text;
}

TEST_F(EMCCycleTest, AControlledCycleRunsItsFourPhasesAndAnswersTheTrigger) {
  // With Com the cycle talks to the controller: after "INIT" it sends the configuration file and
  // INIT:OK, and any other line before it, such as "HELLO", draws no answer.
  options.Com = true;
  emc = {Phase("Ph1", 1), Phase("Ph2", 2), PressurePhase("Ph3"), Phase("Ph4", 3)};
  // The disabled fourth phase is why three emissions are counted at the end.
  emc[3].Enabled = false;
  Start();
  host.ControllerLines = {"HELLO", "INIT"};
  ASSERT_TRUE(RunTo(lf::kEMCWaitTrig));
  EXPECT_EQ(host.Sent, "[CFG]\rINIT:OK\r");
  // "NOISE" is read and passed over; the TRIG line starts cycle 1 and becomes its header line.
  host.ControllerLines = {"NOISE", "TRIG_100_48V/m_vertical_AM"};
  ASSERT_TRUE(RunTo(25));  // phase 3's tick
  // Both pressures lie within 2.5 +/- 0.1 and the "Other" telegram counts only in the total,
  // giving 2 valid of 3.
  cycle.CountEMCFrame(1, Pressure("2.55"));
  cycle.CountEMCFrame(1, Telegram("Other", {}));
  cycle.CountEMCFrame(1, Pressure("2.45"));
  EXPECT_EQ(host.Lines.back(), "  Received (Valid/Total): 2 / 3");
  ASSERT_TRUE(RunTo(lf::kEMCWaitTrig));
  EXPECT_EQ(cycle.CycleNumber, 2);
  // The bracket after each phase name follows its RF mode: 1 is no analysis, 2 is absence (0
  // expected) and 3 is presence with NbFrames 2.
  const std::vector<std::string> lines = {
      "Cycle 1 : TRIG_100_48V/m_vertical_AM",
      "Measures Ph1 @ 16/12/2026 04:00:00 [dont' analysis]",
      " ",
      "Measures Ph2 @ 16/12/2026 04:00:00 [no frame to receive]",
      "  Received: 0",
      "  Result: OK (0 frame(s) received for 0 expected)",
      " ",
      "Measures Ph3 @ 16/12/2026 04:00:00 [>=2 frames to receive]",
      "  Received (Valid/Total): 2 / 3",
      "  Result: OK (2 valid frame(s) on 3 received for >=2 expected)",
      " ",
      "CYCLE 1 SUMMARY: OK ",
      " ",
      " "};
  EXPECT_EQ(host.Lines, lines);
  // The controller's answer to the trigger is the summary code 0 followed by OK.
  EXPECT_EQ(host.Sent, "[CFG]\rINIT:OK\rTRIG:0 OK \r");
  ASSERT_EQ(host.Saved.size(), 1u);
  EXPECT_EQ(host.Saved[0], lines);
  EXPECT_EQ(host.Rows.back(), "EMC: Cycle=\"1\" Result=\"TRIG:0 OK \" ");
  // Every enabled phase emitted its frame and stopped it; the disabled one cost no tick.
  EXPECT_EQ(std::count(host.Events.begin(), host.Events.end(), "emit 0/10"), 3);
}

TEST_F(EMCCycleTest, TheSummaryNamesTheFailedPhasesAndFields) {
  emc = {Phase("Ph1", 1), PressurePhase("Ph2"), Phase("Ph3", 1), Phase("Ph4", 1)};
  for (bool recalibrated : {false, true}) {
    SCOPED_TRACE(recalibrated);
    Start();
    ASSERT_TRUE(RunTo(23));
    // Clears what the previous loop pass left, so that only this pass's errors reach the summary.
    cycle.ErrorFields.clear();
    cycle.CountEMCFrame(1, Pressure("9.0"));  // out of tolerance
    // Fields added by hand to ErrorFields are named in the summary too, giving "P, Temp".
    cycle.ErrorFields += "[Temp]";
    cycle.CountEMCFrame(1, Pressure("2.5"));
    // A recalibration in the cycle turns the error code 1 into 3.
    cycle.RecalibratedInCycle = recalibrated;
    host.Sent.clear();
    ASSERT_TRUE(RunTo(lf::kEMCWaitTrig));
    const std::string verdict =
        "ERROR Ph2: (1 valid frame(s) on 2 received for >=2 expected) , Field(s):  P, Temp";
    EXPECT_EQ(host.Sent, std::string(recalibrated ? "TRIG:3 " : "TRIG:1 ") + verdict + "\r");
    EXPECT_EQ(host.PhaseErrors[1], "1");
  }
}

TEST_F(EMCCycleTest, TheFieldRecordCarriesTheSentValuesOfEveryValidTelegram) {
  options.OutFields = true;
  emc = {PressurePhase("Ph1"), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  // With a tolerance of 0.1, both 1.5 and 1.6 lie within 1.55.
  emc[0].FieldExpected[1] = 1.55;
  Start();
  ASSERT_TRUE(RunTo(21));
  cycle.CountEMCFrame(1, Pressure("1.5"));
  cycle.CountEMCFrame(1, Pressure("1.5", "FFFF"));  // invalid: not sent
  cycle.CountEMCFrame(1, Pressure("1.6"));
  host.Sent.clear();
  ASSERT_TRUE(RunTo(lf::kEMCWaitTrig));
  // The record is "#;", a five-digit length, ";" and the groups: two groups of 8 characters make
  // 00016, followed by "\r\n" and the TRIG answer.
  EXPECT_EQ(host.Sent.substr(0, 27), "#;00016;@;P=1.5;@;P=1.6;\r\nT");
  // The record is emptied once it has been sent.
  EXPECT_EQ(cycle.OutFieldsText, "");
}

TEST_F(EMCCycleTest, AFieldRecordThatWouldPassItsLengthDropsFurtherGroupsAndSaysSo) {
  options.OutFields = true;
  emc = {PressurePhase("Ph1"), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  // A tolerance this wide makes every telegram valid, so every one adds a group.
  emc[0].FieldTolerance[1] = 1e9;
  Start();
  ASSERT_TRUE(RunTo(21));
  // Each group is "@;P=" plus 1000 characters plus ";", 1005 in all, so 120 of them pass
  // kMaxFieldRecord.
  const std::string big = "1." + std::string(998, '0');
  for (int i = 0; i < 120; ++i) cycle.CountEMCFrame(1, Pressure(big));
  EXPECT_LE(cycle.OutFieldsText.size(), kMaxFieldRecord);
  // Filled to within one group of the limit: the group that would pass it and all later ones are
  // dropped.
  EXPECT_GT(cycle.OutFieldsText.size(), kMaxFieldRecord - 1010);
  ASSERT_EQ(host.LogLines.size(), 1u);
  EXPECT_NE(host.LogLines[0].find("Field record full"), std::string::npos);
  host.Sent.clear();
  ASSERT_TRUE(RunTo(lf::kEMCWaitTrig));
  const std::string length = host.Sent.substr(2, 5);
  // The 8 characters "#;NNNNN;" come before the groups, so the stated length is the index of
  // "\r\n" minus 8, as in 24 - 8 = 16 for two groups of 8.
  EXPECT_EQ(std::stoul(length), host.Sent.find("\r\n") - 8);
}

TEST_F(EMCCycleTest, CalibrationLearnsTheReferenceOfTheLastValidTelegram) {
  options.Calibration = true;
  emc = {PressurePhase("Ph1"), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  Start();
  // State 11 is the calibration's counting in the first phase.
  ASSERT_TRUE(RunTo(11));
  cycle.CountEMCFrame(1, Pressure("3.1"));
  cycle.CountEMCFrame(1, Pressure("3.2"));
  cycle.CountEMCFrame(1, Pressure("7.0", "FFFF"));  // rejected by its ID: the reference stays
  EXPECT_DOUBLE_EQ(emc[0].FieldExpected[1], 3.2);
  // Each learnt value is written as "value->field" followed by two spaces.
  EXPECT_EQ(emc[0].NewValuesText, "3.2->P  ");
  ASSERT_TRUE(RunTo(lf::kEMCWaitTrig));
  // Without Com no configuration file is sent, yet the end of calibration still sends INIT:OK.
  EXPECT_EQ(host.Sent, "INIT:OK\r");
  EXPECT_NE(std::find(host.Lines.begin(), host.Lines.end(), "  New values : 3.2->P  "),
            host.Lines.end());
  EXPECT_NE(std::find(host.Rows.begin(), host.Rows.end(),
                      "EMC: Cycle=\"Calibration\" Phase=\"Ph1\" NewValues=\"3.2->P  \""),
            host.Rows.end());
  EXPECT_EQ(host.Lines.back(), " ");
  EXPECT_EQ(host.Lines[host.Lines.size() - 2], "CALIBRATION END");
  // Measured against what calibration learnt.
  ASSERT_TRUE(RunTo(21));
  // CheckEMCFrame returns true for an invalid telegram: 3.25 lies within 3.2 +/- 0.1, while 2.5,
  // the reference before calibration, now fails.
  EXPECT_FALSE(cycle.CheckEMCFrame(Pressure("3.25")));
  EXPECT_TRUE(cycle.CheckEMCFrame(Pressure("2.5")));
}

TEST_F(EMCCycleTest, ACodeLeftByAnEarlierRunInADisabledPhaseDoesNotRepeatTheCalibration) {
  options.Calibration = true;
  emc = {Phase("Ph1", 1), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  emc[3].Enabled = false;
  // A result code left by an earlier run in a disabled phase; reaching the trigger wait within the
  // tick limit shows that the calibration does not start again.
  emc[3].ResultCode = 12;
  Start();
  EXPECT_TRUE(RunTo(lf::kEMCWaitTrig));
}

TEST_F(EMCCycleTest, ARecalibrationIsFramedByRFOffAndRFOnAndRestartsTheCycle) {
  options.Com = true;
  emc = {Phase("Ph1", 1), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  Start();
  host.ControllerLines = {"INIT", "TRIG_A"};
  ASSERT_TRUE(RunTo(23));
  // Asked for during the second phase; the cycle goes through the recalibration states and then
  // back to the start of the measures.
  cycle.RecalibrateClick();
  ASSERT_TRUE(RunTo(lf::kEMCRecalibrationStart));
  ASSERT_TRUE(RunTo(lf::kEMCMeasureStart));
  EXPECT_TRUE(cycle.RecalibratedInCycle);
  ASSERT_TRUE(RunTo(lf::kEMCWaitTrig));
  // RFOFF and RFON frame the recalibration, and code 2 marks a cycle that was recalibrated and
  // passed.
  EXPECT_NE(host.Sent.find("RFOFF\rRFON\rTRIG:2 OK \r"), std::string::npos) << host.Sent;
  EXPECT_EQ(cycle.CycleNumber, 2);
}

TEST_F(EMCCycleTest, AControllerThatDoesNotAnswerARecalibrationRequestEndsTheRun) {
  emc = {Phase("Ph1", 1), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  for (int failing : {0, 1}) {
    SCOPED_TRACE(failing);
    host.Stopped = false;
    // Each pass makes exactly one of the two requests fail.
    host.RFOffFails = failing == 0;
    host.RFOnFails = failing == 1;
    Start();
    ASSERT_TRUE(RunTo(21));
    cycle.RecalibrateClick();
    RunTo(-1);
    EXPECT_TRUE(host.Stopped);
    EXPECT_EQ(host.Messages.back(), failing == 0
                                        ? "Error :\nno response from controller for RFOFF request"
                                        : "Error :\nno response from controller for RFON request");
    EXPECT_EQ(host.Lines.back(), "RECALIBRATION ERROR");
    EXPECT_EQ(host.Rows.back(), "EMC: Action=\"RECALIBRATION ERROR\" ");
  }
}

TEST_F(EMCCycleTest, ADueRecalibrationRunsAfterTheSummaryAndTheNextCycleNeedsNoTrigger) {
  options.Com = true;
  options.Recalibration = true;
  options.RecalibrationS = 1;
  // With a one-second recalibration period and no silence, the recalibration falls due while the
  // first phase is still running.
  emc = {Phase("Ph1", 1, 1, 0), Phase("Ph2", 1, 1, 0), Phase("Ph3", 1, 1, 0),
         Phase("Ph4", 1, 1, 0)};
  Start();
  host.ControllerLines = {"INIT", "TRIG_A"};
  ASSERT_TRUE(RunTo(21));
  // Due long before the end of the cycle, but taken only after its summary.
  ASSERT_TRUE(RunTo(lf::kEMCSummary));
  EXPECT_TRUE(cycle.RecalibrationDue);
  EXPECT_EQ(host.NextRecalibration, "0 sec");
  // Set before the next tick to show that the recalibration keeps the cycle's error fields.
  cycle.ErrorFields = "[P]";
  Tick();
  // A single tick after the summary already starts the recalibration and moves the cycle number
  // on.
  EXPECT_EQ(state, lf::kEMCRecalibrationBegin);
  EXPECT_EQ(cycle.CycleNumber, 2);
  ASSERT_TRUE(RunTo(lf::kEMCMeasureStart));
  // The kept trigger line lets cycle 2 start without a new trigger, and no second "Cycle" header
  // is written.
  EXPECT_EQ(cycle.TrigLine, "TRIG_A");
  EXPECT_EQ(cycle.ErrorFields, "[P]");
  EXPECT_EQ(std::count(host.Lines.begin(), host.Lines.end(), "Cycle 1 : TRIG_A"), 1);
  EXPECT_EQ(std::count_if(host.Lines.begin(), host.Lines.end(),
                          [](const std::string& l) { return l.rfind("Cycle ", 0) == 0; }),
            1);
}

TEST_F(EMCCycleTest, APauseStopsThePhaseSendsByHandAndRestartsTheCycleAtItsFirstPhase) {
  emc = {Phase("Ph1", 1), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  Start();
  ASSERT_TRUE(RunTo(23));
  // Two ticks bring the cycle into the pause state.
  cycle.PauseClick();
  Tick();
  Tick();
  EXPECT_EQ(state, lf::kEMCPause);
  // A send request during the pause emits the pause frame and stops it again, as the last recorded
  // events show.
  cycle.SendRequest = true;
  Tick();
  // Restarting goes back to the first phase of the same cycle number.
  cycle.RestartClick();
  Tick();
  EXPECT_EQ(state, lf::kEMCMeasureStart);
  EXPECT_EQ(cycle.CycleNumber, 1);
  const std::vector<std::string> tail(host.Events.end() - 5, host.Events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"pause shown", "stop", "pause frame", "stop",
                                            "pause hidden"}));
  EXPECT_EQ(host.Lines.back(), "  PAUSE EXIT");
  EXPECT_EQ(host.Rows.back(), "EMC: Action=\"PAUSE EXIT\" ");
}

TEST_F(EMCCycleTest, RequestsMadeWhileWaitingForATriggerAreDropped) {
  options.Com = true;
  emc = {Phase("Ph1", 1), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  Start();
  host.ControllerLines = {"INIT"};
  ASSERT_TRUE(RunTo(lf::kEMCWaitTrig));
  // Both requests made during the trigger wait are cleared before the next cycle runs.
  cycle.PauseClick();
  cycle.RecalibrateClick();
  Tick();
  host.ControllerLines = {"TRIG_B"};
  ASSERT_TRUE(RunTo(23));
  EXPECT_FALSE(cycle.PauseRequest);
  EXPECT_FALSE(cycle.RecalibrationRequest);
}

TEST_F(EMCCycleTest, AStopLineEndsTheRunAndAnUnknownStateStopsIt) {
  options.Com = true;
  Start();
  // STOP_NOW, read while waiting for the trigger, stops the run; the 20-tick limit only bounds the
  // loop.
  host.ControllerLines = {"INIT", "STOP_NOW"};
  RunTo(-1, 20);
  EXPECT_TRUE(host.Stopped);
  EXPECT_EQ(state, lf::kEMCWaitTrig);
  host.Stopped = false;
  // No state has the number 29, so the tick stops the run and reports it by number.
  state = 29;
  cycle.EMCTick();
  EXPECT_TRUE(host.Stopped);
  EXPECT_EQ(host.Messages.back(), "ERROR iStateLF29");
}

TEST_F(EMCCycleTest, TSTLFAnswersWithItsCountsWhateverTheyAre) {
  options.Com = true;
  options.OutFields = true;
  tstlfMode = true;
  TTSTLFPhase& p = tstlf[0];
  p.LFFrameIndex = -1;
  p.DurationS = 1;
  p.RFFrameName = "TPMS";
  p.FieldCount = 2;
  p.FieldMode[1] = 3;
  p.FieldExpected[1] = 2.5;
  p.FieldTolerance[1] = 0.1;
  p.FieldSent[1] = true;
  Start(true);
  host.ControllerLines = {"INIT", "TRIG_T"};
  ASSERT_TRUE(RunTo(lf::kTSTLFMeasureTick));
  // "9" lies outside 2.5 +/- 0.1, so 3 of the 4 telegrams are valid; three groups of 8 make the
  // record length 24.
  for (const char* v : {"2.5", "2.6", "9", "2.4"}) cycle.CountTSTLFFrame(1, Pressure(v));
  EXPECT_EQ(host.Lines.back(), "  Received (Valid/Total): 3 / 4");
  ASSERT_TRUE(RunTo(lf::kTSTLFWaitTrig));
  // The TSTLF answer always has code 0 and carries the counts instead of a verdict.
  EXPECT_EQ(host.Sent,
            "[CFG]\rINIT:OK\r#;00024;@;P=2.5;@;P=2.6;@;P=2.4;\r\nTRIG:0  (3 valid frame(s) on 4 "
            "received)\r");
  EXPECT_EQ(host.Lines,
            (std::vector<std::string>{"Cycle 1 : TRIG_T", "  Received (Valid/Total): 3 / 4",
                                      "  Result: 3 valid frame(s) on 4 received", " "}));
  EXPECT_EQ(host.Rows.back(),
            "TSTLF: Cycle=\"1\" Result=\"TRIG:0  (3 valid frame(s) on 4 received)\" ");
}

// ---- The checks, one telegram at a time ----

struct CheckCase {
  const char* name;
  int mode;
  const char* values;
  double expected, tolerance;
  std::vector<std::pair<std::string, std::string>> fields;
  bool invalid;
  const char* errorFields;
};

TEST_F(EMCCycleTest, TelegramChecks) {
  // The tolerance bounds are inclusive, so 2.0 and 3.0 pass; a comma decimal, an empty text and an
  // incomplete "[3 bits]" value fail; list items are trimmed but compared case-sensitively; an
  // unknown mode passes anything.
  const CheckCase cases[] = {
      {"tolerance, low edge", 3, "", 2.5, 0.5, {{"P", "2.0"}}, false, ""},
      {"tolerance, high edge", 3, "", 2.5, 0.5, {{"P", "3.0"}}, false, ""},
      {"tolerance, above", 3, "", 2.5, 0.5, {{"P", "3.01"}}, true, "[P]"},
      {"tolerance, empty", 3, "", 2.5, 0.5, {{"P", ""}}, true, "[P]"},
      {"tolerance, incomplete", 3, "", 2.5, 0.5, {{"P", "[3 bits]"}}, true, "[P]"},
      {"tolerance, not a number", 3, "", 2.5, 0.5, {{"P", "2,5"}}, true, "[P]"},
      {"list, trimmed items", 2, "12AB , 34CD", 0, 0, {{"ID", "34CD"}}, false, ""},
      {"list, case-sensitive", 2, "12AB", 0, 0, {{"ID", "12ab"}}, true, "[ID]"},
      {"unknown mode", 7, "", 0, 0, {{"ID", "x"}}, false, ""},
      {"list, star takes the ID filter", 2, "*", 0, 0, {{"ID", "5678"}}, false, ""},
  };
  // The star in a list is replaced by this ID filter, which is why 5678 passes the star case.
  options.IdText = "1234, 5678";
  emc[0] = Phase("Ph1", 3);
  Start();
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TEMCPhase& p = emc[0];
    p.FieldCount = 1;
    p.FieldMode[0] = c.mode;
    p.FieldValues[0] = c.values;
    p.FieldExpected[0] = c.expected;
    p.FieldTolerance[0] = c.tolerance;
    // CheckEMCFrame appends to ErrorFields, so each case starts it empty.
    cycle.ErrorFields.clear();
    EXPECT_EQ(cycle.CheckEMCFrame(Telegram("TPMS", c.fields)), c.invalid);
    EXPECT_EQ(cycle.ErrorFields, c.errorFields);
  }
  EXPECT_EQ(emc[0].FieldValues[0], "1234, 5678");  // the star stays replaced
}

TEST_F(EMCCycleTest, TheChecksumPseudoFieldIsNamedAndComparedAsOneOrZero) {
  emc[0] = Phase("Ph1", 3);
  TEMCPhase& p = emc[0];
  p.FieldCount = 2;
  // Field 1 lies past the telegram's single field; with the checksum enabled it is the CKSGood
  // pseudo-field, compared against "1".
  p.FieldMode[1] = 2;
  p.FieldValues[1] = "1";
  p.FieldSent[1] = true;
  Start();
  TRXREC bad = Telegram("TPMS", {{"ID", "1"}}, true, false);
  // A stale name at that index is not used: the error is named CKSGood anyway.
  bad.FieldName[1] = "stale";
  EXPECT_TRUE(cycle.CheckEMCFrame(bad));
  EXPECT_EQ(cycle.ErrorFields, "[CKSGood]");
  EXPECT_FALSE(cycle.CheckEMCFrame(Telegram("TPMS", {{"ID", "1"}}, true, true)));
  EXPECT_EQ(cycle.OutFieldsText, "@;CKSGood=1;");
}

TEST_F(EMCCycleTest, ExpectationsBeyondTheTelegramsFieldsAreNotChecked) {
  emc[0] = Phase("Ph1", 3);
  TEMCPhase& p = emc[0];
  p.FieldCount = 4;
  // The telegram has only two fields, so this fourth expectation is skipped and the telegram
  // passes.
  p.FieldMode[3] = 3;  // no such field in the telegram
  Start();
  EXPECT_FALSE(cycle.CheckEMCFrame(Telegram("TPMS", {{"ID", "1"}, {"P", "2"}})));
  // A full description with its checksum: only the 50 expectations there is room for.
  TRXREC full;
  full.DescriptionName = "TPMS";
  full.FieldCount = kMaxFields;
  full.CksEnabled = true;
  p.FieldMode[3] = 0;
  p.FieldCount = 60;
  EXPECT_FALSE(cycle.CheckEMCFrame(full));
}

TEST_F(EMCCycleTest, ARejectedCalibrationTelegramRestoresOnlyTheReferencesItSaved) {
  options.Calibration = true;
  emc[0] = PressurePhase("Ph1");
  emc[0].FieldCount = 3;
  emc[0].FieldMode[2] = 3;
  emc[0].FieldExpected[2] = 7.0;
  // The rejected telegram below leaves this field at 7.0, rather than putting back the -1 saved
  // here.
  emc[0].FieldPrevExpected[2] = -1.0;  // left by an earlier calibration
  Start();
  ASSERT_TRUE(RunTo(11));
  EXPECT_TRUE(cycle.CheckEMCFrame(Pressure("3.0", "FFFF")));
  EXPECT_DOUBLE_EQ(emc[0].FieldExpected[1], 2.5);
  EXPECT_DOUBLE_EQ(emc[0].FieldExpected[2], 7.0);
}

// ---- Phases ----

TEST_F(EMCCycleTest, PhaseResults) {
  struct Case {
    const char* name;
    int rfMode;
    int nbFrames;
    std::vector<const char*> telegrams;  // descriptions
    int code;
    std::vector<std::string> lines;
  };
  // Codes: 11 is an absence error, 12 a presence error, 2 a presence pass, and 0 with no lines
  // when the phase has no RF choice.
  const Case cases[] = {
      {"absence, one telegram",
       2,
       0,
       {"Other"},
       11,
       {"Measures Ph1 @ 16/12/2026 04:00:00 [no frame to receive]", "  Received: 1",
        "  Result: Error (1 frame(s) received for 0 expected)", " "}},
      {"presence, 2 valid on 5 for 3",
       3,
       3,
       {"TPMS", "Other", "TPMS", "Other", "Other"},
       12,
       {"Measures Ph1 @ 16/12/2026 04:00:00 [>=3 frames to receive]",
        "  Received (Valid/Total): 2 / 3",
        "  Result: Error (2 valid frame(s) on 5 received for >=3 expected)", " "}},
      {"presence, one frame",
       3,
       1,
       {"TPMS"},
       2,
       {"Measures Ph1 @ 16/12/2026 04:00:00 [>=1 frame to receive]",
        "  Received (Valid/Total): 1 / 1",
        "  Result: OK (1 valid frame(s) on 1 received for >=1 expected)", " "}},
      {"no RF choice", 0, 0, {"TPMS"}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host.Lines.clear();
    emc = {Phase("Ph1", c.rfMode), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
    emc[0].NbFrames = c.nbFrames;
    Start();
    ASSERT_TRUE(RunTo(21));
    // Telegrams without fields pass the checks, so every TPMS counts as valid and every other
    // description only in the total.
    for (const char* d : c.telegrams) cycle.CountEMCFrame(1, Telegram(d, {}));
    ASSERT_TRUE(RunTo(22));
    EXPECT_EQ(emc[0].ResultCode, c.code);
    // The first recorded line comes before the phase's block and is left out of the comparison.
    ASSERT_EQ(host.Lines.size(), 1 + c.lines.size());
    const std::vector<std::string> lines(
        host.Lines.begin() + 1, host.Lines.begin() + 1 + static_cast<long>(c.lines.size()));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(EMCCycleTest, APhaseEmitsForItsDurationAndCountsThroughItsSilence) {
  options.PhaseOutput = true;
  emc = {Phase("Ph1", 2, 2, 15), Phase("Ph2", 1), Phase("Ph3", 1), Phase("Ph4", 1)};
  Start();
  ASSERT_TRUE(RunTo(21));
  host.Events.clear();
  const std::int64_t start = cycle.PhaseStart;
  ASSERT_TRUE(RunTo(22));
  // With PhaseOutput the end of the phase stops the emission and sets the output pin to 0 twice.
  EXPECT_EQ(host.Events, (std::vector<std::string>{"stop", "pin 0", "pin 0"}));
  // 2 s of emission and 1.5 s of silence make 3500 ms, reached within one 50 ms tick.
  EXPECT_GE(host.Now - start, 3500);
  EXPECT_LT(host.Now - start, 3600);
  // Counting ends with the phase.
  cycle.CountEMCFrame(1, Telegram("Other", {}));
  EXPECT_EQ(emc[0].ReceivedTotal, 0);
}

TEST_F(EMCCycleTest, NothingIsCountedBeforeTheFirstPhaseStarts) {
  emc[0] = Phase("Ph1", 2);
  // Start resets this flag, so a telegram arriving before the first phase is not counted.
  emc[0].PhaseEnded = false;  // as an earlier run left it
  Start();
  cycle.CountEMCFrame(1, Telegram("Other", {}));
  EXPECT_EQ(emc[0].ReceivedTotal, 0);
}

}  // namespace
