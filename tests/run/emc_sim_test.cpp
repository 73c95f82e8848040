// EMC and TSTLF runs against the box simulator: telegrams of the Rx stream counted and checked in
// timed phases, the Results list and its file, the summary.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "common/box_fixture.h"
#include "common/log_lines.h"
#include "controller.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "run/core/emc_cycle.h"
#include "run/core/run_modes.h"
#include "run/emc_sim_fixture.h"
#include "run/tfrm_run.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

TEST_F(EMCSimTest, ACalibratedCycleChecksTheStreamedTelegramsAndSavesItsResults) {
  Configure(false);
  frmRunConf->chkCalibration->setChecked(true);
  // Phases 0, 1 and 2 take the X, N and Y radio, since rfMode picks index rfMode - 1, and phase 3
  // is unchecked. With calibration on, the run passes states 11, 13 and 15 before the measure's
  // 21, 23 and 25.
  SetPhase(0, "Quiet", 1);
  SetPhase(1, "Nothing", 2);
  SetPhase(2, "Wake", 3, 2);
  SetPhase(3, "Unused", 1, 1, false);
  // StartRun returns 0 when the run starts. On any other value, the last log line, if there is
  // one, becomes the failure's message.
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());

  // Calibration: phase 3 learns P = 1.5 from the last valid telegram.
  ASSERT_TRUE(PumpToState(11));
  // EndPhase moves the manual clock 1000 ms for the emission and then 500 ms for the silence, so
  // no phase waits in real time.
  EndPhase();
  ASSERT_TRUE(PumpToState(13));
  EndPhase();
  ASSERT_TRUE(PumpToState(15));
  // Two telegrams of 15 tenths (P = 1.5 bar) meet the phase's two expected frames, and the
  // calibration keeps the value of the last valid one.
  SendPressures({15, 15});
  EndPhase();
  // The third phase's expected P moves from SetPhase's 1.0 to the 1.5 received, and NewValuesText
  // records the change as value->field.
  EXPECT_DOUBLE_EQ(frmRun->Session().Settings.RunConf.EMCPhases[2].FieldExpected[0], 1.5);
  EXPECT_EQ(frmRun->Session().Settings.RunConf.EMCPhases[2].NewValuesText, "1.5->P  ");

  // The measure: 1.5 and 1.6 are within 0.1 of what calibration learnt; a telegram during the
  // Absence phase fails it.
  ASSERT_TRUE(PumpToState(21));
  EndPhase();
  ASSERT_TRUE(PumpToState(23));
  // One 3.0 bar telegram in the N phase, which expects no frame, is that phase's error in this
  // cycle.
  SendPressures({30});
  EndPhase();
  ASSERT_TRUE(PumpToState(25));
  // 1.5 and 1.6 are compared with the learnt 1.5 at a tolerance of 0.1, and both pass, so 1.6,
  // exactly 0.1 away, counts as within.
  SendPressures({15, 16});
  EndPhase();
  // Without RS232 control the next cycle follows at once, and waits in its first phase.
  ASSERT_TRUE(PumpUntil([this] {
    // Cycle number 2 with the state back at 21 shows that cycle 1 was judged and that the next
    // cycle began without a trigger.
    return frmRun->Session().Cycle->CycleNumber == 2 && frmRun->Session().iStateLF == 21;
  }));
  frmRun->StopRun();

  // The list is read after the stop, so it ends with what the second cycle wrote before it was cut
  // short.
  const std::vector<std::string> lines = Results();
  const auto at = std::find(lines.begin(), lines.end(), "CALIBRATION END");
  ASSERT_NE(at, lines.end());
  // at + 2 skips CALIBRATION END and the line after it, and the 14 lines left are the first
  // measured cycle with its summary.
  const std::vector<std::string> measure(at + 2, lines.end() - 2);  // the next cycle's lines
  ASSERT_EQ(measure.size(), 14u);
  EXPECT_EQ(measure[0], "Cycle 1 : ");
  EXPECT_EQ(measure[1].rfind("Measures Quiet @ ", 0), 0u);
  EXPECT_EQ(measure[3].substr(measure[3].size() - 22), " [no frame to receive]");
  // measure[4] and measure[5] are the count and the verdict of the N phase that got the 3.0 bar
  // telegram.
  EXPECT_EQ(measure[4], "  Received: 1");
  EXPECT_EQ(measure[5], "  Result: Error (1 frame(s) received for 0 expected)");
  EXPECT_EQ(measure[8], "  Received (Valid/Total): 2 / 2");
  EXPECT_EQ(measure[9], "  Result: OK (2 valid frame(s) on 2 received for >=2 expected)");
  // The summary names only the phase that failed, with the same reason as that phase's Result
  // line.
  EXPECT_EQ(measure[11], "CYCLE 1 SUMMARY: ERROR Nothing: (1 frame(s) received for 0 expected) ");
  // EMCPhases is indexed from 0, so index 1 is the second phase, whose counter shows on
  // lblErreurPh2.
  EXPECT_EQ(frmRun->Session().Settings.RunConf.EMCPhases[1].ErrorCount, 1);
  EXPECT_EQ(FromQ(frmRun->lblErreurPh2->text()), "1");

  // The results file holds the list as it was at the stop, the next cycle's start included.
  const std::string file = FileText(frmRun->Session().ResultsBase + "_Results.txt");
  std::string expected;
  // Each list line is written with a CRLF ending, so the file must equal the list joined this way.
  for (const std::string& l : lines) expected += l + "\r\n";
  EXPECT_EQ(file, expected);
  // The cycle's event rows went through the row writer.
  const std::string full = FileText(frmRun->Session().ResultsBase + "_Full#000001.xml");
  EXPECT_NE(full.find("Channel=\"Plugin\" Desc=\"EMC\" Action=\"CALIBRATION END\" "),
            std::string::npos);
  // The cycle's row carries the list's summary text after the TRIG:1 prefix.
  EXPECT_NE(full.find("Desc=\"EMC\" Cycle=\"1\" Result=\"TRIG:1 ERROR Nothing: (1 frame(s) "
                      "received for 0 expected) \" "),
            std::string::npos);
}

