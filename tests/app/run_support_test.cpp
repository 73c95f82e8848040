// The main window's run support: the configuration check, the lock and the accessors.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "app/tfrm_log.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "run/core/run_settings.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

std::string LogText() {
  return FromQ(LogWindow()->txtLog->toPlainText());
}

class RunSupportTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
  }
};

// Each case of the LF frames list is set through toolkit::SetListItems; the good frame carries
// every field, while the bad one lacks Content, Baudrate and Coding, which is enough for the LF
// analysis to report it by name.
TEST_F(RunSupportTest, TheFirstFailingCheckStopsTheOthersAndShowsTheLogOnce) {
  const std::string good =
      "Name:Wake\xAC"
      "Freq:125.0\xAC"
      "Content:AAh\xAC"
      "Baudrate:3906\xAC"
      "Coding:0\xAC"
      "Data:1\xAC";
  // An LF fault: nothing after the LF analysis runs.
  toolkit::SetListItems(frmLFConf->lstFrames, {good,
                                               "Name:Bad\xAC"
                                               "Freq:125.0\xAC"
                                               "Data:1\xAC"});
  LogAdd("an old line");
  // The failing check clears the log before writing, so the old line is gone, and only the LF
  // analysis runs: neither later header appears and exactly one prompt, showing frmLog, is
  // recorded.
  EXPECT_FALSE(frmMain->CheckConfigurations());
  EXPECT_EQ(LogText().find("an old line"), std::string::npos);
  EXPECT_NE(LogText().find("Bad"), std::string::npos);
  EXPECT_EQ(LogText().find("Rx descriptions"), std::string::npos);
  EXPECT_EQ(LogText().find("Run configuration"), std::string::npos);
  ASSERT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(prompts_.records[0].text, "frmLog");

  // All valid: the three analyses ran, the log is not shown.
  prompts_.Clear();
  toolkit::SetListItems(frmLFConf->lstFrames, {good});
  // Streaming LogText() into the failure message prints the whole log if an analysis objects to
  // the single good frame.
  EXPECT_TRUE(frmMain->CheckConfigurations()) << LogText();
  EXPECT_NE(LogText().find("----- Rx descriptions analysis -----"), std::string::npos);
  EXPECT_NE(LogText().find("----- Run configuration -----"), std::string::npos);
  EXPECT_TRUE(prompts_.records.empty());

  // A run configuration fault comes after both analyses.
  frmRunConf->txtCSVLines->setText(QStringLiteral("999"));
  // 999 lies below the range 1000 .. 100000 that the error names, so this check fails only after
  // both analyses have passed.
  EXPECT_FALSE(frmMain->CheckConfigurations());
  // The text after the last newline is the final log line, so the range error must be the last
  // thing the check wrote.
  EXPECT_EQ(LogText().substr(LogText().rfind('\n') + 1),
            "Error, with \"Max XML lines\" value [1000 .. 100000]");
  // The rejected value leaves CheckedValues.MaxXmlLines at -1 rather than 999.
  EXPECT_EQ(frmRun->Session().CheckedValues.MaxXmlLines, -1);
}

// Mode 0 is admin and mode 1 is user: locking hides the same buttons in both modes, but unlocking
// brings the LF and RF configuration buttons back only in admin mode.
TEST_F(RunSupportTest, LockAndUnlockFollowTheMode) {
  for (int mode : {0, 1}) {
    mode == 0 ? frmMain->SetAdminMode() : frmMain->SetUserMode();
    frmMain->LockForRun();
    EXPECT_TRUE(frmMain->butLFConf->isHidden());
    EXPECT_TRUE(frmMain->butRunConfig->isHidden());
    EXPECT_FALSE(frmMain->cboMode->isEnabled());
    EXPECT_TRUE(frmMain->tmrLblRun->isActive());
    frmMain->UnlockAfterRun();
    EXPECT_EQ(frmMain->butLFConf->isHidden(), mode == 1);
    EXPECT_EQ(frmMain->butRFConf->isHidden(), mode == 1);
    EXPECT_FALSE(frmMain->butRunConfig->isHidden());
    EXPECT_FALSE(frmMain->butAnalysis->isHidden());
    EXPECT_TRUE(frmMain->cboMode->isEnabled());
    EXPECT_TRUE(frmMain->imgRun->isHidden());
  }
}

TEST_F(RunSupportTest, TheRunTakesTheRunConfigurationWindowsChoices) {
  RunSettings s;
  frmRunConf->rdbIDAll->setChecked(true);
  // An empty returned string means the settings were taken; the rdbIDAll choice gives IdFilter 0.
  EXPECT_EQ(TakeRunSettings(frmMain->Config(), s), "");
  EXPECT_EQ(s.IdFilter, 0);
  frmRunConf->rdbIDManual->setChecked(true);
  // The manual ID text is split at its commas into IdFilterList, and IdFilter becomes 1.
  frmRunConf->txtID->setText(QStringLiteral("AB12,CD34"));
  EXPECT_EQ(TakeRunSettings(frmMain->Config(), s), "");
  EXPECT_EQ(s.IdFilter, 1);
  EXPECT_EQ(s.IdFilterList, (std::vector<std::string>{"AB12", "CD34"}));

  QCheckBox* enable = nullptr;
  QComboBox* type = nullptr;
  QListWidget* frames = nullptr;
  QToolButton* modulation = nullptr;
  // Receiver index 2 maps to the controls numbered 3, such as chk3 and lstFrames3.
  ASSERT_TRUE(frmRunConf->ReceiverControls(2, enable, type, frames, modulation));
  EXPECT_EQ(enable, frmRunConf->chk3);
  EXPECT_EQ(frames, frmRunConf->lstFrames3);
  // Indexes 4 and -1 are rejected, and the out pointers keep whatever they held before the call.
  for (int bad : {4, -1}) {
    QCheckBox* before = enable;
    EXPECT_FALSE(frmRunConf->ReceiverControls(bad, enable, type, frames, modulation));
    EXPECT_EQ(enable, before);
  }

  frmRunConf->cboNFull->setCurrentText(QStringLiteral("500"));
  frmRunConf->cboNDatas->setCurrentText(QStringLiteral("200"));
  // The list sizes are read from the combo texts, and checking chkUncompleted is what sets
  // AlwaysHexa.
  frmRunConf->chkUncompleted->setChecked(true);
  ASSERT_EQ(TakeRunSettings(frmMain->Config(), s), "");
  EXPECT_EQ(s.FullListSize, 500);
  EXPECT_EQ(s.DataListSize, 200);
  EXPECT_TRUE(s.AlwaysHexa);
  // The inner space makes the text no number, and the error comes back as the returned string.
  frmRunConf->cboNDatas->setCurrentText(QStringLiteral("2 00"));
  EXPECT_EQ(TakeRunSettings(frmMain->Config(), s), "Error, the list size '2 00' is not a number");
}

}  // namespace
