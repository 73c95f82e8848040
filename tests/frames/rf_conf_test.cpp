// The RF description editor: item keys, verification and processing settings, fields, copy and
// paste, and the RFFRAME section.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <fstream>

#include "app/tfrm_log.h"
#include "common/program_fixture.h"
#include "frames/core/chip_encoder.h"
#include "frames/core/item_string.h"
#include "frames/core/rf_analysis.h"
#include "frames/tfrm_crc.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_conf.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"
#include "model/configuration.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

std::string Label(const QLabel* l) {
  return FromQ(l->text());
}
// Changes the text programmatically; the tests rely on this to reach the form's change handlers,
// as the record checks further down show.
void Set(QLineEdit* e, const std::string& s) {
  e->setText(ToQ(s));
}

class RFConfTest : public ProgramTest {
 protected:
  // Returns the raw text of a description row, with its separators.
  std::string Item(int row) { return FromQ(frmRFConf->lstFrames->item(row)->text()); }
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
  }
  // Setting the row alone is followed by an explicit call to the click handler, which loads that
  // description into the editor.
  void Select(int row) {
    frmRFConf->lstFrames->setCurrentRow(row);
    frmRFConf->lstFramesClick();
  }
};

// The exact text of a fresh description: these keys in this order, Baudrate 9600 and Coding 0, and
// every other value empty.
const char kNewItem[] =
    "Name:NewDescription\xAC"
    "Preamble:\xAC"
    "Baudrate:9600\xAC"
    "Coding:0\xAC"
    "Fields:\xAC"
    "Comment:\xAC"
    "CKS:\xAC"
    "Mask:\xAC"
    "Method:\xAC"
    "Not:\xAC"
    "FieldsComp:\xAC";

// Two adds give identical items. Saving in mode 1 writes the first item under RFFRAME as L1,
// together with NbFrames 2.
TEST_F(RFConfTest, NewDescriptionHasItsKeysInOrder) {
  frmRFConf->butFAdd->click();
  frmRFConf->butFAdd->click();  // the second one gets its name written too
  ASSERT_EQ(frmRFConf->lstFrames->count(), 2);
  EXPECT_EQ(Item(0), kNewItem);
  EXPECT_EQ(Item(1), kNewItem);
  EXPECT_TRUE(frmMain->Modified);
  EXPECT_FALSE(frmRFConf->panParameters->isHidden());

  ASSERT_TRUE(frmMain->ConfigurationFile(Home("new.cfg"), 1));
  toolkit::IniFile ini;
  ini.LoadFromFile(Home("new.cfg"));
  EXPECT_EQ(ini.ReadString("RFFRAME", "L1", ""), kNewItem);
  EXPECT_EQ(ini.ReadInteger("RFFRAME", "NbFrames", 0), 2);
}

// An item with missing keys and a rate that is not listed loads without being rewritten: the rate
// combo shows no selection and the Standard coding radio stays unchecked. Only a real edit, here
// typing a comment, writes the item back and sets Modified.
TEST_F(RFConfTest, SelectingADescriptionWritesNothing) {
  const std::string old =
      "Name:Old\xAC"
      "Baudrate:12345\xAC";  // no Comment, rate not listed
  toolkit::SetListItems(frmRFConf->lstFrames, {old});
  Select(0);
  EXPECT_EQ(Item(0), old);
  EXPECT_FALSE(frmMain->Modified);
  EXPECT_EQ(FromQ(frmRFConf->txtName->text()), "Old");
  EXPECT_EQ(frmRFConf->cboBaudrate->currentIndex(), -1);
  EXPECT_FALSE(frmRFConf->rdbStandard->isChecked());

  frmRFConf->txtComment->setText(QStringLiteral("typed"));
  EXPECT_EQ(GetItemField(Item(0), "Comment"), "typed");
  EXPECT_TRUE(frmMain->Modified);
}

// The five characters arrive as separate key presses. Only A and B end up in Name, and no ';'
// appears anywhere in the item.
TEST_F(RFConfTest, TypedSeparatorsNeverReachTheItem) {
  frmRFConf->butFAdd->click();
  frmRFConf->txtName->clear();
  for (const QString& ch :
       {QString("A"), QString(";"), QString(QChar(0x00AC)), QString(QChar(0x2020)), QString("B")}) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, ch);
    QCoreApplication::sendEvent(frmRFConf->txtName, &key);
  }
  EXPECT_EQ(GetItemField(Item(0), "Name"), "AB");
  EXPECT_EQ(Item(0).find(';'), std::string::npos);
}