TEST_F(EMCSimTest, APhaseEmitsItsLFFrameContinuouslyUntilItsDurationEnds) {
  Configure(false);
  // The LF frame description is built field by field with SetItemField, starting from an empty
  // item.
  std::string wake;
  wake = SetItemField(wake, "Name", "Wake");
  wake = SetItemField(wake, "Freq", "125.0");
  wake = SetItemField(wake, "Content", "A5h");
  wake = SetItemField(wake, "Baudrate", "3906");
  wake = SetItemField(wake, "Coding", "0");
  wake = SetItemField(wake, "Data", "1");
  toolkit::SetListItems(frmLFConf->lstFrames, {wake});
  // With calibration off, the run starts straight in the measure, so the first phase is state 21.
  frmRunConf->chkCalibration->setChecked(false);
  SetPhase(0, "Wake", 1);
  for (int i = 1; i < 4; ++i) SetPhase(i, "Off", 1, 1, false);
  frmRunConf->cboLFPhase1->setCurrentText(QStringLiteral("Wake"));
  // The first phase, the only one enabled, emits Wake with an interframe of 12 instead of
  // SetPhase's 10.
  frmRunConf->txtInterframePhase1->setText(QStringLiteral("12"));
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  ASSERT_TRUE(PumpToState(21));
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  const boxsim::LfEmission sent = box_->Tx().Emissions().back();
  EXPECT_FALSE(sent.carrier);
  EXPECT_EQ(sent.count, 0);  // until stopped
  EXPECT_EQ(sent.interframe, 12);
  EXPECT_EQ(FromQ(frmRun->cboManualFrames->currentText()), "Wake");
  // Clearing the transmitter's bytes once the emission is under way leaves, after EndPhase, only
  // the bytes sent from the stop onward.
  ASSERT_TRUE(PumpUntil([this] { return box_->Tx().Emitting(); }));
  box_->Tx().ClearReceived();
  EndPhase();
  ASSERT_TRUE(PumpUntil([this] { return !box_->Tx().Emitting(); }));
  std::vector<std::uint8_t> tx;
  for (const auto& b : box_->Tx().Received()) tx.push_back(b.value);
  // The stop (after an RTS pulse), then the output pin's register commands.
  ASSERT_GE(tx.size(), 2u);
  // Only the first two bytes are compared; the bytes after them are not checked.
  EXPECT_EQ(std::vector<std::uint8_t>(tx.begin(), tx.begin() + 2),
            (std::vector<std::uint8_t>{0x07, 0x00}));
}

