// The frame verification window's simulation and the field dialogs' checks.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "common/program_fixture.h"
#include "frames/tfrm_crc.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"
#include "toolkit/qt_text.h"

namespace {

// T and Set convert between QLineEdit text and std::string through the toolkit's Qt text helpers.
std::string T(const QLineEdit* e) {
  return toolkit::FromQ(e->text());
}
void Set(QLineEdit* e, const std::string& s) {
  e->setText(toolkit::ToQ(s));
}

// Only a key press is sent, and sendEvent delivers it synchronously to the line edit, so its key
// filter runs as if the key had been typed.
void Type(QLineEdit* e, Qt::Key key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(e, &press);
}

// Each test starts the program with an empty argument, then drives its forms and checks the
// messages recorded in prompts_.
class DialogTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
  }
};

TEST_F(DialogTest, CalcShowsTheWorkedExample) {
  Set(frmCRC->txtPreambleMask, "00F");
  Set(frmCRC->txtMask, "FF FF FF 00 FF");
  frmCRC->butTest->click();
  // Every result appears twice, in decimal and in hex with an 'h' suffix, and the two must agree,
  // for example 229 and E5h.
  EXPECT_EQ(toolkit::FromQ(frmCRC->lblUsed->text()), "AECF155300");
  EXPECT_EQ(frmCRC->DataLength, 5);
  EXPECT_EQ(T(frmCRC->txtADDResult), "229");
  EXPECT_EQ(T(frmCRC->txtADDResult_h), "E5h");
  EXPECT_EQ(T(frmCRC->txtXORResult), "39");
  EXPECT_EQ(T(frmCRC->txtXORResult_h), "27h");
  EXPECT_EQ(T(frmCRC->txtCRC1), "103");
  EXPECT_EQ(T(frmCRC->txtCRC1H), "67h");
  EXPECT_EQ(T(frmCRC->txtCRC2), "40");
  EXPECT_EQ(T(frmCRC->txtCRC2H), "28h");

  // With chkADD_NOT checked the sum becomes 26 (1Ah), the 8-bit complement of 229 (E5h).
  frmCRC->chkADD_NOT->setChecked(true);
  frmCRC->rdb16bits->setChecked(true);
  Set(frmCRC->txtPolynome, "1021h");
  Set(frmCRC->txtInitialization, "FFFFh");
  frmCRC->butTest->click();
  EXPECT_EQ(T(frmCRC->txtADDResult), "26");
  EXPECT_EQ(T(frmCRC->txtADDResult_h), "1Ah");
  EXPECT_EQ(T(frmCRC->txtCRC1H).size(), 5u);  // "%04Xh"
  // A valid worked example shows no message box.
  EXPECT_TRUE(prompts_.records.empty());
}

TEST_F(DialogTest, CalcReportsBadNumbersAndCountsThemAsZero) {
  Set(frmCRC->txtMask, "FF");
  Set(frmCRC->txtFramePreamble, "");
  Set(frmCRC->txtFrameDatas, "00");
  // The message quotes the value without its surrounding blanks, and the upper-case H suffix is
  // the syntax error, while "5h" on the next line is accepted.
  Set(frmCRC->txtInitialization, " 12H ");
  Set(frmCRC->txtXOR, "5h");
  frmCRC->butTest->click();
  // Exactly one message is shown: only the initialization value is bad, and the empty preamble is
  // accepted.
  ASSERT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(prompts_.records[0].text, "Syntax error with the value\n12H");
  EXPECT_EQ(prompts_.records[0].caption, "ERROR");
  // CRC-8 of one zero byte from a zero register, then XOR 5.
  EXPECT_EQ(T(frmCRC->txtCRC1), "5");
}

TEST_F(DialogTest, CalcRefusesAFrameThatIsNotHexadecimal) {
  Set(frmCRC->txtMask, "FF");
  Set(frmCRC->txtFrameDatas, "1G");
  // A frame that is not hexadecimal stops the calculation, so the result fields stay empty.
  frmCRC->butTest->click();
  EXPECT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(T(frmCRC->txtADDResult), "");
}