// Checking the group writes CKS 1 at once. The dialog values are set before the button is clicked,
// and the queued Ok result makes the click save them.
TEST_F(RFConfTest, VerificationDialogSaveWritesTheKeysOfItsMethod) {
  frmRFConf->butFAdd->click();
  Select(0);
  frmRFConf->grbCKS->setChecked(true);  // the configuration is reached with the check on
  EXPECT_EQ(GetItemField(Item(0), "CKS"), "1");
  frmCRC->rdbCRC->setChecked(true);
  frmCRC->rdb16bits->setChecked(true);
  frmCRC->rdbCRCb->setChecked(true);
  Set(frmCRC->txtPolynome, "1021h");
  Set(frmCRC->txtInitialization, "FFFFh");
  Set(frmCRC->txtXOR, "0");
  Set(frmCRC->txtPreambleMask, "0F");
  Set(frmCRC->txtMask, "FF 00");
  prompts_.modalResults = {toolkit::mrOk};
  frmRFConf->butConfig->click();

  const std::string item = Item(0);
  // For CRC 16 in mode b, both aCRCx and CRCx are written, the ADD keys Not and 2bits are emptied,
  // and Mask precedes PMask in the item.
  const std::pair<const char*, const char*> expected[] = {
      {"Method", "2"}, {"Poly", "1021h"}, {"Init", "FFFFh"}, {"Xor", "0"},
      {"Size", "16"},  {"aCRCx", "b"},    {"CRCx", "b"},     {"Not", ""},
      {"2bits", ""},   {"Mask", "FF 00"}, {"PMask", "0F"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(GetItemField(item, key), value) << key;
  EXPECT_LT(item.find("Mask:"), item.find("PMask:"));
  EXPECT_EQ(Label(frmRFConf->lblMethod), "CRC 16bits + 1021h(FFFFh) + XOR 0 + Mode b");
  EXPECT_EQ(Label(frmRFConf->lblMask), "0F+FF 00");

  // Reopened and saved unchanged, the stored values stay.
  Set(frmCRC->txtXOR, "99");
  Select(0);
  EXPECT_EQ(FromQ(frmCRC->txtXOR->text()), "0");
  EXPECT_TRUE(frmCRC->rdbCRCb->isChecked());
  prompts_.modalResults = {toolkit::mrOk};
  frmRFConf->butConfig->click();
  EXPECT_EQ(Item(0), item);

  // ADD writes its own keys and empties the CRC ones; Cancel changes nothing.
  frmCRC->rdbADD->setChecked(true);
  frmCRC->chkADD_NOT->setChecked(true);
  frmCRC->rdbAdd2bits->setChecked(true);
  // The first click gets Cancel, and the item stays as it was. The second gets Ok, which switches
  // to ADD: Method 1, Poly emptied, 2bits 1.
  prompts_.modalResults = {toolkit::mrCancel, toolkit::mrOk};
  frmRFConf->butConfig->click();
  EXPECT_EQ(Item(0), item);
  frmRFConf->butConfig->click();
  EXPECT_EQ(GetItemField(Item(0), "Method"), "1");
  EXPECT_EQ(GetItemField(Item(0), "Poly"), "");
  EXPECT_EQ(GetItemField(Item(0), "2bits"), "1");
  EXPECT_EQ(Label(frmRFConf->lblMethod), "ADD + NOT + 2bits");
}

// With processing off the summary reads None. Turning the group on writes the default letters Egi.
TEST_F(RFConfTest, ProcessingLettersAndSummary) {
  frmRFConf->butFAdd->click();
  Select(0);
  EXPECT_EQ(Label(frmRFConf->lblMethodProcessing), "None");
  frmRFConf->grbProcessing->setChecked(true);  // also enables its Configuration button
  EXPECT_EQ(GetItemField(Item(0), "Processing"), "Egi");

  // The handler acts as the modal dialog: it sets the checks, clicks OK and returns the dialog's
  // own result.
  prompts_.modalHandler = [this](toolkit::TForm*) {
    frmProcessing->chkDecodeGray->setChecked(true);
    frmProcessing->chkInvertFirstBit->setChecked(true);
    frmProcessing->butOK->click();
    return frmProcessing->ModalResult;
  };
  frmRFConf->butProcessingConfig->click();
  EXPECT_EQ(GetItemField(Item(0), "Processing"), "EGI");
  EXPECT_EQ(Label(frmRFConf->lblMethodProcessing), "- Gray Decoding\n- Invert 1st Data bit");

  // The dialog reopens showing the stored state, so Gray is still checked here.
  prompts_.modalHandler = [this](toolkit::TForm*) {
    EXPECT_TRUE(frmProcessing->chkDecodeGray->isChecked());
    frmProcessing->chkDecodeGray->setChecked(false);
    frmProcessing->butOK->click();
    return frmProcessing->ModalResult;
  };
  frmRFConf->butProcessingConfig->click();
  EXPECT_EQ(GetItemField(Item(0), "Processing"), "EgI");
  EXPECT_EQ(Label(frmRFConf->lblMethodProcessing), "- Invert 1st Data bit");
}

// The added field gets 8 bits, offset 0 and resolution 1, with its file in the eighth column. The
// computed field gets its formula and the display letter N.
TEST_F(RFConfTest, FieldsAndComputedFieldsAreStoredInTheItem) {
  frmRFConf->butFAdd->click();
  Select(0);
  prompts_.modalHandler = [this](toolkit::TForm* form) {
    if (form == frmRFParameter) {
      EXPECT_EQ(FromQ(frmRFParameter->txtName->text()), "NewField");
      Set(frmRFParameter->txtName, "Temp");
      frmRFParameter->chkTableUsed->setChecked(true);
      Set(frmRFParameter->txtFile, "/tables/temp.txt");
      Set(frmRFParameter->txtDisplay, "Y");
      frmRFParameter->butSave->click();
      return frmRFParameter->ModalResult;
    }
    Set(frmRFParameterComp->txtName, "Kelvin");
    Set(frmRFParameterComp->txtFormula, "x1+273");
    frmRFParameterComp->butSave->click();
    return frmRFParameterComp->ModalResult;
  };
  frmRFConf->butPAdd->click();
  frmRFConf->butPAddComp->click();
  const std::string fields = GetItemField(Item(0), "Fields");
  EXPECT_EQ(fields, "Temp;8;0;1;;Y;;/tables/temp.txt;");
  EXPECT_EQ(GetItemField(Item(0), "FieldsComp"), "Kelvin;x1+273;;N;;");

  // A line of seven columns opens with an empty file.
  toolkit::SetListItems(frmRFConf->lstFields, {"P;8;0;1;kPa;Y;;", "Temp;8;0;1;;Y;;/t.txt;"});
  frmRFConf->lstFields->setCurrentRow(0);
  prompts_.modalHandler = [this](toolkit::TForm*) {
    EXPECT_FALSE(frmRFParameter->chkTableUsed->isChecked());
    EXPECT_EQ(FromQ(frmRFParameter->txtUnite->text()), "kPa");
    return int(toolkit::mrOk);
  };
  frmRFConf->butModifier->click();
  EXPECT_EQ(GetItemField(Item(0), "Fields"), "P;8;0;1;kPa;Y;;;\x86Temp;8;0;1;;Y;;/t.txt;");

  prompts_.modalHandler = nullptr;
  // Three more adds with Ok bring the computed fields to four, counting Kelvin. A fifth shows the
  // message and adds nothing.
  prompts_.modalResults = {toolkit::mrOk, toolkit::mrOk, toolkit::mrOk};
  frmRFConf->butPAddComp->click();
  frmRFConf->butPAddComp->click();
  frmRFConf->butPAddComp->click();
  EXPECT_EQ(frmRFConf->lstFieldsComp->count(), 4);
  prompts_.Clear();
  frmRFConf->butPAddComp->click();
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"Maximum 4 computed fields !"});
  EXPECT_EQ(frmRFConf->lstFieldsComp->count(), 4);
}