TEST_F(EMCSimTest, TSTLFCountsTheValidTelegramsOfItsMeasure) {
  Configure(true);
  // The single TSTLF measure expects P = 1.5 with a tolerance of 0.1.
  SetTSTLFMeasure("P;Tol.;1.5;0.1;Y");
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  // With no test controller the run reaches the measure's tick state without a trigger.
  ASSERT_TRUE(PumpToState(lf::kTSTLFMeasureTick));
  // 1.5, 1.6 and 1.5 lie within 0.1 of 1.5 and 3.0 does not, which gives 3 valid frames on 4
  // received.
  SendPressures({15, 16, 30, 15});
  EndPhase();
  ASSERT_TRUE(PumpUntil([this] {
    return frmRun->Session().Cycle->CycleNumber == 2 &&
           frmRun->Session().iStateLF == lf::kTSTLFMeasureTick;
  }));
  // The summary line keeps a trailing CR, and its count matches the four telegrams above.
  EXPECT_EQ(frmRun->Session().Cycle->SummaryLine, "TRIG:0  (3 valid frame(s) on 4 received)\r");
  EXPECT_EQ(FromQ(frmRun->lblTSTLFCycle->text()), "2");
  frmRun->StopRun();
  // The stop writes the lines of the cycle it cut short too.
  EXPECT_EQ(FileText(frmRun->Session().ResultsBase + "_Results.txt"),
            "Cycle 1 : \r\n  Received (Valid/Total): 3 / 4\r\n  Result: 3 valid frame(s) on 4 "
            "received\r\n \r\nCycle 2 : \r\n  Received: 0\r\n");
}

TEST_F(EMCSimTest, ARecalibrationPeriodThatIsNotANumberStopsTheStart) {
  Configure(false);
  SetPhase(0, "Quiet", 1);
  frmRunConf->chkRecalibration->setChecked(true);
  // "4h" is not a whole number of seconds, so StartRun returns 1 and the run stays stopped.
  frmRunConf->txtRecalibration->setText(QStringLiteral("4h"));
  EXPECT_EQ(frmRun->StartRun(), 1);
  EXPECT_FALSE(frmRun->Session().Running);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back(),
            "Run not started: the recalibration period '4h' is not a whole number of seconds");
  frmRunConf->txtRecalibration->setText(QStringLiteral("2400"));
  // With the period corrected, the next value checked is the run window's pause interframe, here a
  // word.
  frmRun->cboEMCInterFrame->setCurrentText(QStringLiteral("ten"));
  EXPECT_EQ(frmRun->StartRun(), 1);
  EXPECT_EQ(LogLines().back(),
            "Run not started: the pause interframe 'ten' is not a whole number of ms");
  frmRun->cboEMCInterFrame->setCurrentText(QStringLiteral("10"));
  // Once both values are whole numbers, the same configuration starts.
  EXPECT_EQ(frmRun->StartRun(), 0) << LogLines().back();
}

