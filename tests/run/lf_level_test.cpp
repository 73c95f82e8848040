// The LF level panel of the run window with the Admin and User rule, and the parameter
// substitution of LF frames.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>

#include "app/tfrm_lf_confirm.h"
#include "app/tfrm_lf_stop.h"
#include "common/program_fixture.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "run/tfrm_run.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

class LFLevelTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
    frmRun->Session().LevelMax = 6;
    frmRun->Session().LFLevelIndex = 2;
  }
  void Admin() { frmMain->SetAdminMode(); }
  void User() { frmMain->SetUserMode(); }
  // A drag of the slider released at position.
  void Drag(int position) {
    frmRun->trbPuissanceLF->setSliderDown(true);
    frmRun->trbPuissanceLF->setValue(position);
    frmRun->trbPuissanceLF->setSliderDown(false);
    frmRun->trbPuissanceLFMouseUp();
  }
  std::string Shown() const { return FromQ(frmRun->lblLFPower->text()); }
  bool Waiting() const { return !frmRun->panLF->isEnabled(); }
};

TEST_F(LFLevelTest, PercentCommandsFollowTheAppliedMode) {
  User();
  frmRun->SetLFLevelPercent(100);
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 6);
  EXPECT_EQ(Shown(), "15%");
  EXPECT_FALSE(frmLFStop->isVisible());

  // In Admin mode a command's level above the authorised one is in force at once: nobody may
  // be there to answer a window. The track bar still asks.
  Admin();
  frmRun->SetLFLevelPercent(100);
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 18);
  EXPECT_EQ(Shown(), "100%");
  EXPECT_EQ(frmRun->trbPuissanceLF->value(), 18);
  EXPECT_FALSE(frmLFConfirm->isVisible());
  EXPECT_FALSE(Waiting());
  frmRun->SetLFLevelPercent(55);
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 13);
  EXPECT_FALSE(frmLFConfirm->isVisible());
  Drag(10);
  EXPECT_TRUE(frmLFConfirm->isVisible());
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 13);
  frmLFConfirm->butCancel->click();

  // The combo's text alone grants nothing: the password panel is still waiting.
  User();
  frmMain->cboMode->setCurrentIndex(0);
  frmRun->SetLFLevelPercent(100);
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 6);
}

TEST_F(LFLevelTest, AdminConfirmsOnceUntilAMoveAtOrBelowTheMaximum) {
  Admin();
  frmRun->Session().ManualSendEnabled = true;  // a manual run
  frmRun->butSend->setEnabled(true);
  Drag(10);
  EXPECT_TRUE(frmLFConfirm->isVisible());
  EXPECT_FALSE(frmRun->butSend->isEnabled());
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 2);
  EXPECT_EQ(Shown(), "35%");  // shown in red while the question waits
  frmLFConfirm->butYes->click();
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 10);
  EXPECT_TRUE(frmRun->butSend->isEnabled());
  Drag(12);
  EXPECT_FALSE(frmLFConfirm->isVisible());
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 12);
  Drag(4);  // back within the maximum: the confirmation is forgotten
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 4);
  Drag(8);
  EXPECT_TRUE(frmLFConfirm->isVisible());
  frmLFConfirm->butCancel->click();
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 4);  // the board keeps the earlier level
  EXPECT_EQ(frmRun->trbPuissanceLF->value(), 6);
  EXPECT_EQ(Shown(), "15%");
  EXPECT_FALSE(Waiting());
}

TEST_F(LFLevelTest, UserIsRefusedAboveTheMaximumByEveryKindOfMove) {
  User();
  Drag(9);
  EXPECT_TRUE(frmLFStop->isVisible());
  EXPECT_TRUE(Waiting());
  frmLFStop->butCancel->click();
  EXPECT_FALSE(frmRun->butSend->isEnabled());  // no run: the answer offers no Send
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 2);
  EXPECT_EQ(frmRun->trbPuissanceLF->value(), 6);
  EXPECT_FALSE(Waiting());

  // A key step from the maximum and the up button are refused the same way.
  frmRun->trbPuissanceLF->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_TRUE(frmLFStop->isVisible());
  frmLFStop->butCancel->click();
  frmRun->butLFHaut->click();
  EXPECT_TRUE(frmLFStop->isVisible());
  frmLFStop->butCancel->click();
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 2);

  frmRun->butLFBas->click();
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 5);
  EXPECT_EQ(Shown(), "10%");
}