// OtherFields lists the plain and computed fields of the description except the one being edited.
// Modifying P leaves P out. Adding lists everything. Modifying the computed K lists only the plain
// fields. HasUnit marks P for its kPa.
TEST_F(RFConfTest, TheFieldDialogsKnowTheOtherFieldsOfTheDescription) {
  frmRFConf->butFAdd->click();
  Select(0);
  toolkit::SetListItems(frmRFConf->lstFields, {"P;8;0;1;kPa;Y;;;", "Temp;8;0;1;;Y;;;"});
  toolkit::SetListItems(frmRFConf->lstFieldsComp, {"K;x1;;N;;"});
  std::vector<RowField> seen;
  prompts_.modalHandler = [&](toolkit::TForm* form) {
    seen = form == frmRFParameter ? frmRFParameter->OtherFields : frmRFParameterComp->OtherFields;
    return int(toolkit::mrCancel);
  };
  const auto names = [&] {
    std::vector<std::string> out;
    for (const RowField& f : seen)
      out.push_back(f.Name + (f.HasUnit ? "+U" : "") + (f.Computed ? " computed" : ""));
    return out;
  };
  frmRFConf->lstFields->setCurrentRow(0);
  frmRFConf->butModifier->click();  // the line edited is not one of the others
  EXPECT_EQ(names(), (std::vector<std::string>{"Temp", "K computed"}));
  frmRFConf->butPAdd->click();
  EXPECT_EQ(names(), (std::vector<std::string>{"P+U", "Temp", "K computed"}));
  frmRFConf->lstFieldsComp->setCurrentRow(0);
  frmRFConf->butModifierComp->click();
  EXPECT_EQ(names(), (std::vector<std::string>{"P+U", "Temp"}));
}