// Each case has one bad field, and the dialog shows one message for the first bad field only,
// checking in the order of the columns; Size must be a number from 1 to 64.
TEST_F(DialogTest, FieldDialogChecksInOrder) {
  struct Case {
    const char* name;
    const char* size;
    const char* offset;
    const char* resolution;
    bool table;
    const char* display;
    const char* unit;
    const char* message;  // "" when saved
  };
  // Display must be exactly Y, N or P, and a lower-case y set directly is refused. The last case
  // shows that with the table used, Offset and Resolution may be left empty.
  const Case cases[] = {
      {"", "8", "0", "1", false, "Y", "", "Error with 'Name' field (mustn't be NULL)"},
      {"P", "", "0", "1", false, "Y", "", "Error with 'Size' field (must be a value)"},
      {"P", "0", "0", "1", false, "Y", "", "Error with 'Size' field"},
      {"P", "65", "0", "1", false, "Y", "", "Error with 'Size' field"},
      {"P", "abc", "0", "1", false, "Y", "", "Error with 'Size' field"},
      {"P", "64", "", "1", false, "Y", "", "Error with 'Offset' field (must be a value)"},
      {"P", "64", "0", "", false, "Y", "", "Error with 'Resolution' field (must be a value)"},
      {"P", "64", "x1", "1", false, "Y", "", "'x1' is not a valid floating point value"},
      {"P", "64", "0", "1", false, "", "", "Error with 'Display' field (Y, N or P)"},
      {"P", "64", "0", "1", false, "y", "", "Error with 'Display' field (Y, N or P)"},
      {"P", "64", "0", "1", false, "Y", "k;Pa",
       "Error with 'Unite' field (the characters ; \x86 \xAC and line breaks are not permitted)"},
      {"P", "64", "0", "1", false, "Y", "kPa", ""},
      {"P", "8", "", "", true, "N", "", ""},
  };
  for (const Case& c : cases) {
    // The trace joins size and message, which tells the cases apart.
    SCOPED_TRACE(std::string(c.size) + " " + c.message);
    prompts_.Clear();
    // ModalResult is reset before each click so that an mrOk left by an earlier case cannot pass
    // for a save.
    frmRFParameter->ModalResult = toolkit::mrNone;
    Set(frmRFParameter->txtName, c.name);
    Set(frmRFParameter->txtSize, c.size);
    Set(frmRFParameter->txtOffset, c.offset);
    Set(frmRFParameter->txtResolution, c.resolution);
    frmRFParameter->chkTableUsed->setChecked(c.table);
    Set(frmRFParameter->txtDisplay, c.display);
    Set(frmRFParameter->txtUnite, c.unit);
    frmRFParameter->butSave->click();
    if (*c.message) {
      EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{c.message});
      EXPECT_EQ(frmRFParameter->ModalResult, toolkit::mrNone);
    } else {
      EXPECT_TRUE(prompts_.records.empty());
      EXPECT_EQ(frmRFParameter->ModalResult, toolkit::mrOk);
    }
  }
}

