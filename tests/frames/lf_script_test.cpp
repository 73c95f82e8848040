// The LF script editor: the script lines, their parameter panels and the LFSCRIPT section.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "common/program_fixture.h"
#include "frames/tfrm_lf_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;

class LFScriptTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
    // Keeps a short name for the LF window that every test drives.
    f = frmLFConf;
  }
  std::vector<std::string> Lines() const { return toolkit::ListItems(f->lstScriptCommands); }
  void SetLines(const std::vector<std::string>& lines) {
    toolkit::SetListItems(f->lstScriptCommands, lines);
  }
  // The menu item of the Add button.
  void Add(const char* command) {
    // Finds the menu action by its text and triggers it as a click would; a missing item fails the
    // test.
    for (QAction* a : f->popScriptAdd->actions())
      if (a->text() == QLatin1String(command)) return a->trigger();
    FAIL() << "no menu item " << command;
  }
  void Select(int row) {
    f->lstScriptCommands->setCurrentRow(row);
    f->lstScriptCommandsClick();
  }
  // What the user types over the whole text of an edit.
  static void Type(QLineEdit* edit, std::string_view text) {
    // Selecting all and inserting replaces the text through the edit, the way typing does, rather
    // than through setText.
    edit->selectAll();
    edit->insert(ToQ(text));
  }
  static std::string Shown(const QLineEdit* edit) { return FromQ(edit->text()); }
  static std::string Shown(const QComboBox* combo) { return FromQ(combo->currentText()); }
  static std::vector<std::string> Choices(const QComboBox* combo) {
    std::vector<std::string> out;
    for (int i = 0; i < combo->count(); ++i) out.push_back(FromQ(combo->itemText(i)));
    return out;
  }
  TfrmLFConf* f = nullptr;
};

TEST_F(LFScriptTest, EveryCommandStartsAsItsNewLineWithItsPanelInFront) {
  struct Case {
    const char* command;
    std::string line;
    // A pointer to the panel member, so each case can name the panel its command brings to the
    // front.
    QGroupBox* TfrmLFConf::*panel;
  };
  const Case cases[] = {
      {"COMMENT", "COMMENT;********** Comment **********", &TfrmLFConf::panComment},
      {"DELAY", "DELAY;100", &TfrmLFConf::panDelay},
      {"END", "END;", &TfrmLFConf::panEnd},
      {"LEVEL", "LEVEL;30", &TfrmLFConf::panLevel},
      {"IDSTART", "IDSTART;123ABC", &TfrmLFConf::panIdStart},
      {"IDSTOP", "IDSTOP;100\xA0N\xA0N", &TfrmLFConf::panIdStop},
      {"RESTART", "RESTART;", &TfrmLFConf::panRestart},
      {"SENDCW",
       "SENDCW;\xA0"
       "10",
       &TfrmLFConf::panSendCW},
      {"SENDF",
       "SENDF;\xA0"
       "1\xA0"
       "10",
       &TfrmLFConf::panSendF},
      {"SET",
       "SET;ID\xA0"
       "0000h",
       &TfrmLFConf::panSet},
      {"WAITIN", "WAITIN;1", &TfrmLFConf::panWaitIn},
  };
  std::vector<std::string> menu;
  for (QAction* a : f->popScriptAdd->actions()) menu.push_back(FromQ(a->text()));
  std::vector<std::string> order;
  for (const Case& c : cases) order.push_back(c.command);
  // The menu lists the commands in the same order as the cases.
  EXPECT_EQ(menu, order);
  // The button opens the menu, which is hidden again so the later triggers run with no popup
  // shown.
  f->butScriptAdd->click();
  EXPECT_TRUE(f->popScriptAdd->isVisible());
  f->popScriptAdd->hide();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // Each command starts from an empty script, a hidden script panel and an unmodified
    // configuration. The one new line, its panel and the modified flag therefore come from Add
    // alone.
    f->lstScriptCommands->clear();
    f->panScript->hide();
    frmMain->ClearModified();
    Add(c.command);
    EXPECT_EQ(Lines(), std::vector<std::string>{c.line});
    EXPECT_EQ(f->lstScriptCommands->currentRow(), 0);
    EXPECT_FALSE((f->*c.panel)->isHidden());
    EXPECT_FALSE(f->panScript->isHidden());
    EXPECT_TRUE(frmMain->Modified);
  }
  // Each panel was filled from its new line.
  EXPECT_FALSE(f->rdbWAITINLevel0->isChecked());
  EXPECT_TRUE(f->rdbWAITINLevel1->isChecked());
  EXPECT_EQ(Shown(f->txtScriptRepetition), "1");
  EXPECT_EQ(Shown(f->txtScriptInterframe), "10");
  EXPECT_EQ(Shown(f->cboScriptFrame), "");
  EXPECT_FALSE(f->panSendFLFData->isHidden());
}