// Copy joins the selected rows, each followed by \r, and does not set Modified. Each paste appends
// the whole copied set at the end, so two pastes add six rows.
TEST_F(RFConfTest, CopiedDescriptionsPasteAgainAndAgain) {
  toolkit::SetListItems(frmRFConf->lstFrames,
                        {"Name:A\xAC", "Name:B\xAC", "Name:C\xAC", "Name:D\xAC"});
  for (int row : {0, 2, 3}) frmRFConf->lstFrames->item(row)->setSelected(true);
  frmRFConf->butCopier->click();
  EXPECT_EQ(frmRFConf->CopiedDescriptions, "Name:A\xAC\rName:C\xAC\rName:D\xAC\r");
  EXPECT_FALSE(frmMain->Modified);
  frmRFConf->butColler->click();
  frmRFConf->butColler->click();
  EXPECT_EQ(toolkit::ListItems(frmRFConf->lstFrames),
            (std::vector<std::string>{"Name:A\xAC", "Name:B\xAC", "Name:C\xAC", "Name:D\xAC",
                                      "Name:A\xAC", "Name:C\xAC", "Name:D\xAC", "Name:A\xAC",
                                      "Name:C\xAC", "Name:D\xAC"}));
  EXPECT_TRUE(frmMain->Modified);
}

// The first answer, No, keeps both rows. The second, Yes, removes the selected row and hides the
// parameter panel.
TEST_F(RFConfTest, DeleteAsksFirst) {
  toolkit::SetListItems(frmRFConf->lstFrames, {"Name:A\xAC", "Name:B\xAC"});
  Select(1);
  prompts_.answers = {toolkit::MsgResult::No, toolkit::MsgResult::Yes};
  frmRFConf->butFDel->click();
  EXPECT_EQ(frmRFConf->lstFrames->count(), 2);
  frmRFConf->butFDel->click();
  EXPECT_EQ(toolkit::ListItems(frmRFConf->lstFrames), std::vector<std::string>{"Name:A\xAC"});
  EXPECT_EQ(prompts_.records[0].text, "Are you sure to delete ?");
  EXPECT_EQ(prompts_.records[0].caption, "Warning");
  EXPECT_TRUE(frmRFConf->panParameters->isHidden());
}

// Mode 1 saves and mode 3 clears the list, resetting PWM0 to 100. Mode 2 then restores the items,
// including the empty one and the comment with bytes above 0x7F, along with the column width and
// PWM0, without setting Modified.
TEST_F(RFConfTest, SectionRoundTripAndDefaults) {
  const std::string item =
      "Name:T\xAC"
      "Fields:ID;32;0;1;;Y;;;\x86P;8;0;1.5;kPa;Y;;;\xAC"
      "Comment:\xE9t\xE9\xAC";
  toolkit::SetListItems(frmRFConf->lstFrames, {item, ""});
  frmRFConf->lstFrames->SetSectionWidth(0, 150);
  Set(frmRFConf->txtPWM0, "1000");
  ASSERT_TRUE(frmMain->ConfigurationFile(Home("rf.cfg"), 1));
  frmMain->ConfigurationFile("", 3);
  EXPECT_EQ(frmRFConf->lstFrames->count(), 0);
  EXPECT_EQ(FromQ(frmRFConf->txtPWM0->text()), "100");

  frmMain->ConfigurationFile(Home("rf.cfg"), 2);
  EXPECT_EQ(toolkit::ListItems(frmRFConf->lstFrames), (std::vector<std::string>{item, ""}));
  EXPECT_EQ(frmRFConf->lstFrames->SectionWidth(0), 150);
  EXPECT_EQ(FromQ(frmRFConf->txtPWM0->text()), "1000");
  EXPECT_FALSE(frmMain->Modified);

  // A file without an RFFRAME section loads the defaults: no items, width 120, and PWM texts 100
  // and 110.
  std::ofstream(Home("bare.cfg"), std::ios::binary) << "[MAIN]\r\nLeft=0\r\n";
  frmMain->ConfigurationFile(Home("bare.cfg"), 2);
  EXPECT_EQ(frmRFConf->lstFrames->count(), 0);
  EXPECT_EQ(frmRFConf->lstFrames->SectionWidth(0), 120);
  EXPECT_EQ(FromQ(frmRFConf->txtPWM0->text()), "100");
  EXPECT_EQ(FromQ(frmRFConf->txtPWM1->text()), "110");
}