// A name that no XML reader takes as an attribute of its row, or one the row has already.
TEST_F(DialogTest, FieldDialogsRefuseNamesThatCannotNameTheirRowsAttribute) {
  struct Case {
    bool computed;
    const char* name;
    const char* unit;
    std::string message;  // "" when saved
  };
  const std::string notXml =
      " is not an XML name (letters, digits, '_', '-' and '.', not beginning with a digit, '-' "
      "or '.'))";
  // The first cases are reserved names and names that are not XML names, then clashes with the
  // other fields. The last two pass: Kel without a unit, and a computed name holding a byte above
  // 0x7F and a dot, with a unit.
  const Case cases[] = {
      {false, "Channel", "",
       "Error with 'Name' field ('Channel' is an attribute that every row has)"},
      {true, "Hex", "", "Error with 'Name' field ('Hex' is an attribute that every row has)"},
      {false, "1st", "", "Error with 'Name' field ('1st'" + notXml},
      {true, "a<b", "", "Error with 'Name' field ('a<b'" + notXml},
      {false, "Temp", "", "Error with 'Name' field ('Temp' is also the field 'Temp')"},
      {true, "TempU", "",
       "Error with 'Name' field ('TempU' is also the unit attribute of the field 'Temp')"},
      {false, "Kel", "K",
       "Error with 'Name' field (its unit attribute 'KelU' is also the computed field 'KelU')"},
      {false, "Kel", "", ""},
      {true, "T\xE9mp.2",
       "\xB0"
       "C",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    prompts_.Clear();
    const std::string& message = c.message;
    // form, save and others point at the plain field dialog unless the case is computed, so one
    // check below serves both dialogs.
    toolkit::TForm* form = frmRFParameter;
    QPushButton* save = frmRFParameter->butSave;
    std::vector<RowField>* others = &frmRFParameter->OtherFields;
    // The computed dialog needs only a name, a formula, a unit and a display letter to reach the
    // name checks.
    if (c.computed) {
      form = frmRFParameterComp;
      save = frmRFParameterComp->butSave;
      others = &frmRFParameterComp->OtherFields;
      Set(frmRFParameterComp->txtName, c.name);
      Set(frmRFParameterComp->txtFormula, "x1");
      Set(frmRFParameterComp->txtUnite, c.unit);
      Set(frmRFParameterComp->txtDisplay, "N");
    } else {
      Set(frmRFParameter->txtName, c.name);
      Set(frmRFParameter->txtSize, "8");
      Set(frmRFParameter->txtOffset, "0");
      Set(frmRFParameter->txtResolution, "1");
      frmRFParameter->chkTableUsed->setChecked(false);
      Set(frmRFParameter->txtDisplay, "N");
      Set(frmRFParameter->txtUnite, c.unit);
    }
    *others = {{"Temp", true, false}, {"KelU", false, true}};
    form->ModalResult = toolkit::mrNone;
    save->click();
    if (!message.empty()) {
      EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{message});
      EXPECT_EQ(form->ModalResult, toolkit::mrNone);
    } else {
      EXPECT_TRUE(prompts_.records.empty());
      EXPECT_EQ(form->ModalResult, toolkit::mrOk);
    }
  }
}

// On a successful save the numbers are written back in normal form ("08" becomes 8, "1.50" becomes
// 1.5, "1e-3" becomes 0.001). Content loses only the ASCII blanks at its ends, and the \xA0 byte
// before the final blank stays.
TEST_F(DialogTest, FieldDialogNormalisesNumbersAndTrimsContent) {
  Set(frmRFParameter->txtName, "Pressure");
  Set(frmRFParameter->txtSize, "08");
  Set(frmRFParameter->txtOffset, "1.50");
  Set(frmRFParameter->txtResolution, "1e-3");
  Set(frmRFParameter->txtDisplay, "Y");
  Set(frmRFParameter->txtContent, "  \xE9t\xE9\xA0 ");
  frmRFParameter->butSave->click();
  EXPECT_EQ(frmRFParameter->ModalResult, toolkit::mrOk);
  EXPECT_EQ(T(frmRFParameter->txtSize), "8");
  EXPECT_EQ(T(frmRFParameter->txtOffset), "1.5");
  EXPECT_EQ(T(frmRFParameter->txtResolution), "0.001");
  EXPECT_EQ(T(frmRFParameter->txtContent), "\xE9t\xE9\xA0");
}