TEST_F(EMCSimTest, ARefusedPreparationIsShownAndLeavesNoResultsFolder) {
  Configure(false);
  namespace fs = std::filesystem;
  // Counts the directories directly under the home folder, because a started run adds one for its
  // results.
  auto folders = [this] {
    int n = 0;
    for (const auto& e : fs::directory_iterator(home_)) n += e.is_directory() ? 1 : 0;
    return n;
  };
  std::string tooMany;
  // 52 field expectations joined by the \x86 byte, more than the preparation accepts.
  for (int i = 0; i < 52; ++i) tooMany += std::string(i ? "\x86" : "") + "P;None;;;";
  const struct {
    const char* duration;
    const char* silence;
    std::string fields;
    const char* log;
  } cases[] = {
      {"1", "0.5", tooMany,
       "Error, EMC phase 1: 52 field expectations, at most 50 fields and the checksum"},
      {"-5", "0.5", "P;None;;;", "Error, EMC phase 1: the duration '-5' is negative"},
      {"1", "-0.5", "P;None;;;", "Error, EMC phase 1: the silence '-0.5' is negative"},
  };
  // Each case must fail in preparation: StartRun returns 1, the log window is the last prompt, the
  // log ends with the case's line, and no results folder remains.
  const int before = folders();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    // Phase 1 is set again for each case, so only that case's fault is present while the other
    // three phases stay disabled.
    SetPhase(0, "Quiet", 2, 1, true, c.fields.c_str());
    for (int i = 1; i < 4; ++i) SetPhase(i, "Off", 1, 1, false);
    frmRunConf->txtDurationPhase1->setText(QString::fromLatin1(c.duration));
    frmRunConf->txtSilentPhase1->setText(QString::fromLatin1(c.silence));
    // Clearing the prompts makes the last record belong to this start.
    prompts_.Clear();
    EXPECT_EQ(frmRun->StartRun(), 1);
    EXPECT_FALSE(frmRun->Session().Running);
    ASSERT_FALSE(prompts_.records.empty());
    EXPECT_EQ(prompts_.records.back().text, "frmLog");
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back(), c.log);
    EXPECT_EQ(folders(), before);
  }
  // A period that is not a number is refused after the preparation: shown too.
  SetPhase(0, "Quiet", 2);
  frmRunConf->chkRecalibration->setChecked(true);
  frmRunConf->txtRecalibration->setText(QStringLiteral("4h"));
  prompts_.Clear();
  // This later refusal also shows the log window and leaves no folder, although the phase checks
  // have passed.
  EXPECT_EQ(frmRun->StartRun(), 1);
  ASSERT_FALSE(prompts_.records.empty());
  EXPECT_EQ(prompts_.records.back().text, "frmLog");
  EXPECT_EQ(folders(), before);
  frmRunConf->txtRecalibration->setText(QStringLiteral("2400"));
  ASSERT_EQ(frmRun->StartRun(), 0) << LogLines().back();
  // The accepted start creates exactly one results folder.
  EXPECT_EQ(folders(), before + 1);
}

TEST_F(EMCControllerTest, ATriggeredCycleAnswersItsVerdictAndTheSentFieldValues) {
  UseController(false);
  // The first phase expects two frames near 1.55, so 1.5 and 1.6 both fall within 0.1, while the
  // second phase keeps SetPhase's 1.0.
  SetPhase(0, "Wake", 3, 2, true, "P;Tol.;1.55;0.1;Y");
  SetPhase(1, "Check", 3, 1);
  SetPhase(2, "Off", 1, 1, false);
  SetPhase(3, "Off", 1, 1, false);
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());

  controller_->SendLine("INIT");
  ASSERT_TRUE(WaitInitOk());
  // Every line before the final INIT:OK counts as a configuration line.
  const std::size_t configurationLines = Received().size() - 1;
  EXPECT_GT(configurationLines, 0u);  // the configuration file went first, line by line
  controller_->ClearReceived();

  // This line does not start a cycle, since the first Results line below carries the TRIG line
  // that follows it.
  controller_->SendLine("NOT A TRIGGER");
  controller_->SendLine("TRIG_100_48V/m_vertical_AM");
  ASSERT_TRUE(PumpToState(21));
  SendPressures({15, 16});
  EndPhase();
  ASSERT_TRUE(PumpToState(23));
  SendPressures({30});  // outside 1.0 +/- 0.1
  EndPhase();
  // With chkEMCOutFields on, each cycle answers two lines: the record of sent values, then the
  // verdict.
  ASSERT_TRUE(WaitLines(2));
  // 00016 matches the 16 characters after it, one @; entry per valid frame, so the invalid 3.0 is
  // left out and the verdict names P as the failing field.
  EXPECT_EQ(Received(),
            (std::vector<std::string>{
                "#;00016;@;P=1.5;@;P=1.6;",
                "TRIG:1 ERROR Check: (0 valid frame(s) on 1 received for >=1 expected) , "
                "Field(s):  P"}));
  // 24 is the 8 characters of "#;00016;" plus the 16 that follow.
  EXPECT_EQ(controller_->Received()[0].text.size(), 24u);  // the LF after the record was dropped
  const std::vector<std::string> lines = Results();
  EXPECT_EQ(lines.front(), "Cycle 1 : TRIG_100_48V/m_vertical_AM");
  // The cycle line's 36 characters plus CRLF make the 38 compared.
  EXPECT_EQ(FileText(frmRun->Session().ResultsBase + "_Results.txt").substr(0, 38),
            "Cycle 1 : TRIG_100_48V/m_vertical_AM\r\n");

  // A second cycle that passes.
  controller_->ClearReceived();
  controller_->SendLine("TRIG_2");
  ASSERT_TRUE(PumpToState(21));
  // Two 1.5 values for the first phase and 1.0 for the second all pass, giving three entries (24
  // characters after the header) and an OK verdict.
  SendPressures({15, 15});
  EndPhase();
  ASSERT_TRUE(PumpToState(23));
  SendPressures({10});
  EndPhase();
  ASSERT_TRUE(WaitLines(2));
  EXPECT_EQ(Received(),
            (std::vector<std::string>{"#;00024;@;P=1.5;@;P=1.5;@;P=1.0;", "TRIG:0 OK "}));

  // A STOP line ends the run.
  controller_->SendLine("STOP");
  ASSERT_TRUE(PumpUntil([this] { return !frmRun->Session().Running; }));
  // The STOP also releases the controller port.
  EXPECT_EQ(frmRunConf->Controller.ControllerPort, nullptr);
  // The emulation panel's history shows the last lines the controller sent.
  ASSERT_GT(frmRun->lstControleur->count(), 0);
  EXPECT_EQ(FromQ(frmRun->lstControleur->item(frmRun->lstControleur->count() - 1)->text()), "STOP");
}

