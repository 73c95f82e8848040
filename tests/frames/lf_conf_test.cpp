// The LF frame editor and the LFCONF / LFSCRIPT sections.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>

#include "app/tfrm_log.h"
#include "common/program_fixture.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "model/configuration.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

class LFConfTest : public ProgramTest {
 protected:
  // A frame row's text is its item string: Key:value fields, each closed by the byte 0xAC.
  std::string Item(int row) { return FromQ(frmLFConf->lstFrames->item(row)->text()); }
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
  }
  void Select(int row) {
    // Setting the row does not fill the panel on its own; lstFramesClick is called as the user's
    // click would.
    frmLFConf->lstFrames->setCurrentRow(row);
    frmLFConf->lstFramesClick();
  }
};

TEST_F(LFConfTest, NewFrameKeysStandInTheirOrder) {
  frmLFConf->butAdd->click();
  // Add appends a frame with six default keys: Content is present but empty, and no Comment key is
  // written.
  EXPECT_EQ(Item(0),
            "Name:NewFrame\xAC"
            "Freq:125.0\xAC"
            "Content:\xAC"
            "Baudrate:3906\xAC"
            "Coding:0\xAC"
            "Data:1\xAC");
  EXPECT_TRUE(frmMain->Modified);
  frmLFConf->txtComment->setText(QStringLiteral("wake"));
  EXPECT_EQ(GetItemField(Item(0), "Comment"), "wake");
  // The Comment field is appended after the six keys, so it ends the item.
  EXPECT_EQ(Item(0).rfind("Comment:"), Item(0).size() - std::string("Comment:wake\xAC").size());
  EXPECT_FALSE(frmLFConf->panLFDatas->isHidden());
}

// After "Add", every field shows the new frame: no comment and no analysis of the frame before.
TEST_F(LFConfTest, AddShowsTheNewFrameInEveryField) {
  const std::string wake =
      "Name:Wake\xAC"
      "Freq:125.0\xAC"
      "Content:5h\xAC"
      "Baudrate:3906\xAC"
      "Coding:0\xAC"
      "Data:1\xAC"
      "Comment:wakes the sensor\xAC";
  // The list is filled directly, then the row is selected to load the panel.
  toolkit::SetListItems(frmLFConf->lstFrames, {wake});
  Select(0);
  // The test run fills txtTest, so the empty text after Add shows that Add resets it.
  frmLFConf->butTest->click();
  ASSERT_EQ(FromQ(frmLFConf->txtComment->text()), "wakes the sensor");
  ASSERT_FALSE(frmLFConf->txtTest->text().isEmpty());

  frmLFConf->butAdd->click();
  // The new frame goes after Wake and becomes the selected row; Wake's item, comment included,
  // stays as it was.
  EXPECT_EQ(frmLFConf->lstFrames->currentRow(), 1);
  EXPECT_EQ(FromQ(frmLFConf->txtName->text()), "NewFrame");
  EXPECT_EQ(FromQ(frmLFConf->txtContent->text()), "");
  EXPECT_EQ(FromQ(frmLFConf->txtComment->text()), "");
  EXPECT_EQ(FromQ(frmLFConf->txtTest->text()), "");
  EXPECT_EQ(FromQ(frmLFConf->lblAnalysis->text()), "");
  EXPECT_EQ(Item(1).find("Comment:"), std::string::npos);  // absent until typed
  EXPECT_EQ(Item(0), wake);
  frmLFConf->txtComment->setText(QStringLiteral("second"));
  EXPECT_EQ(GetItemField(Item(1), "Comment"), "second");
  EXPECT_EQ(Item(0), wake);
}