// Display holds one letter: a typed y becomes Y, a second letter is not added, and a letter other
// than Y, N or P is ignored.
TEST_F(DialogTest, KeyFiltersAndTheTableBox) {
  QLineEdit* display = frmRFParameter->txtDisplay;
  display->clear();
  Type(display, Qt::Key_Y, "y");
  EXPECT_EQ(T(display), "Y");
  Type(display, Qt::Key_N, "N");
  EXPECT_EQ(T(display), "Y");
  display->clear();
  Type(display, Qt::Key_Q, "q");
  EXPECT_EQ(T(display), "");

  QLineEdit* unit = frmRFParameter->txtUnite;
  unit->clear();
  // In the unit field the blank and the 0xB0 character are refused, leaving "kC"; the computed
  // dialog's name field likewise refuses a blank.
  for (const QString& ch : {QString("k"), QString(" "), QString(QChar(0xB0)), QString("C")})
    Type(unit, Qt::Key_unknown, ch);
  EXPECT_EQ(T(unit), "kC");
  QLineEdit* name = frmRFParameterComp->txtName;
  name->clear();
  for (const QString& ch : {QString("I"), QString(" "), QString("D")})
    Type(name, Qt::Key_unknown, ch);
  EXPECT_EQ(T(name), "ID");

  // Checking the table box shows the table panel and hides the offset panel without touching the
  // unit, while unchecking it clears the unit.
  frmRFParameter->chkTableUsed->click();  // checked
  EXPECT_FALSE(frmRFParameter->panTableUsed->isHidden());
  EXPECT_TRUE(frmRFParameter->panOffset->isHidden());
  EXPECT_EQ(T(unit), "kC");
  frmRFParameter->chkTableUsed->click();  // unchecked: the unit goes
  EXPECT_EQ(T(unit), "");
  EXPECT_TRUE(frmRFParameter->panTableUsed->isHidden());
}

// Backspace and Delete edit the Display letter of both dialogs, whatever text the platform gives
// the key (X11's Delete carries 0x7F); only character keys are filtered.
TEST_F(DialogTest, EditingKeysWorkInTheDisplayField) {
  const struct {
    Qt::Key key;
    const char* text;
    int caret;
  } keys[] = {{Qt::Key_Backspace, "\b", 1}, {Qt::Key_Delete, "\x7f", 0}, {Qt::Key_Delete, "", 0}};
  for (QLineEdit* display : {frmRFParameter->txtDisplay, frmRFParameterComp->txtDisplay}) {
    for (const auto& k : keys) {
      SCOPED_TRACE(std::to_string(k.key));
      Set(display, "Y");
      display->setCursorPosition(k.caret);
      Type(display, k.key, QString::fromLatin1(k.text));
      EXPECT_EQ(T(display), "");
      // A letter typed after the deletion must be accepted again and upper-cased.
      Type(display, Qt::Key_P, "p");
      EXPECT_EQ(T(display), "P");
    }
  }
}

TEST_F(DialogTest, ComputedFieldDialogNeedsAFormulaOnly) {
  struct Case {
    const char* name;
    const char* formula;
    const char* display;
    const char* message;
  };
  // The formula is not evaluated on save, so an unbalanced one is accepted. A formula with a line
  // break is refused, like a unit with one in the field dialog.
  const Case cases[] = {
      {"", "x1*2", "Y", "Error with 'Name' field (must not be NULL)"},
      {"T", "", "Y", "Error with 'Formula' field (must not be empty)"},
      {"T", "x1*2", "Q", "Error with 'Display' field (Y, N or P)"},
      {"T", "x1\n[RUN]", "Y",
       "Error with 'Formula' field (the characters ; \x86 \xAC and line breaks are not "
       "permitted)"},
      {"T", "((not evaluated", "P", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    prompts_.Clear();
    frmRFParameterComp->ModalResult = toolkit::mrNone;
    Set(frmRFParameterComp->txtName, c.name);
    Set(frmRFParameterComp->txtFormula, c.formula);
    Set(frmRFParameterComp->txtDisplay, c.display);
    frmRFParameterComp->butSave->click();
    if (*c.message)
      EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{c.message});
    else
      EXPECT_EQ(frmRFParameterComp->ModalResult, toolkit::mrOk);
  }
  // Cancel on the processing form sets its ModalResult to mrCancel.
  frmProcessing->butCancel->click();
  EXPECT_EQ(frmProcessing->ModalResult, toolkit::mrCancel);
}

}  // namespace