TEST_F(EMCControllerTest, ARecalibrationIsFramedByRFOffAndRFOnAndAnUnansweredOneEndsTheRun) {
  UseController(false);
  SetPhase(0, "Wake", 1);
  for (int i = 1; i < 4; ++i) SetPhase(i, "Off", 1, 1, false);
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  controller_->SendLine("INIT");
  controller_->SendLine("TRIG_A");
  ASSERT_TRUE(PumpToState(21));
  controller_->ClearReceived();
  ASSERT_TRUE(frmRun->butRecalibDirect->isEnabled());
  frmRun->butRecalibDirect->click();
  // State 41 is the recalibration phase, and entering it sends RFOFF to the controller.
  ASSERT_TRUE(PumpToState(41));
  EXPECT_EQ(Received(), std::vector<std::string>{"RFOFF"});
  EXPECT_EQ(FromQ(frmRun->lblRFOFF_Status->text()), "OK, RF OFF");
  EndPhase();
  // The measure starts again at its first phase, without a trigger.
  ASSERT_TRUE(PumpToState(21));
  EXPECT_EQ(Received(), (std::vector<std::string>{"RFOFF", "RFON"}));
  // The flag records that a recalibration ran inside the current cycle.
  EXPECT_TRUE(frmRun->Session().Cycle->RecalibratedInCycle);
  const std::vector<std::string> lines = Results();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "RECALIBRATION END"), lines.end());

  // From here the controller leaves RF requests unanswered, so the next RFOFF waits out the 100
  // polls set by UseController.
  controller_->SetAnswerRF(false);
  bool runningAtMessage = true;
  // Records whether the run was still on when the error message appeared.
  prompts_.whileMessageShown = [&](const toolkit::PromptRecord&) {
    runningAtMessage = frmRun->Session().Running;
  };
  frmRun->butRecalibDirect->click();
  ASSERT_TRUE(PumpUntil([this] { return !frmRun->Session().Running; }));
  EXPECT_FALSE(runningAtMessage);  // stopped before its message lets the timers run
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"Error :\nno response from controller for RFOFF request"});
  EXPECT_EQ(Results().back(), "RECALIBRATION ERROR");
  EXPECT_EQ(FromQ(frmRun->lblRFOFF_Status->text()), "ERROR, no response from controller");
}

TEST_F(EMCControllerTest, TSTLFAnswersItsCountsToTheTrigger) {
  UseController(true);
  // Ending the fields with N leaves the values out, so the record's entries are bare @; items.
  SetTSTLFMeasure("P;Tol.;1.5;0.1;N");
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  controller_->SendLine("INIT");
  ASSERT_TRUE(WaitInitOk());
  controller_->ClearReceived();
  controller_->SendLine("TRIG_T");
  ASSERT_TRUE(PumpToState(lf::kTSTLFMeasureTick));
  SendPressures({15, 16, 30, 15});
  EndPhase();
  ASSERT_TRUE(WaitLines(2));
  // 00006 is the length of @;@;@;, one entry for each of the 3 valid frames.
  EXPECT_EQ(Received(), (std::vector<std::string>{"#;00006;@;@;@;",
                                                  "TRIG:0  (3 valid frame(s) on 4 received)"}));
}

