// EMC runs that take long: a short cycle on the real phase clock without the box, and a bench's
// whole run against the simulated box and controller.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <chrono>
#include <fstream>

#include "common/hang_limit.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "run/core/emc_cycle.h"
#include "run/core/run_modes.h"
#include "run/emc_sim_fixture.h"
#include "run/tfrm_run.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/list_text.h"

namespace {

// Adds nothing to ProgramTest; the test below uses its Home paths and its program start as they
// are.
class EMCRealTimeTest : public ProgramTest {};

TEST_F(EMCRealTimeTest, TwoPhasesOfOneSecondMakeACycle) {
  // An empty Test.cfg and a LastConfiguration.dat holding its path are written before
  // StartProgram, so both are in place when the program comes up.
  std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
  std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
  StartProgram("");
  NoBoards();
  TfrmRunConf* r = frmRunConf;
  // LF EMC with rdbEMCCom off and with no calibration or recalibration, so the cycle is made only
  // of the phases set up below.
  r->rdbLFEMC->setChecked(true);
  r->rdbEMCCom->setChecked(false);
  r->chkCalibration->setChecked(false);
  r->chkRecalibration->setChecked(false);
  QCheckBox* checks[] = {r->chkLFPhase1, r->chkLFPhase2, r->chkLFPhase3, r->chkLFPhase4};
  QLineEdit* captions[] = {r->txtPhase1, r->txtPhase2};
  runconf::TDropDownComboBox* frames[] = {r->cboLFPhase1, r->cboLFPhase2};
  QLineEdit* durations[] = {r->txtDurationPhase1, r->txtDurationPhase2};
  QLineEdit* silences[] = {r->txtSilentPhase1, r->txtSilentPhase2};
  QRadioButton* noTest[] = {r->rdbPhase1_X, r->rdbPhase2_X};
  // Phases 1 and 2 are checked and phases 3 and 4 are cleared, so one cycle is two phases.
  for (int i = 0; i < 4; ++i) checks[i]->setChecked(i < 2);
  for (int i = 0; i < 2; ++i) {
    captions[i]->setText(i == 0 ? QStringLiteral("First") : QStringLiteral("Second"));
    frames[i]->setCurrentText(QStringLiteral("(No emission)"));
    // Each phase emits for 1 s and stays silent for 0.2 s, sends no frame and runs no test, so the
    // cycle should end OK.
    durations[i]->setText(QStringLiteral("1"));
    silences[i]->setText(QStringLiteral("0.2"));
    noTest[i]->setChecked(true);
  }
  // Taken before StartRun, so took spans the start and the whole first cycle.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(frmRun->StartRun(), 0);
  const auto summary = [this] {
    const auto lines = toolkit::ListItems(frmRun->lstEXTDatas);
    return std::find(lines.begin(), lines.end(), "CYCLE 1 SUMMARY: OK ") != lines.end();
  };
  // The Results list only fills while events are processed, so each wait slice pumps the event
  // loop for up to 20 ms.
  testwait::Eventually(summary, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  const auto took = std::chrono::steady_clock::now() - start;
  frmRun->StopRun();
  // Checked again after StopRun, so a wait that gave up fails here before the timing is judged.
  ASSERT_TRUE(summary());
  // Each phase lasts its emission and its silence.
  EXPECT_GE(took, std::chrono::milliseconds(2400));
  // The summary line carries TRIG:0 and ends in a carriage return even with rdbEMCCom off.
  EXPECT_EQ(frmRun->Session().Cycle->SummaryLine, "TRIG:0 OK \r");
}

TEST_F(EMCControllerTest, ABenchRunOfFiftyFiveCyclesAnswersEveryConditionThroughItsRecalibrations) {
  UseController(false);
  frmRunConf->chkEMCOutFields->setChecked(false);
  frmRunConf->chkRecalibration->setChecked(true);
  frmRunConf->txtRecalibration->setText(QStringLiteral("29"));  // due after every 10 cycles
  // Only Wake gets a test string; Quiet expects no frame, so a telegram there turns its cycle into
  // an error.
  SetPhase(0, "Wake", 3, 1, true, "P;Tol.;1.0;0.1;N");
  SetPhase(1, "Quiet", 2);
  SetPhase(2, "Off", 1, 1, false);
  SetPhase(3, "Off", 1, 1, false);
  // If the start is refused, the last log line, when there is one, shows why.
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  controller_->SendLine("INIT");
  ASSERT_TRUE(WaitLines(1));
  // INIT must be answered before any cycle; ClearReceived then empties the record, so Received()
  // is compared with the cycle lines in wire only.
  ASSERT_TRUE(PumpUntil([&] { return Received().back() == "INIT:OK"; }));
  controller_->ClearReceived();

  // One pressure telegram, counted by the phase under way before it returns.
  auto telegram = [this] {
    // p refers into the live settings, so before and the later ReceivedTotal both belong to the
    // phase under way when the telegram is queued.
    const TEMCPhase& p = frmRun->Session().Settings.RunConf.EMCPhases[static_cast<std::size_t>(
        frmRun->Session().Cycle->CurrentPhase)];
    const int before = p.ReceivedTotal;
    box_->Rx().QueueTelegram(1,
                             Manchester("101010101010"
                                        "00001010"),
                             kChipSamples, 300);
    return PumpUntil([&] { return p.ReceivedTotal > before; });
  };
  constexpr int kCycles = 55;
  constexpr int kFaulty = 30;  // a telegram where none may come
  std::vector<std::string> wire;
  controller_->SendLine("TRIG_1");
  for (int n = 1; n <= kCycles; ++n) {
    SCOPED_TRACE(n);
    // Waiting for each state before queueing puts the telegram into the phase that should count
    // it.
    ASSERT_TRUE(PumpToState(21));
    ASSERT_TRUE(telegram());
    EndPhase();
    ASSERT_TRUE(PumpToState(23));
    // Only cycle 30 gets a telegram in its second phase; both the controller line and the summary
    // report it as 1 frame received for 0 expected.
    if (n == kFaulty) {
      ASSERT_TRUE(telegram());
    }
    EndPhase();
    // The cycle after each recalibration reports TRIG:2, which gives cycles 11, 21, 31, 41 and 51;
    // cycle 1 follows no recalibration, so n > 10 keeps it at TRIG:0.
    const bool recalibrated = n > 10 && n % 10 == 1;
    wire.push_back(n == kFaulty ? "TRIG:1 ERROR Quiet: (1 frame(s) received for 0 expected) "
                                : (recalibrated ? "TRIG:2 OK " : "TRIG:0 OK "));
    // Waiting for every line so far makes each verdict reach the controller before the next TRIG
    // is sent.
    ASSERT_TRUE(WaitLines(wire.size()));
    // The bench sends its next condition as soon as it has the verdict.
    if (n < kCycles) controller_->SendLine("TRIG_" + std::to_string(n + 1));
    // After cycles 10, 20, 30, 40 and 50 the recalibration plays its own two phases, and RFOFF and
    // RFON follow that cycle's verdict. These five runs match the five RECALIBRATION END lines
    // checked at the end.
    if (n % 10 == 0) {
      wire.insert(wire.end(), {"RFOFF", "RFON"});
      ASSERT_TRUE(PumpToState(41));
      ASSERT_TRUE(telegram());
      EndPhase();
      ASSERT_TRUE(PumpToState(43));
      EndPhase();
    }
  }
  // No TRIG follows cycle 55, so the run returns to waiting for one.
  ASSERT_TRUE(PumpToState(lf::kEMCWaitTrig));
  EXPECT_EQ(Received(), wire);
  const std::vector<std::string> lines = Results();
  for (int n = 1; n <= kCycles; ++n) {
    SCOPED_TRACE(n);
    const std::string cycle = "Cycle " + std::to_string(n) + " : TRIG_" + std::to_string(n);
    // Each cycle must log exactly one header and one summary; a repeated or missing cycle fails
    // here.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), cycle), 1);
    const auto summary = "CYCLE " + std::to_string(n) + " SUMMARY: ";
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         summary + (n == kFaulty ? "ERROR Quiet: (1 frame(s) received for 0 "
                                                   "expected) "
                                                 : "OK ")),
              1);
  }
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "RECALIBRATION END"), 5);
}

}  // namespace