TEST_F(LFScriptTest, NewLineGoesBelowTheSelectionOrAtTheEnd) {
  Add("END");
  EXPECT_EQ(Lines(), std::vector<std::string>{"END;"});
  SetLines({"A;", "B;", "C;"});
  Select(2);
  // With row 2 selected, the new line is inserted just below it at row 3 and becomes the
  // selection.
  Add("DELAY");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"A;", "B;", "C;", "DELAY;100"}));
  EXPECT_EQ(f->lstScriptCommands->currentRow(), 3);
  Select(0);
  Add("RESTART");
  EXPECT_EQ(Lines(), (std::vector<std::string>{"A;", "RESTART;", "B;", "C;", "DELAY;100"}));
  EXPECT_EQ(f->lstScriptCommands->currentRow(), 1);
  // With no row selected, the new line goes at the end, row 5.
  f->lstScriptCommands->setCurrentRow(-1);
  Add("END");
  EXPECT_EQ(Lines().back(), "END;");
  EXPECT_EQ(f->lstScriptCommands->currentRow(), 5);
}

TEST_F(LFScriptTest, TypedParameterRewritesItsPlaceOnly) {
  struct Case {
    const char* command;
    QLineEdit* TfrmLFConf::*edit;
    std::string typed;
    std::string line;
  };
  // The limits traced by these cases are LEVEL 0 to 100, SENDF repetition 1 to 255, interframe 0
  // to 255 and SENDCW duration 1 to 8000000. A value outside them writes (ERROR) in its own place
  // while the other parameters keep their values.
  const Case cases[] = {
      // LEVEL is checked (an integer 0..100), and so are the numbers of SENDF and SENDCW, to
      // the limits of the LF sender.
      {"LEVEL", &TfrmLFConf::txtScriptLevel, "150", "LEVEL;(ERROR)"},
      {"LEVEL", &TfrmLFConf::txtScriptLevel, "abc", "LEVEL;(ERROR)"},
      {"LEVEL", &TfrmLFConf::txtScriptLevel, "-1", "LEVEL;(ERROR)"},
      {"LEVEL", &TfrmLFConf::txtScriptLevel, "", "LEVEL;(ERROR)"},
      {"LEVEL", &TfrmLFConf::txtScriptLevel, "100", "LEVEL;100"},
      {"LEVEL", &TfrmLFConf::txtScriptLevel, "0", "LEVEL;0"},
      // The others are stored as typed; an empty one as (ERROR).
      {"SET", &TfrmLFConf::txtSETValue, "", "SET;ID\xA0(ERROR)"},
      {"SET", &TfrmLFConf::txtSETParameter, "Key",
       "SET;Key\xA0"
       "0000h"},
      {"SET", &TfrmLFConf::txtSETValue,
       "A1\xA0"
       "B2",
       "SET;ID\xA0"
       "A1B2"},  // a typed 0xA0 would split the value
      {"SENDF", &TfrmLFConf::txtScriptRepetition, "300",
       "SENDF;\xA0(ERROR)\xA0"
       "10"},
      {"SENDF", &TfrmLFConf::txtScriptRepetition, "0",
       "SENDF;\xA0(ERROR)\xA0"
       "10"},
      {"SENDF", &TfrmLFConf::txtScriptRepetition, "255",
       "SENDF;\xA0"
       "255\xA0"
       "10"},
      {"SENDF", &TfrmLFConf::txtScriptInterframe, "256",
       "SENDF;\xA0"
       "1\xA0(ERROR)"},
      {"SENDF", &TfrmLFConf::txtScriptInterframe, "x",
       "SENDF;\xA0"
       "1\xA0(ERROR)"},
      {"SENDF", &TfrmLFConf::txtScriptInterframe, "0",
       "SENDF;\xA0"
       "1\xA0"
       "0"},
      {"SENDCW", &TfrmLFConf::txtScriptDuration, "8000000",
       "SENDCW;\xA0"
       "8000000"},
      {"SENDCW", &TfrmLFConf::txtScriptDuration, "8000001", "SENDCW;\xA0(ERROR)"},
      {"SENDCW", &TfrmLFConf::txtScriptDuration, "0", "SENDCW;\xA0(ERROR)"},
      {"SENDCW", &TfrmLFConf::txtScriptDuration, "1",
       "SENDCW;\xA0"
       "1"},
      // The others are stored as typed.
      {"DELAY", &TfrmLFConf::txtScriptDuring, "1.5s", "DELAY;1.5s"},
      {"IDSTART", &TfrmLFConf::txtIdStart, "A1B2C3D4", "IDSTART;A1B2C3D4"},
      {"IDSTOP", &TfrmLFConf::txtIdStopDuring, "250", "IDSTOP;250\xA0N\xA0N"},
      {"COMMENT", &TfrmLFConf::txtCOMMENTValue, "W\xE9 a;b", "COMMENT;W\xE9 a;b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + (" " + c.typed));
    // Each case starts from END selected, so the new line lands at row 1, and the unchanged END
    // shows nothing else is touched.
    SetLines({"END;"});
    Select(0);
    Add(c.command);
    // Cleared after Add, so Modified reflects the typing alone.
    frmMain->ClearModified();
    Type(f->*c.edit, c.typed);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"END;", c.line}));
    EXPECT_TRUE(frmMain->Modified);
  }
}