// Settings() is the same object as config.rfFrame. Name, the PWM radio (stored as Coding 3), the
// PWM texts, frame copy and delete all update it directly.
TEST_F(RFConfTest, EveryEditReachesTheRecordAndTheRecordIsShownWhenItChanges) {
  model::Configuration& config = frmMain->Config();
  const model::RFFrameSettings& record = frmRFConf->Settings();
  EXPECT_EQ(&record, &config.rfFrame);
  frmRFConf->butFAdd->click();
  Set(frmRFConf->txtName, "Tyre");
  frmRFConf->rdbPWM->click();
  Set(frmRFConf->txtPWM0, "1000");
  Set(frmRFConf->txtPWM1, "1110");
  frmRFConf->butFrameCopy->click();
  EXPECT_EQ(record.Frames, toolkit::ListItems(frmRFConf->lstFrames));
  ASSERT_EQ(record.Frames.size(), 2u);
  EXPECT_EQ(GetItemField(record.Frames[1], "Name"), "Tyre");
  EXPECT_EQ(GetItemField(record.Frames[1], "Coding"), "3");
  EXPECT_EQ(record.Pwm0, "1000");
  EXPECT_EQ(record.Pwm1, "1110");
  prompts_.answers = {toolkit::MsgResult::Yes};
  frmRFConf->butFDel->click();
  EXPECT_EQ(record.Frames.size(), 1u);

  // A change made elsewhere: the window shows it, and the readers of the names see it.
  config.rfFrame.Frames = {"Name:A\xAC", "Name:B\xAC"};
  config.rfFrame.Pwm1 = "0";
  config.Changed(model::Section::RFFrame);
  EXPECT_EQ(toolkit::ListItems(frmRFConf->lstFrames), config.rfFrame.Frames);
  EXPECT_EQ(FromQ(frmRFConf->txtPWM1->text()), "0");
  EXPECT_EQ(frmMain->RFFrameNames(), "A\nB\n");
  // The chip encoder takes the record's chips.
  EXPECT_EQ(EncodeFrameText("5h", 3),
            "1000"
            "0"
            "1000"
            "0");
}

TEST_F(RFConfTest, AnalysisSwapsTheTablesInOnlyWhenEverythingIsValid) {
  const std::string good =
      "Name:G\xAC"
      "Preamble:5h\xAC"
      "Baudrate:2000\xAC"
      "Coding:3\xAC"
      "Fields:ID;8;0;1;;Y;;;\xAC";
  RFDescriptions compiled;
  toolkit::SetListItems(frmRFConf->lstFrames, {good});
  Set(frmRFConf->txtPWM0, "10");
  Set(frmRFConf->txtPWM1, "1110");
  ASSERT_TRUE(frmRFConf->RFConfig(compiled));
  EXPECT_EQ(compiled.RFDescriptionCount, 1);
  // The same 0101 bits take PWM0 "10" and PWM1 "1110" from the window.
  EXPECT_EQ(compiled.RFDescriptionTable[0].PreambleChips,
            "10"
            "1110"
            "10"
            "1110");  // the window's PWM chips
  EXPECT_EQ(compiled.RFDescriptionTable[0].BitTime, 166u);

  // The first item has no Baudrate and fails. The log shows the header and that fault, and
  // compiled still holds G from the earlier successful run.
  toolkit::SetListItems(frmRFConf->lstFrames, {"Name:Other\xAC"
                                               "Preamble:5h\xAC"
                                               "Coding:0\xAC"
                                               "Fields:ID;8;0;1;;Y;;;\xAC",
                                               "Name:Bad\xAC"});
  LogClear();
  EXPECT_FALSE(frmRFConf->RFConfig(compiled));
  EXPECT_EQ(FromQ(frmLog->txtLog->toPlainText()),
            "----- Rx descriptions analysis -----\n"
            "ERROR in RF Config, frame 'Other' : Syntax error in Baudrate field");
  EXPECT_EQ(compiled.RFDescriptionCount, 1);
  EXPECT_EQ(compiled.RFDescriptionTable[0].DescriptionName, "G");
}

}  // namespace