// A line without Data is a carrier to the analysis, but the panel shows it as a data frame:
// selecting it writes Data "1" into it, unmarked, and the saved file holds it. Nothing else is
// written back: a Baudrate outside the choices keeps its value.
TEST_F(LFConfTest, SelectingALineWritesOnlyTheKindItShowsAndMarksNothing) {
  const std::string carrier =
      "Name:CW\xAC"
      "Freq:125.0\xAC"
      "Baudrate:1234\xAC";  // no Data
  const std::string odd =
      "Name:Odd\xAC"
      "Data:2\xAC";
  // One item has no Data key and the other's Data is neither 0 nor 1. Both are written with CR LF
  // lines and loaded with mode 2.
  std::ofstream(Home("lines.cfg"), std::ios::binary)
      << "[LFCONF]\r\nNbFrames=2\r\nL0=" << carrier << "\r\nL1=" << odd
      << "\r\n[LFSCRIPT]\r\nNbScript=0\r\n";
  frmMain->ConfigurationFile(Home("lines.cfg"), 2);
  ASSERT_FALSE(frmMain->Modified);

  Select(0);
  EXPECT_TRUE(frmLFConf->rdbLFData->isChecked());
  EXPECT_FALSE(frmLFConf->panLFDatas->isHidden());
  // Data:1 is appended at the end of the item. Baudrate 1234 stays as written although it is no
  // choice, so the box shows index -1. With no Coding key, neither coding radio is checked.
  EXPECT_EQ(Item(0), carrier + "Data:1\xAC");
  EXPECT_EQ(frmLFConf->cboBaudrate->currentIndex(), -1);
  EXPECT_FALSE(frmLFConf->rdbStandard->isChecked());
  EXPECT_FALSE(frmLFConf->rdbInverted->isChecked());
  // A value that is neither kind is shown, and written, as LF CW.
  Select(1);
  EXPECT_TRUE(frmLFConf->rdbLFCW->isChecked());
  EXPECT_EQ(Item(1),
            "Name:Odd\xAC"
            "Data:0\xAC");
  // These writes leave Modified unset, yet the save in mode 1 below still writes them to the file.
  EXPECT_FALSE(frmMain->Modified);

  ASSERT_TRUE(frmMain->ConfigurationFile(Home("saved.cfg"), 1));
  toolkit::IniFile saved;
  ASSERT_TRUE(saved.LoadFromFile(Home("saved.cfg")));
  EXPECT_EQ(saved.ReadString("LFCONF", "L0", ""), carrier + "Data:1\xAC");

  // The operator's choice marks it.
  Select(0);
  // Clicking the radio, unlike selecting, writes Data 0, hides the data panel and marks the
  // configuration modified.
  frmLFConf->rdbLFCW->click();
  EXPECT_EQ(GetItemField(Item(0), "Data"), "0");
  EXPECT_TRUE(frmLFConf->panLFDatas->isHidden());
  EXPECT_TRUE(frmMain->Modified);
}

TEST_F(LFConfTest, AnalysisShowsTheChipsAndTheirCount) {
  frmLFConf->butAdd->click();
  frmLFConf->txtContent->setText(QStringLiteral("5h @ID(8)"));
  frmLFConf->rdbInverted->click();
  frmLFConf->butTest->click();
  EXPECT_EQ(FromQ(frmLFConf->txtTest->text()), "10011001 @ID(8) ");
  EXPECT_EQ(FromQ(frmLFConf->lblAnalysis->text()), "16 binary bits");
  frmLFConf->txtContent->setText(QStringLiteral("12H"));
  frmLFConf->txtContent->returnPressed();
  EXPECT_EQ(FromQ(frmLFConf->txtTest->text()), "Error suffix with 12H");
  EXPECT_EQ(FromQ(frmLFConf->lblAnalysis->text()), "21 binary bits");
}

TEST_F(LFConfTest, CopyDeleteAndBaudrateChoices) {
  // The numeric choices are 500000 / n for each divider n from 255 down to 50: 206 entries from
  // 1960 to 10000. The four ms/bit choices follow, making 210.
  ASSERT_EQ(frmLFConf->cboBaudrate->count(), 210);
  EXPECT_EQ(FromQ(frmLFConf->cboBaudrate->itemText(0)), "1960");
  EXPECT_EQ(FromQ(frmLFConf->cboBaudrate->itemText(205)), "10000");
  EXPECT_EQ(FromQ(frmLFConf->cboBaudrate->itemText(209)), "* 50ms/bit");

  frmLFConf->butAdd->click();
  // The copy goes at the end and becomes the selected row.
  frmLFConf->butFrameCopy->click();
  ASSERT_EQ(frmLFConf->lstFrames->count(), 2);
  EXPECT_EQ(Item(0), Item(1));
  EXPECT_EQ(frmLFConf->lstFrames->currentRow(), 1);
  // The queued Yes answers the delete prompt.
  prompts_.answers = {toolkit::MsgResult::Yes};
  frmLFConf->butDel->click();
  EXPECT_EQ(frmLFConf->lstFrames->count(), 1);
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"Are you sure to delete ?"});
}

TEST_F(LFConfTest, SectionsRoundTripTheirBytes) {
  // The bytes 0xE9 and 0xA0 and an empty item must come back unchanged after a save and a reload.
  const std::vector<std::string> frames = {
      "Name:W\xE9\xAC"
      "Content:@ID(32) 0101b\xAC"
      "Comment:\xA0 kept\xAC",
      ""};
  const std::vector<std::string> script = {
      "SEND;W\xE9\xA0"
      "1\xA0"
      "10",
      "WAIT;"};
  toolkit::SetListItems(frmLFConf->lstFrames, frames);
  toolkit::SetListItems(frmLFConf->lstScriptCommands, script);
  // The column width is saved with the section and restored by the reload.
  frmLFConf->lstFrames->SetSectionWidth(0, 90);
  ASSERT_TRUE(frmMain->ConfigurationFile(Home("lf.cfg"), 1));
  // Mode 3 with an empty path empties both lists, so the reload in mode 2 is seen to restore them.
  frmMain->ConfigurationFile("", 3);
  EXPECT_EQ(frmLFConf->lstFrames->count(), 0);
  EXPECT_EQ(frmLFConf->lstScriptCommands->count(), 0);
  frmMain->ConfigurationFile(Home("lf.cfg"), 2);
  EXPECT_EQ(toolkit::ListItems(frmLFConf->lstFrames), frames);
  EXPECT_EQ(toolkit::ListItems(frmLFConf->lstScriptCommands), script);
  EXPECT_EQ(frmLFConf->lstFrames->SectionWidth(0), 90);
}

