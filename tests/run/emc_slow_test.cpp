// A short EMC cycle on the real phase clock, without the box.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <chrono>
#include <fstream>

#include "common/program_fixture.h"
#include "run/emc_cycle.h"
#include "run/tfrm_run.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/list_text.h"

namespace {

class EMCRealTimeTest : public ProgramTest {};

TEST_F(EMCRealTimeTest, TwoPhasesOfOneSecondMakeACycle) {
  std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
  std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
  StartProgram("");
  NoBoards();
  TfrmRunConf* r = frmRunConf;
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
  for (int i = 0; i < 4; ++i) checks[i]->setChecked(i < 2);
  for (int i = 0; i < 2; ++i) {
    captions[i]->setText(i == 0 ? QStringLiteral("First") : QStringLiteral("Second"));
    frames[i]->setCurrentText(QStringLiteral("(No emission)"));
    durations[i]->setText(QStringLiteral("1"));
    silences[i]->setText(QStringLiteral("0.2"));
    noTest[i]->setChecked(true);
  }
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(frmRun->StartRun(), 0);
  const auto summary = [] {
    const auto lines = toolkit::ListItems(frmRun->lstEXTDatas);
    return std::find(lines.begin(), lines.end(), "CYCLE 1 SUMMARY: OK ") != lines.end();
  };
  while (!summary() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  const auto took = std::chrono::steady_clock::now() - start;
  frmRun->StopRun();
  ASSERT_TRUE(summary());
  // Each phase lasts its emission and its silence.
  EXPECT_GE(took, std::chrono::milliseconds(2400));
  EXPECT_EQ(frmRun->Cycle->SummaryLine, "TRIG:0 OK \r");
}

}  // namespace