TEST_F(LFLevelTest, FixSetsTheMaximumInAdminModeOnly) {
  User();
  frmMain->ClearModified();
  frmRun->trbPuissanceLF->setValue(18);  // refused, the window waits
  frmRun->butFixClick();
  EXPECT_EQ(frmRun->Session().LevelMax, 6);
  EXPECT_FALSE(frmMain->Modified);
  frmLFStop->butCancel->click();
  EXPECT_FALSE(frmRun->butFix->isEnabled());

  Admin();
  EXPECT_TRUE(frmRun->butFix->isEnabled());
  frmRun->trbPuissanceLF->setValue(18);
  frmLFConfirm->butYes->click();
  frmRun->butFix->click();
  EXPECT_EQ(frmRun->Session().LevelMax, 18);
  EXPECT_EQ(frmRun->shaLevelMax->width(), 18 * 5 + 2);
  EXPECT_TRUE(frmMain->Modified);
  Drag(17);
  EXPECT_FALSE(frmLFConfirm->isVisible());
  EXPECT_EQ(frmRun->Session().LFLevelIndex, 17);
}

TEST_F(LFLevelTest, ARunStartsAtTheShownLevelOnlyWhenItIsAllowed) {
  User();
  frmRun->Session().ShownLFLevel = 9;
  EXPECT_EQ(frmRun->Session().StartLevel(), 6);
  frmRun->Session().ShownLFLevel = 3;
  EXPECT_EQ(frmRun->Session().StartLevel(), 3);
  Admin();
  frmRun->Session().ShownLFLevel = 9;
  EXPECT_EQ(frmRun->Session().StartLevel(), 6);  // a move still waiting for its answer
  frmRun->Session().LevelConfirmed = 1;
  EXPECT_EQ(frmRun->Session().StartLevel(), 9);
  frmRun->Session().LevelConfirmed = 0;
  frmRun->SetLFLevelPercent(100);  // a command's level is in force
  EXPECT_EQ(frmRun->Session().StartLevel(), 18);
  User();
  EXPECT_EQ(frmRun->Session().StartLevel(), 6);
}

std::string Frame(const std::string& name, const std::string& content,
                  const std::string& coding = "0") {
  std::string item;
  item = SetItemField(item, "Name", name);
  item = SetItemField(item, "Freq", "125.0");
  item = SetItemField(item, "Content", content);
  item = SetItemField(item, "Baudrate", "3906");
  item = SetItemField(item, "Coding", coding);
  item = SetItemField(item, "Data", "1");
  return item;
}

TEST_F(LFLevelTest, ParametersReplaceTheirWholeTokens) {
  std::vector<std::string> log;
  ASSERT_TRUE(frmLFConf->LFFrameTable.LFConfig(
      {Frame("P", "Ah @ID2 @ID(4) Fh"), Frame("Plain", "Fh"), Frame("Inv", "@K", "1")},
      DefaultLFChoices(), log))
      << (log.empty() ? "" : log.back());
  TLFEMI* p = frmLFConf->LFFrameTable.LFFrameEntryAt(0);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->ParamCount, 2);
  // Each value goes to its own token; a sized value keeps its last chips.
  EXPECT_EQ(frmRun->ApplyFrameParameters(0, "3h", "1Ah", ""), 0);
  EXPECT_EQ(p->SendChips,
            "10011001"
            "01011010"
            "10011001"
            "10101010");
  EXPECT_EQ(frmRun->ApplyFrameParameters(1, "", "", ""), 0);
  EXPECT_EQ(frmLFConf->LFFrameTable.LFFrameEntryAt(1)->SendChips,
            frmLFConf->LFFrameTable.LFFrameEntryAt(1)->Chips);
  EXPECT_EQ(frmRun->ApplyFrameParameters(2, "1h", "", ""), 0);
  EXPECT_EQ(frmLFConf->LFFrameTable.LFFrameEntryAt(2)->SendChips, "10101001");

  // A value the encoder refuses is shown and leaves nothing to send.
  EXPECT_EQ(frmRun->ApplyFrameParameters(0, "xyz", "1h", ""), 1);
  EXPECT_EQ(p->SendChips, "");
  ASSERT_EQ(prompts_.MessageTexts().size(), 1u);
  EXPECT_EQ(frmRun->ApplyFrameParameters(7, "1h", "", ""), 1);
}

}  // namespace