TEST_F(LFConfTest, EveryEditReachesTheRecordAndTheRecordIsShownWhenItChanges) {
  model::Configuration& config = frmMain->Config();
  // The address check shows Settings returns the configuration's own lfConf record, not a copy.
  const model::LFConfSettings& record = frmLFConf->Settings();
  EXPECT_EQ(&record, &config.lfConf);
  frmLFConf->butAdd->click();
  frmLFConf->txtName->setText(QStringLiteral("Wake"));
  frmLFConf->rdbLFCW->click();
  frmLFConf->butFrameCopy->click();
  // Haut moves the selected copy up one row; both rows are equal, so Frames still matches the
  // list.
  frmLFConf->butHaut->click();
  EXPECT_EQ(record.Frames, toolkit::ListItems(frmLFConf->lstFrames));
  ASSERT_EQ(record.Frames.size(), 2u);
  EXPECT_EQ(GetItemField(record.Frames[0], "Name"), "Wake");
  EXPECT_EQ(GetItemField(record.Frames[0], "Data"), "0");
  frmLFConf->InsertScriptLine("DELAY;100", frmLFConf->panDelay);
  // Parameter 0 of DELAY is its duration; the record follows the edit at once.
  frmLFConf->SetScriptParameter("250", 0);
  EXPECT_EQ(record.Script, std::vector<std::string>{"DELAY;250"});

  // A change made elsewhere: the window shows it, and the readers of the names see it.
  config.lfConf.Frames = {
      "Name:A\xAC"
      "Data:1\xAC"};
  config.lfConf.Script = {"END;", "RESTART;"};
  // A change to the LF section makes the window reload both lists from the record, and
  // LFFrameNames reads the new names, one per line.
  config.Changed(model::Section::LFConf);
  EXPECT_EQ(toolkit::ListItems(frmLFConf->lstFrames), config.lfConf.Frames);
  EXPECT_EQ(toolkit::ListItems(frmLFConf->lstScriptCommands), config.lfConf.Script);
  EXPECT_EQ(frmMain->LFFrameNames(), "A\n");
  // Another section's change leaves the lists as they are.
  frmLFConf->lstScriptCommands->setCurrentRow(1);
  // A change to another section does not reload the lists, so the selection made just before
  // stays.
  config.Changed(model::Section::RFFrame);
  EXPECT_EQ(frmLFConf->lstScriptCommands->currentRow(), 1);
}

TEST_F(LFConfTest, FramesBeyondTheTableAreKeptAndTold) {
  std::string text = "[LFCONF]\r\nNbFrames=301\r\n";
  for (int i = 0; i < 301; ++i)
    text += "L" + std::to_string(i) + "=Name:F" + std::to_string(i) + "\xAC\r\n";
  // 301 frames is one more than the run table's 300.
  std::ofstream(Home("many.cfg"), std::ios::binary) << text << "[LFSCRIPT]\r\nNbScript=0\r\n";
  frmMain->ConfigurationFile(Home("many.cfg"), 2);
  ASSERT_EQ(frmLFConf->lstFrames->count(), 301);
  EXPECT_EQ(Item(300), "Name:F300\xAC");
  EXPECT_EQ(prompts_.MessageTexts(),
            (std::vector<std::string>{"The configuration holds 301 LF frames, more than the 300 a "
                                      "run can take.\r\nEvery frame is kept, but no run starts "
                                      "until some are deleted."}));
  // A save writes every frame back.
  ASSERT_TRUE(frmMain->ConfigurationFile(Home("saved.cfg"), 1));
  toolkit::IniFile saved;
  ASSERT_TRUE(saved.LoadFromFile(Home("saved.cfg")));
  // All 301 frames are written, the last under L300.
  EXPECT_EQ(saved.ReadInteger("LFCONF", "NbFrames", 0), 301);
  EXPECT_EQ(saved.ReadString("LFCONF", "L300", ""), "Name:F300\xAC");

  // Within the table nothing is said.
  prompts_.Clear();
  frmLFConf->lstFrames->clear();
  // The file gives NbFrames 300 but only L299, yet the list holds 300 rows. Since 300 is within
  // the table, no message is shown.
  std::ofstream(Home("few.cfg"), std::ios::binary)
      << "[LFCONF]\r\nNbFrames=300\r\nL299=Name:Last\xAC\r\n";
  frmMain->ConfigurationFile(Home("few.cfg"), 2);
  EXPECT_EQ(frmLFConf->lstFrames->count(), 300);
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

}  // namespace