// Pumps the program for a while whatever happens: what the message loop would run meanwhile.
void PumpFor(int ms) {
  // Calls processEvents for at most 20 ms at a time until the steady-clock deadline passes,
  // whatever the program does meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool HasLineWith(const std::vector<std::string>& lines, const std::string& part) {
  // True when any line contains part, and false for an empty list.
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

// The box unplugged in the middle of a phase that has had its telegram, at the very moment the
// phase's time runs out: any step taken after the loss would judge the phase.
class BoxLossTest : public EMCControllerTest {
 protected:
  // In both modes the first measure expects P = 1.5 ± 0.1, so the 1.5 telegram sent below is
  // valid.
  void LoseTheBoxInAPhase(bool tstlf) {
    UseController(tstlf);
    if (tstlf) {
      SetTSTLFMeasure("P;Tol.;1.5;0.1;Y");
    } else {
      SetPhase(0, "Wake", 3, 1, true, "P;Tol.;1.5;0.1;Y");
      SetPhase(1, "Check", 1);
      SetPhase(2, "Off", 1, 1, false);
      SetPhase(3, "Off", 1, 1, false);
    }
    ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
    controller_->SendLine("INIT");
    ASSERT_TRUE(WaitInitOk());
    controller_->ClearReceived();
    controller_->SendLine("TRIG_1");
    ASSERT_TRUE(PumpToState(lf::kTSTLFMeasureTick));  // 21: the first phase's ticks in both modes
    SendPressures({15});
    const std::string results = frmRun->Session().ResultsBase + "_Results.txt";

    // While the message is up, the phases' time runs out again and the message loop runs on.
    bool runningAtMessage = true;
    // If the message came while the run was still on, these 10 s on the clock and 3 s of pumping
    // would end the phases and send a verdict, and the expectations below would fail.
    prompts_.whileMessageShown = [&](const toolkit::PromptRecord&) {
      runningAtMessage = frmRun->Session().Running;
      now_ += 10'000;
      PumpFor(3000);
    };
    // The folder path is kept so it can be removed once the controller, which also uses it, is
    // gone.
    const std::string folder = box_->PortFolder();
    box_.reset();  // the simulator is gone: both ports hang up
    // 1500 ms is exactly the 1000 ms emission plus the 500 ms silence, so the first tick after the
    // loss would end the phase.
    now_ += 1500;  // past the phase's emission and silence
    ASSERT_TRUE(PumpUntil([this] { return !frmRun->Session().Running; }));
    // Stopped at the run timers' first look after the loss, long before any silence report:
    // the phase neither ended its emission nor was judged.
    EXPECT_EQ(frmRun->Session().iStateLF, lf::kTSTLFMeasureTick);
    EXPECT_FALSE(frmRun->Session().Cycle->EmissionOver);
    EXPECT_FALSE(tstlf ? frmRun->Session().Settings.RunConf.TSTLFPhases[0].PhaseEnded
                       : frmRun->Session().Settings.RunConf.EMCPhases[0].PhaseEnded);
    // No silence was counted either.
    EXPECT_EQ(frmRun->Session().NoReceptCount, 0);
    ASSERT_EQ(prompts_.MessageTexts().size(), 1u);
    EXPECT_NE(prompts_.MessageTexts()[0].find(" : BROKEN DIALOG !"), std::string::npos);
    EXPECT_FALSE(runningAtMessage);
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back().rfind("The box is lost (", 0), 0u) << LogLines().back();
    // No verdict went out and no phase or cycle passed after the loss.
    EXPECT_TRUE(Received().empty()) << Received().front();
    const std::vector<std::string> lines = Results();
    EXPECT_FALSE(HasLineWith(lines, "Result:"));
    EXPECT_FALSE(HasLineWith(lines, "SUMMARY"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "  Received (Valid/Total): 1 / 1");
    EXPECT_EQ(FileText(results).find("Result"), std::string::npos);
    // The controller is released before its port folder, and rmdir removes the folder only if it
    // is empty.
    controller_.reset();
    rmdir(folder.c_str());
  }
};

TEST_F(BoxLossTest, ABoxLostInAnEMCPhaseStopsTheRunBeforeItsVerdictAndItsMessage) {
  LoseTheBoxInAPhase(false);
}

TEST_F(BoxLossTest, ABoxLostInATSTLFMeasureStopsTheRunBeforeItsVerdictAndItsMessage) {
  LoseTheBoxInAPhase(true);
}

TEST_F(EMCControllerTest, AControllerPortThatFailsStopsTheRunAndIsShown) {
  UseController(false);
  SetPhase(0, "Wake", 1);
  for (int i = 1; i < 4; ++i) SetPhase(i, "Off", 1, 1, false);
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  controller_->SendLine("INIT");
  ASSERT_TRUE(WaitLines(1));
  // The run shows Wait TRIG after INIT, before any trigger, and the port fails in that state.
  ASSERT_TRUE(PumpUntil([this] { return FromQ(frmRun->lblStatus->text()) == "Wait TRIG"; }));
  bool runningAtMessage = true;
  prompts_.whileMessageShown = [&](const toolkit::PromptRecord&) {
    runningAtMessage = frmRun->Session().Running;
  };
  controller_.reset();  // the converter unplugged
  // The run notices the failed port, stops, and only then shows its single message.
  ASSERT_TRUE(PumpUntil([this] { return !frmRun->Session().Running; }));
  ASSERT_EQ(prompts_.MessageTexts().size(), 1u);
  EXPECT_EQ(prompts_.MessageTexts()[0].rfind("Error :\nthe test controller's port failed (", 0),
            0u);
  EXPECT_FALSE(runningAtMessage);
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back().rfind("The test controller's port failed (", 0), 0u);
  EXPECT_EQ(frmRunConf->Controller.ControllerPort, nullptr);
}