TEST_F(LFScriptTest, CommentWithASemicolonShowsItsFirstPartAgain) {
  Add("COMMENT");
  Add("END");
  Select(0);
  // Everything after "COMMENT;" is stored, the second semicolon included.
  Type(f->txtCOMMENTValue, "a;b");
  EXPECT_EQ(Lines()[0], "COMMENT;a;b");
  Select(1);
  // Going to another line and back refills the edit from the line split on semicolons, so only "a"
  // shows while the stored line keeps "a;b".
  Select(0);
  EXPECT_EQ(Shown(f->txtCOMMENTValue), "a");
  EXPECT_EQ(Lines()[0], "COMMENT;a;b");
}

TEST_F(LFScriptTest, IdStopBoxesAndWaitInLevels) {
  Add("IDSTOP");
  // IDSTOP holds the duration, then Y or N for the abort box, then Y or N for the display box.
  f->chkIdStopAbort->click();
  EXPECT_EQ(Lines()[0], "IDSTOP;100\xA0Y\xA0N");
  // Turning display on gives Y Y; the second abort click then leaves N Y.
  f->chkIdStopDisplay->click();
  f->chkIdStopAbort->click();
  EXPECT_EQ(Lines()[0], "IDSTOP;100\xA0N\xA0Y");

  Add("WAITIN");
  // The two level radios exclude each other, and each click rewrites the level.
  f->rdbWAITINLevel0->click();
  EXPECT_EQ(Lines()[1], "WAITIN;0");
  EXPECT_FALSE(f->rdbWAITINLevel1->isChecked());
  f->rdbWAITINLevel1->click();
  EXPECT_EQ(Lines()[1], "WAITIN;1");
  EXPECT_FALSE(f->rdbWAITINLevel0->isChecked());
}

TEST_F(LFScriptTest, SelectingALineFillsItsPanelAndWritesNothing) {
  // The lines are hand-made, some short, malformed or unknown, to show that selecting only reads
  // them.
  const std::vector<std::string> script = {
      "SENDF;Wake\xA0"
      "3\xA0"
      "20",
      "SENDF;Short",  // hand-edited: fewer parameters than SENDF uses
      "IDSTOP;5\xA0Y\xA0N",
      "IDSTOP;",
      "WAITIN;(ERROR)",
      "SET;",
      "COMMENT;",
      "END",
      "JUMP;1",
      "",
  };
  SetLines(script);
  frmMain->ClearModified();

  Select(0);
  EXPECT_EQ(Shown(f->cboScriptFrame), "Wake");
  EXPECT_EQ(Shown(f->txtScriptRepetition), "3");
  EXPECT_EQ(Shown(f->txtScriptInterframe), "20");
  Select(1);  // the missing parameters show empty, not the previous line's
  EXPECT_EQ(Shown(f->cboScriptFrame), "Short");
  EXPECT_EQ(Shown(f->txtScriptRepetition), "");
  EXPECT_EQ(Shown(f->txtScriptInterframe), "");
  Select(2);
  EXPECT_EQ(Shown(f->txtIdStopDuring), "5");
  EXPECT_TRUE(f->chkIdStopAbort->isChecked());
  EXPECT_FALSE(f->chkIdStopDisplay->isChecked());
  Select(3);
  EXPECT_EQ(Shown(f->txtIdStopDuring), "");
  EXPECT_FALSE(f->chkIdStopAbort->isChecked());
  Select(4);
  // "(ERROR)" is neither level, so neither radio is checked.
  EXPECT_FALSE(f->rdbWAITINLevel0->isChecked());
  EXPECT_FALSE(f->rdbWAITINLevel1->isChecked());
  Select(5);
  EXPECT_EQ(Shown(f->txtSETParameter), "");
  EXPECT_EQ(Shown(f->txtSETValue), "");
  Select(6);
  EXPECT_EQ(Shown(f->txtCOMMENTValue), "");
  // END without its semicolon is still recognised and brings its panel up.
  Select(7);
  EXPECT_FALSE(f->panEnd->isHidden());
  Select(8);  // an unknown command leaves the panel in front as it was
  EXPECT_FALSE(f->panEnd->isHidden());
  EXPECT_FALSE(f->panScript->isHidden());
  // The empty line changes nothing, no line was rewritten and Modified stays unset.
  Select(9);
  EXPECT_EQ(Lines(), script);
  EXPECT_FALSE(frmMain->Modified);

  // Writing past the end of a short line: the parameters in between read as (ERROR).
  Select(1);
  // Writing the third parameter of a line that has only the first fills the missing second with
  // (ERROR).
  Type(f->txtScriptInterframe, "7");
  EXPECT_EQ(Lines()[1],
            "SENDF;Short\xA0(ERROR)\xA0"
            "7");
  EXPECT_TRUE(frmMain->Modified);
}