TEST_F(EMCControllerTest, ATriggerWaitingWhenADueRecalibrationStartsIsCarriedOutAfterIt) {
  UseController(false);
  SetPhase(0, "Wake", 1);
  for (int i = 1; i < 4; ++i) SetPhase(i, "Off", 1, 1, false);
  // With field output off, the controller receives only verdicts and RF requests.
  frmRunConf->chkEMCOutFields->setChecked(false);
  frmRunConf->chkRecalibration->setChecked(true);
  // A 2 s period makes the recalibration due once the 3000 ms below is added during the first
  // phase.
  frmRunConf->txtRecalibration->setText(QStringLiteral("2"));
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  controller_->SendLine("INIT");
  controller_->SendLine("TRIG_1");
  ASSERT_TRUE(PumpToState(21));
  // The next condition is already in the port when the recalibration falls due.
  controller_->SendLine("TRIG_2");
  // WaitSent ensures TRIG_2 has been sent on the port before the clock moves.
  ASSERT_TRUE(controller_->WaitSent(testwait::kHangLimit));
  controller_->ClearReceived();
  now_ += 3000;
  // This ends cycle 1's only phase, and the due recalibration runs before the waiting trigger.
  EndPhase();
  ASSERT_TRUE(PumpToState(41));
  // This ends the recalibration phase, after which TRIG_2 starts cycle 2.
  EndPhase();
  ASSERT_TRUE(PumpToState(21));
  EndPhase();
  ASSERT_TRUE(WaitLines(4));
  EXPECT_EQ(Received(), (std::vector<std::string>{"TRIG:0 OK ", "RFOFF", "RFON", "TRIG:2 OK "}));
  const std::vector<std::string> lines = Results();
  const auto end = std::find(lines.begin(), lines.end(), "RECALIBRATION END");
  ASSERT_NE(end, lines.end());
  ASSERT_LT(end + 2, lines.end());
  // Cycle 2's header, two lines after RECALIBRATION END, carries TRIG_2, and its summary appears
  // only once.
  EXPECT_EQ(*(end + 2), "Cycle 2 : TRIG_2");
  EXPECT_EQ(frmRun->Session().Cycle->TrigLine, "TRIG_2");
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "CYCLE 2 SUMMARY: OK "), 1);
}