TEST_F(LFScriptTest, DeleteAsksAndSelectsTheLineAtTheSamePlace) {
  SetLines({"A;", "B;", "C;"});
  Select(2);
  // No keeps the lines and the flag as they were; the prompt carries the Warning caption.
  prompts_.answers = {toolkit::MsgResult::No};
  f->butScriptDel->click();
  EXPECT_EQ(Lines().size(), 3u);
  EXPECT_FALSE(frmMain->Modified);
  ASSERT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(prompts_.records[0].text, "Are you sure to delete ?");
  EXPECT_EQ(prompts_.records[0].caption, "Warning");

  f->butScriptDel->click();  // an empty queue answers Yes
  EXPECT_EQ(Lines(), (std::vector<std::string>{"A;", "B;"}));
  // Deleting the last row selects the new last row, 1, and hides the script panel.
  EXPECT_EQ(f->lstScriptCommands->currentRow(), 1);
  EXPECT_TRUE(f->panScript->isHidden());
  EXPECT_TRUE(frmMain->Modified);
  Select(0);
  // Deleting row 0 selects the line that moves up into row 0.
  f->butScriptDel->click();
  EXPECT_EQ(Lines(), std::vector<std::string>{"B;"});
  EXPECT_EQ(f->lstScriptCommands->currentRow(), 0);
  // Deleting the only line leaves no selection, -1.
  f->butScriptDel->click();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(f->lstScriptCommands->currentRow(), -1);
  prompts_.Clear();
  f->butScriptDel->click();  // nothing selected: nothing asked
  EXPECT_TRUE(prompts_.records.empty());
}

TEST_F(LFScriptTest, DeleteAllAsksAndEmptiesTheScript) {
  f->butSupprimerTout->click();  // an empty script: nothing asked
  EXPECT_TRUE(prompts_.records.empty());
  Add("LEVEL");
  Add("END");
  frmMain->ClearModified();
  prompts_.answers = {toolkit::MsgResult::No};
  // No keeps both lines and the unmodified state.
  f->butSupprimerTout->click();
  EXPECT_EQ(Lines().size(), 2u);
  EXPECT_FALSE(frmMain->Modified);
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"Are you sure to delete ?"});
  EXPECT_EQ(prompts_.records[0].caption, "Warning");
  // With an empty answer queue the prompt answers Yes, and every line goes, the selection with
  // them.
  f->butSupprimerTout->click();
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(f->lstScriptCommands->currentRow(), -1);
  EXPECT_TRUE(f->panScript->isHidden());
  EXPECT_TRUE(frmMain->Modified);
}

TEST_F(LFScriptTest, CopyAppendsAndMovesMoveTheSelection) {
  SetLines({"A;", "B;", "C;"});
  Select(0);
  // The copy of A goes at the end while row 0 stays selected.
  f->butScriptCopy->click();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"A;", "B;", "C;", "A;"}));
  EXPECT_EQ(f->lstScriptCommands->currentRow(), 0);
  EXPECT_TRUE(frmMain->Modified);
  // Bas moves the selected line down one row and the selection with it; Haut moves it back.
  f->butScriptBas->click();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"B;", "A;", "C;", "A;"}));
  EXPECT_EQ(f->lstScriptCommands->currentRow(), 1);
  f->butScriptHaut->click();
  EXPECT_EQ(Lines(), (std::vector<std::string>{"A;", "B;", "C;", "A;"}));
}

TEST_F(LFScriptTest, FrameChoosersOfferOnlyFramesOfTheirType) {
  // Data 1 marks a data frame and Data 0 a carrier.
  toolkit::SetListItems(f->lstFrames, {"Name:Wake\xAC"
                                       "Data:1\xAC",
                                       "Name:Carrier\xAC"
                                       "Data:0\xAC",
                                       "Name:Sleep\xAC"
                                       "Data:1\xAC"});
  Add("SENDF");
  // Opening the list fills it with the data frames only, in list order.
  f->cboScriptFrame->showPopup();
  f->cboScriptFrame->hidePopup();
  EXPECT_EQ(Choices(f->cboScriptFrame), (std::vector<std::string>{"Wake", "Sleep"}));
  EXPECT_EQ(Shown(f->cboScriptFrame), "");  // dropping down writes nothing
  f->cboScriptFrame->setCurrentIndex(1);
  // setCurrentIndex alone writes nothing; the activated signal, as a user's choice sends it,
  // stores the name.
  emit f->cboScriptFrame->activated(1);
  EXPECT_EQ(Lines()[0],
            "SENDF;Sleep\xA0"
            "1\xA0"
            "10");
  // A typed name is stored even when no frame carries it.
  Type(f->cboScriptFrame->lineEdit(), "Typed");
  EXPECT_EQ(Lines()[0],
            "SENDF;Typed\xA0"
            "1\xA0"
            "10");
  // A key typed shows what the line stores, never a name it could complete to.
  frmMain->SelectTab(0);
  frmMain->show();
  frmMain->activateWindow();
  f->pages->setCurrentWidget(f->sheetScript);
  f->cboScriptFrame->lineEdit()->setFocus();
  QApplication::processEvents();
  f->cboScriptFrame->lineEdit()->clear();
  // Shift+S typed into the cleared edit.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_S, Qt::ShiftModifier, QStringLiteral("S"));
  QApplication::sendEvent(f->cboScriptFrame->lineEdit(), &key);
  EXPECT_EQ(Shown(f->cboScriptFrame), "S");
  EXPECT_EQ(Lines()[0],
            "SENDF;S\xA0"
            "1\xA0"
            "10");
  Type(f->cboScriptFrame->lineEdit(), "Typed");
  // Reopening the list refills the choices but keeps the typed text in the edit.
  f->cboScriptFrame->showPopup();
  f->cboScriptFrame->hidePopup();
  EXPECT_EQ(Shown(f->cboScriptFrame), "Typed");

  Add("SENDCW");
  f->cboSendCWFrame->showPopup();
  f->cboSendCWFrame->hidePopup();
  // SENDCW offers only the carrier frame.
  EXPECT_EQ(Choices(f->cboSendCWFrame), std::vector<std::string>{"Carrier"});
  f->cboSendCWFrame->setCurrentIndex(0);
  // Choosing it writes the name before the duration, which keeps its 10.
  emit f->cboSendCWFrame->activated(0);
  EXPECT_EQ(Lines()[1],
            "SENDCW;Carrier\xA0"
            "10");
}

TEST_F(LFScriptTest, ScriptSectionRoundTripsTheSeparators) {
  // A configuration without any frame is not saved.
  toolkit::SetListItems(f->lstFrames, {"Name:R\xE9veil\xAC"
                                       "Data:1\xAC"});
  // SENDF with a typed name, then SET, so the 0xA0 separators and the byte 0xE9 are saved.
  Add("SENDF");
  Type(f->cboScriptFrame->lineEdit(), "R\xE9veil");
  Add("SET");
  const std::vector<std::string> script = Lines();
  ASSERT_EQ(script[0],
            "SENDF;R\xE9veil\xA0"
            "1\xA0"
            "10");
  ASSERT_TRUE(frmMain->ConfigurationFile(Home("script.cfg"), 1));
  // Mode 3 clears the script and hides its panel, so the reload in mode 2 must restore every line.
  frmMain->ConfigurationFile("", 3);
  EXPECT_TRUE(Lines().empty());
  EXPECT_TRUE(f->panScript->isHidden());
  frmMain->ConfigurationFile(Home("script.cfg"), 2);
  EXPECT_EQ(Lines(), script);
  frmMain->ClearModified();
  // Selecting the reloaded line fills the panel with the same parts and does not mark the
  // configuration.
  Select(0);
  EXPECT_EQ(Shown(f->cboScriptFrame), "R\xE9veil");
  EXPECT_EQ(Shown(f->txtScriptRepetition), "1");
  EXPECT_EQ(Shown(f->txtScriptInterframe), "10");
  EXPECT_FALSE(frmMain->Modified);
}

}  // namespace