TEST_F(EMCControllerTest, EveryWayOfStoppingClearsTheCycleControlsAndKeepsTheLines) {
  enum class Way { StopLine, StopButton, StopInPause };
  // Only the first pass configures, so later passes restart the same run and send INIT and TRIG_1
  // again to the same controller.
  for (const Way way : {Way::StopLine, Way::StopButton, Way::StopInPause}) {
    SCOPED_TRACE(static_cast<int>(way));
    if (way == Way::StopLine) {
      UseController(false);
      SetPhase(0, "Wake", 2);
      for (int i = 1; i < 4; ++i) SetPhase(i, "Off", 1, 1, false);
      frmRunConf->chkRecalibration->setChecked(true);
    }
    ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
    controller_->SendLine("INIT");
    controller_->SendLine("TRIG_1");
    ASSERT_TRUE(PumpToState(21));
    ASSERT_TRUE(frmRun->butEMCPause->isEnabled());
    switch (way) {
      case Way::StopLine:
        EndPhase();
        // After its only phase the cycle waits in kEMCWaitTrig, where the STOP line arrives.
        ASSERT_TRUE(PumpToState(lf::kEMCWaitTrig));
        controller_->SendLine("STOP");
        ASSERT_TRUE(PumpUntil([this] { return !frmRun->Session().Running; }));
        break;
      case Way::StopButton:
        frmRun->butRun->click();
        break;
      case Way::StopInPause:
        // The stop then comes from the pause state, with its panel visible.
        frmRun->butEMCPause->click();
        ASSERT_TRUE(PumpToState(lf::kEMCPause));
        ASSERT_TRUE(frmRun->panEMCPause->isVisible());
        frmRun->butRun->click();
        break;
    }
    // Whatever the way of stopping, the cycle controls end disabled or hidden and the status
    // labels read -.
    ASSERT_FALSE(frmRun->Session().Running);
    EXPECT_FALSE(frmRun->butEMCPause->isEnabled());
    EXPECT_FALSE(frmRun->butRecalibDirect->isEnabled());
    EXPECT_FALSE(frmRun->panEMCPause->isVisible());
    EXPECT_FALSE(frmRun->butEMCSendStop->isVisible());
    EXPECT_EQ(FromQ(frmRun->lblStatus->text()), "-");
    EXPECT_EQ(FromQ(frmRun->lblEMCNextRecalib->text()), "-");
    // The results file holds the lines of the cycle the stop cut short.
    std::string expected;
    for (const std::string& l : Results()) expected += l + "\r\n";
    EXPECT_EQ(FileText(frmRun->Session().ResultsBase + "_Results.txt"), expected);
    EXPECT_NE(expected.find("Cycle 1 : TRIG_1\r\n"), std::string::npos);
  }
}

TEST_F(EMCControllerTest, TheEmulationPanelIsInFrontAndItsButtonsDriveTheCycle) {
  UseController(false);
  SetPhase(0, "Wake", 1);
  for (int i = 1; i < 4; ++i) SetPhase(i, "Off", 1, 1, false);
  frmRun->panDebug->show();  // as "+EMUL" does
  frmRun->ShowEMCPanel();    // the mode's panel comes forward afterwards
  // What a click at the middle of a control meets.
  auto hit = [this](QWidget* control) {
    const QPoint at = control->mapTo(frmRun, control->rect().center());
    QWidget* w = frmRun->childAt(at);
    return w == control || control->isAncestorOf(w);
  };
  for (QWidget* control : std::initializer_list<QWidget*>{
           frmRun->butEmulInit, frmRun->butEmulTrig, frmRun->butEmulRfOff, frmRun->butEmulRfOn,
           frmRun->butEmulStop, frmRun->lstControleur, frmRun->txtDtlg, frmRun->butDtlg})
    EXPECT_TRUE(hit(control)) << control->objectName().toStdString();
  // Sends a real press and release to the widget at the button's centre after asserting it is the
  // button, so a covered button fails instead of being clicked through.
  auto click = [this](QPushButton* button) {
    const QPoint at = button->mapTo(frmRun, button->rect().center());
    auto* target = qobject_cast<QPushButton*>(frmRun->childAt(at));
    ASSERT_EQ(target, button);
    const QPointF local = QPointF(button->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, local, button->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, button->mapToGlobal(local),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
  };

  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  click(frmRun->butEmulInit);
  // The emulated INIT brings the same INIT:OK onto the controller's port that a real INIT does.
  ASSERT_TRUE(WaitInitOk());
  click(frmRun->butEmulTrig);
  ASSERT_TRUE(PumpToState(21));
  // The emulated trigger line opens cycle 1 and is the last entry of the controller history.
  EXPECT_EQ(Results().front(), "Cycle 1 : TRIG_100_48V/m_vertical_AM");
  ASSERT_GT(frmRun->lstControleur->count(), 0);
  EXPECT_EQ(FromQ(frmRun->lstControleur->item(frmRun->lstControleur->count() - 1)->text()),
            "TRIG_100_48V/m_vertical_AM");
}

}  // namespace
