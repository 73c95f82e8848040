// The run configuration window: its set-up, handlers and colour rules, and the RUNCONF section.
#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QToolButton>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "app/tfrm_log.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "model/configuration.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using runconf::TShape;
using toolkit::FromQ;
using toolkit::ToQ;

std::string Text(const QLineEdit* e) {
  return FromQ(e->text());
}
std::string Text(const QComboBox* c) {
  return FromQ(c->currentText());
}
std::string Flag(bool b) {
  return b ? "1" : "0";
}
// The checked member of the radio's group, or "none".
std::string Checked(const QRadioButton* member) {
  // Walks the buttons of the member's group, so the member must belong to one, and returns the
  // object name of the first checked button.
  for (const QAbstractButton* b : member->group()->buttons())
    if (b->isChecked()) return FromQ(b->objectName());
  return "none";
}
// Colours are compared as their "#rrggbb" names.
std::string Colour(const QColor& c) {
  return FromQ(c.name());
}
std::vector<std::string> Items(const QComboBox* c) {
  std::vector<std::string> items;
  for (int i = 0; i < c->count(); ++i) items.push_back(FromQ(c->itemText(i)));
  return items;
}

// Sends only key-press events, one per character, each carrying the character as its text. A '\b'
// goes out as Backspace so that editors filtering on the key delete; every other character goes
// out as an unknown key with its text.
void Type(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    const int key = ch == QChar('\b') ? int(Qt::Key_Backspace) : int(Qt::Key_unknown);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(w, &press);
  }
}

// The user picks an item of a combo.
void Pick(QComboBox* c, const char* text) {
  // A missing item fails the test at once instead of picking index -1.
  const int i = c->findText(ToQ(text));
  ASSERT_GE(i, 0) << text;
  // Setting the index alone does not emit activated, which Qt sends only for user choices, so it
  // is emitted here to reach the handlers bound to it.
  c->setCurrentIndex(i);
  emit c->activated(i);
}

class RunConfTest : public ProgramTest {
 protected:
  // Every test starts the program with an empty argument and works on its run configuration
  // window.
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
    f = frmRunConf;
  }
  // The three helpers call the same routine in different modes. Mode 2 loads a filled IniFile,
  // mode 1 fills an empty one whose text is returned, and mode 3 with no file resets the window.
  void Read(const std::string& text) {
    toolkit::IniFile ini;
    ini.SetText(text);
    f->ConfigurationIni(&ini, 2);
  }
  std::string Write() {
    toolkit::IniFile ini;
    f->ConfigurationIni(&ini, 1);
    return ini.Text();
  }
  void Reset() { f->ConfigurationIni(nullptr, 3); }

  // Unnamed widgets and Qt's own "qt_" children are skipped, which leaves the designer's controls
  // keyed by object name.
  std::vector<QWidget*> Named() const {
    std::vector<QWidget*> out;
    for (QWidget* w : f->findChildren<QWidget*>())
      if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_")))
        out.push_back(w);
    return out;
  }

  // Every control away from the designer's, the reset and the missing values; a second pass
  // with other = true moves each of them again, to other values.
  void Scramble(bool other = false) {
    // The "?" and "!" marks, and the first versus last index, make the two passes give different
    // values. A value that matches the first pass after the second has run must therefore have
    // been restored by a read.
    const QString mark = other ? QStringLiteral("!") : QStringLiteral("?");
    for (QWidget* w : Named()) {
      const QString name = w->objectName();
      if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(name + mark);
      if (auto* c = qobject_cast<QComboBox*>(w))
        c->isEditable() ? c->setEditText(name + mark)
                        : c->setCurrentIndex(other ? 0 : c->count() - 1);
      // Check boxes are toggled rather than set, so each pass moves them from whatever they held.
      if (auto* b = qobject_cast<QCheckBox*>(w)) b->setChecked(!b->isChecked());
    }
    // Each button group ends on its last button in the first pass and on its first button in the
    // second.
    for (QButtonGroup* g : f->findChildren<QButtonGroup*>())
      (other ? g->buttons().front() : g->buttons().back())->setChecked(true);
    for (int k = 1; k <= 4; ++k) f->SetModulation(k, other ? "FSK" : "ASK");
    const std::string o = other ? "o" : "";
    // The lists hold an empty item, a non-ASCII name and a repeated name, so writing and reading
    // must carry all of them.
    toolkit::SetListItems(f->lstFrames1, {"Alpha" + o, "", "Beta"});
    toolkit::SetListItems(f->lstFrames3, {"\xE9t\xE9" + o});
    toolkit::SetListItems(f->lstFrames4, {"Alpha", "Alpha" + o});
    // The phase records are not widgets, so they are set directly and compared by Snapshot.
    for (int p = 0; p < 4; ++p) {
      f->EMCPhases[p].RFFrameName = "RF" + o + std::to_string(p);
      f->EMCPhases[p].NbFrames = 10 + p + (other ? 5 : 0);
      f->EMCPhases[p].FieldsText = "P;None;;;\x86Q;List;*;;Y" + o;
    }
    // Only the first TSTLF phase record is scrambled and compared.
    f->TSTLFPhases[0].RFFrameName = "TRF" + o;
    f->TSTLFPhases[0].FieldsText = "T;Tol.;1.0;0.1;N" + o;
  }

  // What the window shows of every named control, plus the phase records.
  std::map<std::string, std::string> Snapshot() const {
    // Each kind of control contributes what the file or the handlers can change. For a combo this
    // is its text when editable or else its index, plus its enabled flag and base colour. For any
    // button, check boxes and radios included, it is the checked flag, text, hidden and enabled
    // flags and text colour.
    std::map<std::string, std::string> s;
    for (QWidget* w : Named()) {
      std::string v;
      if (auto* e = qobject_cast<QLineEdit*>(w)) v = Text(e);
      if (auto* c = qobject_cast<QComboBox*>(w))
        v = (c->isEditable() ? Text(c) : std::to_string(c->currentIndex())) + Flag(c->isEnabled()) +
            Colour(c->palette().color(QPalette::Base));
      if (auto* b = qobject_cast<QAbstractButton*>(w))
        v = Flag(b->isChecked()) + FromQ(b->text()) + Flag(b->isHidden()) + Flag(b->isEnabled()) +
            Colour(b->palette().color(QPalette::ButtonText));
      if (auto* l = qobject_cast<QListWidget*>(w))
        for (const std::string& item : toolkit::ListItems(l)) v += item + "|";
      if (auto* sh = dynamic_cast<TShape*>(w)) v = Colour(sh->BrushColor()) + Flag(sh->isHidden());
      // Frames and labels append their hidden flag, so panels shown or hidden by the mode radios
      // are compared too.
      if (qobject_cast<QFrame*>(w) || qobject_cast<QLabel*>(w)) v += Flag(w->isHidden());
      s[FromQ(w->objectName())] = v;
    }
    // The phase records join their frame name, frame count and field text under keys of their own.
    for (int p = 0; p < 4; ++p) {
      const auto& r = f->EMCPhases[p];
      s["EMCPhase" + std::to_string(p)] =
          r.RFFrameName + "|" + std::to_string(r.NbFrames) + "|" + r.FieldsText;
    }
    s["TSTLF"] = f->TSTLFPhases[0].RFFrameName + "|" + f->TSTLFPhases[0].FieldsText;
    return s;
  }

  TfrmRunConf* f = nullptr;
};

TEST_F(RunConfTest, SetUpListsTheReceiverTypesSortedAndLeavesNoConfigurationChosen) {
  // The receiver types are listed in sorted order, and all four channel combos hold the same list.
  const std::vector<std::string> receivers = {
      "LF 125.00kHz", "LSE Magnetic", "LSE Optical", "RF 314.82MHz", "RF 315.00MHz", "RF 433.92MHz",
      "RF 434.42MHz", "Specific1",    "Specific2",   "Specific3",    "Specific4"};
  for (const QComboBox* c : {f->cbo1, f->cbo2, f->cbo3, f->cbo4}) EXPECT_EQ(Items(c), receivers);
  // The interframe combo holds the 256 values 0 through 255 as text.
  ASSERT_EQ(f->cboInterFrame->count(), 256);
  EXPECT_EQ(Text(f->cboInterFrame), "0");  // the start's new configuration
  EXPECT_EQ(FromQ(f->cboInterFrame->itemText(255)), "255");
  // The window opens on the LF parameters page.
  EXPECT_EQ(f->PageControl->currentWidget(), f->tabLFParameters);

  // The start's new configuration ran every handler of the window, yet nothing was chosen.
  EXPECT_TRUE(frmMain->NoConfiguration);
  EXPECT_FALSE(frmMain->Modified);
  EXPECT_EQ(frmMain->CurrentLFMode(), 0);
  // A reset after scrambling still leaves no configuration chosen and nothing modified, so the
  // handlers a reset fires do not mark the file modified.
  Scramble();
  frmMain->NoConfiguration = true;
  frmMain->ClearModified();
  frmMain->ConfigurationFile(frmMain->ConfigurationName, 3);
  EXPECT_TRUE(frmMain->NoConfiguration);
  EXPECT_FALSE(frmMain->Modified);
}

TEST_F(RunConfTest, NewConfigurationAndEmptyFileGiveTheirOwnValues) {
  struct Row {
    const char* what;
    std::function<std::string()> value;
    const char* reset;
    const char* missing;
  };
  auto* w = f;
  // A reset and an empty file give different values: the reset sets counts of 100 and phase names
  // 1 to 4, while the empty file gives 50 and Phase1 to Phase4. The last four rows are left alone
  // by a reset, so they still show Scramble's values, while the empty file sets them.
  const Row rows[] = {
      {"cboNFull", [w] { return Text(w->cboNFull); }, "100", "50"},
      {"cboNDatas", [w] { return Text(w->cboNDatas); }, "100", "50"},
      {"cboNFull item", [w] { return std::to_string(w->cboNFull->currentIndex()); }, "3", "2"},
      {"cboDisplayedDigits", [w] { return Text(w->cboDisplayedDigits); }, "4", "4"},
      {"cboEMCBaudrate", [w] { return Text(w->cboEMCBaudrate); }, "9600", "19200"},
      {"cboTSTLFBaudrate", [w] { return Text(w->cboTSTLFBaudrate); }, "9600", "19200"},
      {"txtPhase1", [w] { return Text(w->txtPhase1); }, "1", "Phase1"},
      {"txtPhase4", [w] { return Text(w->txtPhase4); }, "4", "Phase4"},
      {"txtSilentPhase2", [w] { return Text(w->txtSilentPhase2); }, "1", "0.0"},
      {"txtSilentTSTLF", [w] { return Text(w->txtSilentTSTLF); }, "1", "1"},
      {"cboInterFrame", [w] { return Text(w->cboInterFrame); }, "0", "1"},
      {"chkUncompleted", [w] { return Flag(w->chkUncompleted->isChecked()); }, "1", "0"},
      {"LF mode", [w] { return Checked(w->rdbLFManual); }, "rdbLFManual", "rdbLFManual"},
      {"ID filter", [w] { return Checked(w->rdbIDAll); }, "rdbIDAll", "rdbIDAll"},
      {"phase 2 RF", [w] { return Checked(w->rdbPhase2_X); }, "rdbPhase2_X", "rdbPhase2_X"},
      {"output", [w] { return Checked(w->rdbPhaseOutput); }, "rdbPhaseOutput", "rdbPhaseOutput"},
      {"txtDurationPhase1", [w] { return Text(w->txtDurationPhase1); }, "10", "10"},
      {"txtDurationTSTLF", [w] { return Text(w->txtDurationTSTLF); }, "10", "10"},
      {"txtRecalibration", [w] { return Text(w->txtRecalibration); }, "2400", "2400"},
      {"cboLFPhase3", [w] { return Text(w->cboLFPhase3); }, "(No emission)", "(No emission)"},
      {"cboTSTLF", [w] { return Text(w->cboTSTLF); }, "(No emission)", "(No emission)"},
      {"chkCalibration", [w] { return Flag(w->chkCalibration->isChecked()); }, "1", "1"},
      {"txtAlertWave1", [w] { return Text(w->txtAlertWave1); }, "-none-", "-none-"},
      {"txtAlertField1", [w] { return Text(w->txtAlertField1); }, "Pressure", "Pressure"},
      {"txtMeterMax", [w] { return Text(w->txtMeterMax); }, "100.0", "100.0"},
      {"txtCSVLines", [w] { return Text(w->txtCSVLines); }, "32000", "32000"},
      {"lstFrames1", [w] { return std::to_string(w->lstFrames1->count()); }, "0", "0"},
      {"EMC phase 3 RF frame",
       [w] { return w->EMCPhases[2].RFFrameName + std::to_string(w->EMCPhases[2].NbFrames); }, "0",
       "0"},
      {"TSTLF fields", [w] { return w->TSTLFPhases[0].FieldsText; }, "", ""},
      // A new configuration leaves these as they are.
      {"cbo2", [w] { return Text(w->cbo2); }, "cbo2?", ""},
      {"butAskFsk3", [w] { return FromQ(w->butAskFsk3->text()); }, "ASK", "FSK"},
      {"chkNoFiles", [w] { return Flag(w->chkNoFiles->isChecked()); }, "1", "0"},
      {"rdbEMCCom", [w] { return Flag(w->rdbEMCCom->isChecked()); }, "0", "1"},
  };
  // rdbEMCCom is cleared after scrambling, so a "1" after the read shows that the read itself
  // checked it.
  auto prepare = [this] {
    Scramble();
    f->rdbEMCCom->setChecked(false);
  };
  prepare();
  Reset();
  for (const Row& r : rows) EXPECT_EQ(r.value(), r.reset) << "reset: " << r.what;
  prepare();
  // An empty text has no RUNCONF section, so every key takes its missing default.
  Read("");
  for (const Row& r : rows) EXPECT_EQ(r.value(), r.missing) << "missing: " << r.what;
}

TEST_F(RunConfTest, AlertGroupsWithEveryKeyAbsentEndOnTheirLastMember) {
  // With every key absent, each alert group ends on its last member. A reset instead picks Inf,
  // the Blink1_500 or Fix2 member, and WaveNo.
  Read("");
  EXPECT_EQ(Checked(f->chkAlertInf1), "chkAlertSup1");
  EXPECT_EQ(Checked(f->chkAlertFix1), "chkAlertBlink1_2000");
  EXPECT_EQ(Checked(f->chkAlertWaveNo1), "chkAlertWaveYes1");
  EXPECT_EQ(Checked(f->chkAlertInf2), "chkAlertSup2");
  EXPECT_EQ(Checked(f->chkAlertFix2), "chkAlertBlink2_2000");
  EXPECT_EQ(Checked(f->chkAlertWaveNo2), "chkAlertWaveYes2");
  Reset();
  EXPECT_EQ(Checked(f->chkAlertInf1), "chkAlertInf1");
  EXPECT_EQ(Checked(f->chkAlertFix1), "chkAlertBlink1_500");
  EXPECT_EQ(Checked(f->chkAlertWaveNo1), "chkAlertWaveNo1");
  EXPECT_EQ(Checked(f->chkAlertInf2), "chkAlertInf2");
  EXPECT_EQ(Checked(f->chkAlertFix2), "chkAlertFix2");
  EXPECT_EQ(Checked(f->chkAlertWaveNo2), "chkAlertWaveNo2");
}

TEST_F(RunConfTest, RadioGroupsShowTheFileAsItIs) {
  struct Case {
    const char* keys;
    const char* lfMode;
    const char* phase1;
  };
  // rdbRFModePhase1 maps 1 to X, 2 to N and 3 to Y. The values 0 and 7 leave none checked, and a
  // non-numeric value gives X. Manual=0 alone leaves no LF mode checked. EMC=1 wins over Manual=1,
  // and a non-numeric Manual checks Manual.
  const Case cases[] = {
      {"Manual=0\r\nrdbRFModePhase1=0\r\n", "none", "none"},
      {"Manual=1\r\nEMC=1\r\nScript=0\r\nrdbRFModePhase1=2\r\n", "rdbLFEMC", "rdbPhase1_N"},
      {"Manual=0\r\nTSTLF=1\r\nrdbRFModePhase1=3\r\n", "rdbLFTSTLF", "rdbPhase1_Y"},
      {"Manual=junk\r\nrdbRFModePhase1=7\r\n", "rdbLFManual", "none"},
      {"rdbRFModePhase1=x\r\n", "rdbLFManual", "rdbPhase1_X"},
  };
  for (const Case& c : cases) {
    // Other members are checked first, so each case also shows the read unchecking them.
    f->rdbLFScript->setChecked(true);
    f->rdbPhase1_Y->setChecked(true);
    Read(std::string("[RUNCONF]\r\n") + c.keys);
    EXPECT_EQ(Checked(f->rdbLFManual), c.lfMode) << c.keys;
    EXPECT_EQ(Checked(f->rdbPhase1_X), c.phase1) << c.keys;
  }
  // CurrentLFMode is 0 with Manual checked and -1 with no mode checked.
  EXPECT_EQ(frmMain->CurrentLFMode(), 0);
  Read("[RUNCONF]\r\nManual=0\r\n");
  EXPECT_EQ(frmMain->CurrentLFMode(), -1);
  // Once loaded, the groups are exclusive again.
  f->rdbLFScript->click();
  f->rdbLFEMC->click();
  EXPECT_EQ(Checked(f->rdbLFManual), "rdbLFEMC");
  EXPECT_FALSE(f->rdbLFScript->isChecked());
}

TEST_F(RunConfTest, WriteThenReadRestoresEveryKeptControl) {
  Scramble();
  // The four RF tests of the phases as the file numbers them: 1, 2, 3 and none checked.
  f->rdbPhase1_X->setChecked(true);
  f->rdbPhase2_N->setChecked(true);
  f->rdbPhase3_Y->setChecked(true);
  // An exclusive group will not let its checked button be unchecked, so exclusivity is lifted to
  // clear phase 4 and then restored.
  QButtonGroup* g4 = f->rdbPhase4_X->group();
  g4->setExclusive(false);
  for (QAbstractButton* b : g4->buttons()) b->setChecked(false);
  g4->setExclusive(true);
  f->rdbEMCCom->setChecked(true);
  f->rdbLFEMC->setChecked(true);
  f->chk1->setChecked(true);
  f->chk2->setChecked(false);
  const auto before = Snapshot();

  // The file numbers the RF tests X as 1, N as 2, Y as 3 and none as 0. A checked controller link
  // is written as EMCSimulation 0. NbDescription1 counts the empty item, whose key L1_1 is written
  // with an empty value.
  const std::string text = Write();
  toolkit::IniFile written;
  written.SetText(text);
  for (int p = 1; p <= 4; ++p)
    EXPECT_EQ(written.ReadInteger("RUNCONF", "rdbRFModePhase" + std::to_string(p), -1),
              std::vector<int>({1, 2, 3, 0})[p - 1]);
  EXPECT_EQ(written.ReadString("RUNCONF", "EMCSimulation", ""), "0");
  EXPECT_EQ(written.ReadString("RUNCONF", "NbDescription1", ""), "3");
  EXPECT_TRUE(written.ValueExists("RUNCONF", "L1_1"));
  EXPECT_EQ(written.ReadString("RUNCONF", "L1_1", "?"), "");

  // Every kept control moved again, then read back; the others keep what the second pass set.
  Scramble(true);
  Read(text);
  const auto after = Snapshot();
  // These controls are not written to the file, so they keep the second pass's values and differ
  // from the snapshot.
  const std::set<std::string> notKept = {"chkReject",   "chkColoration",     "cboMaxID",
                                         "rdbTSTLFCom", "chkTSTLFOutFields", "txtCopyID",
                                         "cboFirst"};
  // Equal sizes show that reading neither added nor removed a named widget.
  ASSERT_EQ(after.size(), before.size());
  for (const auto& [name, value] : before) {
    if (notKept.count(name)) continue;
    EXPECT_EQ(after.at(name), value) << name;
  }
  for (const std::string& name : notKept) EXPECT_NE(after.at(name), before.at(name)) << name;

  // Without the controller link, and with no EMCSimulation key at all.
  f->rdbEMCCom->setChecked(false);
  const std::string simulation = Write();
  f->rdbEMCCom->setChecked(true);
  Read(simulation);
  EXPECT_FALSE(f->rdbEMCCom->isChecked());
  toolkit::IniFile without;
  without.SetText(simulation);
  EXPECT_EQ(without.ReadString("RUNCONF", "EMCSimulation", ""), "1");
  // EMCSimulation=2 also leaves the link unchecked, while a file with no EMCSimulation key checks
  // it.
  Read("[RUNCONF]\r\nEMCSimulation=2\r\n");
  EXPECT_FALSE(f->rdbEMCCom->isChecked());
  Read("[RUNCONF]\r\nEMCPort=3\r\n");
  EXPECT_TRUE(f->rdbEMCCom->isChecked());
}

TEST_F(RunConfTest, KeysAroundTheChannelListsStandInTheirOrder) {
  // List 1's empty second item still gets its L1_1 key, while list 4 gets only L4_0.
  toolkit::SetListItems(f->lstFrames1, {"A", ""});
  toolkit::SetListItems(f->lstFrames4, {"B"});
  std::vector<std::string> keys;
  std::istringstream in(Write());
  // Keys are gathered in file order, and the section line, which has no '=', is skipped. The check
  // and type keys come first, then the modulations, then each list's count followed by its items,
  // so a channel with an empty list writes only its count.
  for (std::string line; std::getline(in, line);)
    if (const auto eq = line.find('='); eq != std::string::npos) keys.push_back(line.substr(0, eq));
  const std::vector<std::string> head = {
      "chk1",           "chk2",           "chk3",  "chk4",  "cbo1",           "cbo2",
      "cbo3",           "cbo4",           "Mode1", "Mode2", "Mode3",          "Mode4",
      "Uncompleted",    "NbDescription1", "L1_0",  "L1_1",  "NbDescription2", "NbDescription3",
      "NbDescription4", "L4_0",           "Manual"};
  ASSERT_GT(keys.size(), head.size());
  EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + head.size()), head);
  EXPECT_EQ(keys.back(), "txtAlertWave2");
}

TEST_F(RunConfTest, AnUncheckedChannelIsWhiteAndDisabledAfterEveryRoutine) {
  // Each routine must paint an unchecked channel's combo white and disable its modulation button:
  // 1 writes, 2 reads and 3 resets. A checked channel is pale green and enabled.
  const std::string file = "[RUNCONF]\r\nchk1=1\r\nchk2=0\r\ncbo2=RF 433.92MHz\r\nMode2=ASK\r\n";
  for (int mode : {1, 2, 3}) {
    f->chk1->setChecked(false);
    f->chk2->setChecked(true);
    EXPECT_EQ(f->cbo2->palette().color(QPalette::Base), QColor(196, 255, 196));
    EXPECT_TRUE(f->cbo2->isEnabled());
    if (mode == 1) {
      // Put out of step with its box: the save brings it back.
      f->chk2->setChecked(false);
      QPalette green = f->cbo2->palette();
      green.setColor(QPalette::Base, QColor(196, 255, 196));
      f->cbo2->setPalette(green);
      f->cbo2->setEnabled(true);
      f->butAskFsk2->setEnabled(true);
    }
    if (mode == 1) Write();
    if (mode == 2) Read(file);
    if (mode == 3) Reset();
    EXPECT_FALSE(f->chk2->isChecked()) << mode;
    EXPECT_EQ(f->cbo2->palette().color(QPalette::Base), QColor(Qt::white)) << mode;
    EXPECT_FALSE(f->cbo2->isEnabled()) << mode;
    EXPECT_FALSE(f->butAskFsk2->isEnabled()) << mode;
    // The read loads cbo2's type even though its channel stays unchecked, and paints the checked
    // channel 1 green.
    if (mode == 2) {
      EXPECT_EQ(Text(f->cbo2), "RF 433.92MHz");
      EXPECT_EQ(f->cbo1->palette().color(QPalette::Base), QColor(196, 255, 196));
      EXPECT_TRUE(f->butAskFsk1->isEnabled());
    }
  }
}

TEST_F(RunConfTest, ReceiverTypeSetsTheModulationButton) {
  // Picking an LF receiver hides the modulation button and empties its text, and the pick marks
  // the configuration modified.
  f->chk1->setChecked(true);
  frmMain->ClearModified();
  Pick(f->cbo1, "LF 125.00kHz");
  EXPECT_TRUE(f->butAskFsk1->isHidden());
  EXPECT_EQ(FromQ(f->butAskFsk1->text()), "");
  EXPECT_TRUE(frmMain->Modified);

  // Picking an RF type resets the button to FSK in blue, even after ASK was set. Each click then
  // switches between ASK, shown green, and FSK.
  f->SetModulation(1, "ASK");
  Pick(f->cbo1, "RF 433.92MHz");
  EXPECT_FALSE(f->butAskFsk1->isHidden());
  EXPECT_EQ(FromQ(f->butAskFsk1->text()), "FSK");
  EXPECT_EQ(f->butAskFsk1->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
  frmMain->ClearModified();
  f->butAskFsk1->click();
  EXPECT_EQ(FromQ(f->butAskFsk1->text()), "ASK");
  EXPECT_EQ(f->butAskFsk1->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
  EXPECT_TRUE(frmMain->Modified);
  f->butAskFsk1->click();
  EXPECT_EQ(FromQ(f->butAskFsk1->text()), "FSK");

  // Loaded: an LF receiver hides its button whatever the file says; the others take the file's.
  Read(
      "[RUNCONF]\r\ncbo1=LF 125.00kHz\r\nMode1=ASK\r\ncbo2=RF 315.00MHz\r\nMode2=ASK\r\n"
      "cbo3=Specific1\r\nMode3=\r\ncbo4=RF 315.00MHz\r\n");
  // Specific1 with an empty Mode3 hides its button, and cbo4 with no Mode4 key shows FSK in blue.
  EXPECT_TRUE(f->butAskFsk1->isHidden());
  EXPECT_EQ(FromQ(f->butAskFsk1->text()), "");
  EXPECT_FALSE(f->butAskFsk2->isHidden());
  EXPECT_EQ(FromQ(f->butAskFsk2->text()), "ASK");
  EXPECT_EQ(f->butAskFsk2->palette().color(QPalette::ButtonText), QColor(0, 128, 0));
  EXPECT_TRUE(f->butAskFsk3->isHidden());
  EXPECT_EQ(FromQ(f->butAskFsk4->text()), "FSK");
  EXPECT_EQ(f->butAskFsk4->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
}

TEST_F(RunConfTest, DescriptionChooserAddsToTheChannelThatOpenedIt) {
  // The chooser lists the Name field of each RF frame. It opens where the Add button sits on the
  // RF tab and remembers which list opened it.
  toolkit::SetListItems(frmRFConf->lstFrames, {"Name:Alpha\xAC", "Name:B\xE9ta\xAC"});
  f->butAdd2->click();
  EXPECT_FALSE(f->panListeDescriptions->isHidden());
  EXPECT_EQ(toolkit::ListItems(f->lstDescriptions), (std::vector<std::string>{"Alpha", "B\xE9ta"}));
  EXPECT_EQ(f->DescriptionTarget, f->lstFrames2);
  EXPECT_EQ(f->panListeDescriptions->pos(), f->butAdd2->mapTo(f->tabRFParameters, QPoint(0, 0)));

  // A click adds the chosen name to that list, closes the chooser, forgets the target and marks
  // the configuration modified.
  frmMain->ClearModified();
  f->lstDescriptions->setCurrentRow(1);
  emit f->lstDescriptions->itemClicked(f->lstDescriptions->item(1));
  EXPECT_EQ(toolkit::ListItems(f->lstFrames2), std::vector<std::string>{"B\xE9ta"});
  EXPECT_TRUE(f->panListeDescriptions->isHidden());
  EXPECT_EQ(f->DescriptionTarget, nullptr);
  EXPECT_TRUE(frmMain->Modified);
  f->lstDescriptionsClick();  // the chooser is closed: nothing more is added
  EXPECT_EQ(f->lstFrames2->count(), 1);

  // The same name twice; then Escape closes the chooser without adding.
  f->butAdd2->click();
  f->lstDescriptions->setCurrentRow(1);
  f->lstDescriptionsClick();
  f->butAdd2->click();
  // Escape sent to the list closes the chooser, so the click after it adds nothing, while the
  // earlier click added the same name a second time.
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(f->lstDescriptions, &escape);
  EXPECT_TRUE(f->panListeDescriptions->isHidden());
  f->lstDescriptionsClick();
  EXPECT_EQ(toolkit::ListItems(f->lstFrames2), (std::vector<std::string>{"B\xE9ta", "B\xE9ta"}));

  // Deleting with no row selected does nothing. Bas moves the selected row down one place and Haut
  // moves it up, stopping at the top.
  toolkit::SetListItems(f->lstFrames3, {"A", "B", "C"});
  f->butDel3->click();  // nothing selected
  EXPECT_EQ(f->lstFrames3->count(), 3);
  f->lstFrames3->setCurrentRow(0);
  f->butBas3->click();
  EXPECT_EQ(toolkit::ListItems(f->lstFrames3), (std::vector<std::string>{"B", "A", "C"}));
  f->butHaut3->click();
  f->butHaut3->click();  // already on top
  EXPECT_EQ(toolkit::ListItems(f->lstFrames3), (std::vector<std::string>{"A", "B", "C"}));
  // Deleting a row while the chooser is open also closes the chooser and clears its target.
  f->butAdd3->click();
  f->lstFrames3->setCurrentRow(2);
  f->butDel3->click();
  EXPECT_EQ(toolkit::ListItems(f->lstFrames3), (std::vector<std::string>{"A", "B"}));
  EXPECT_TRUE(f->panListeDescriptions->isHidden());
  EXPECT_EQ(f->DescriptionTarget, nullptr);
}

TEST_F(RunConfTest, FrameListsAreBuiltWhenTheyOpen) {
  // The LF frames are read from the LF window's list, with each frame's Name and Data fields.
  toolkit::SetListItems(frmLFConf->lstFrames, {"Name:Wake\xAC"
                                               "Data:0\xAC",
                                               "Name:Id1\xAC"
                                               "Data:1\xAC",
                                               "Name:Id2\xAC"
                                               "Data:1\xAC"});
  f->cboIndividual->setEditText(QStringLiteral("Id2"));
  f->cboLFPhase1->setEditText(QStringLiteral("gone"));
  // Opening and closing a popup is what fills these combos.
  auto open = [](QComboBox* c) {
    c->showPopup();
    c->hidePopup();
  };
  open(f->cboBrodcast);
  // Broadcast lists every frame. Individual leaves out Wake, the one frame whose Data is 0, and
  // keeps the typed text selected at its index.
  EXPECT_EQ(Items(f->cboBrodcast), (std::vector<std::string>{"Wake", "Id1", "Id2"}));
  open(f->cboIndividual);
  EXPECT_EQ(Items(f->cboIndividual), (std::vector<std::string>{"Id1", "Id2"}));
  EXPECT_EQ(Text(f->cboIndividual), "Id2");
  EXPECT_EQ(f->cboIndividual->currentIndex(), 1);
  // Opening one phase combo fills all five phase and TSTLF combos, with "(No emission)" first. A
  // typed name that is not among the frames stays as text.
  open(f->cboLFPhase3);
  const std::vector<std::string> phases = {"(No emission)", "Wake", "Id1", "Id2"};
  for (QComboBox* c : std::initializer_list<QComboBox*>{
           f->cboLFPhase1, f->cboLFPhase2, f->cboLFPhase3, f->cboLFPhase4, f->cboTSTLF})
    EXPECT_EQ(Items(c), phases) << FromQ(c->objectName());
  EXPECT_EQ(Text(f->cboLFPhase1), "gone");
  EXPECT_EQ(Text(f->cboTSTLF), "(No emission)");
}

TEST_F(RunConfTest, TypedKeysOfTheIDListAndTheNumberEdits) {
  // The ID edit upper-cases letters and keeps digits, A to F, spaces and commas; g, ; and . are
  // dropped, and Backspace removes the 9 typed before it.
  Type(f->txtID, QStringLiteral("a1f ,g;.B9\b"));
  EXPECT_EQ(Text(f->txtID), "A1F ,B");
  // G and the non-ASCII byte are dropped, while c, d and e become CDE.
  Type(f->txtID, QStringLiteral("cdeG\xE9"));
  EXPECT_EQ(Text(f->txtID), "A1F ,BCDE");

  // Number edits keep only digits: x, - and . are dropped, and Backspace removes the 3 before it,
  // which gives 1245.
  f->txtRecalibration->clear();
  Type(f->txtRecalibration, QStringLiteral("1x2-3.\b45"));
  EXPECT_EQ(Text(f->txtRecalibration), "1245");
  // The letter a is dropped here as well.
  Type(f->txtInterframePhase2, QStringLiteral("\b\ba7"));
  EXPECT_EQ(Text(f->txtInterframePhase2), "7");
}

TEST_F(RunConfTest, EveryEditMarksTheConfigurationModifiedButNoRoutineDoes) {
  struct Edit {
    const char* what;
    std::function<void()> act;
  };
  auto* w = f;
  auto set = [](QLineEdit* e) { return [e] { e->setText(QStringLiteral("7")); }; };
  const Edit edits[] = {
      {"txtON", set(w->txtON)},
      {"txtOFF", set(w->txtOFF)},
      {"txtDurationPhase2", set(w->txtDurationPhase2)},
      {"txtSilentPhase3", set(w->txtSilentPhase3)},
      {"txtEMCPort", set(w->txtEMCPort)},
      {"txtTSTLFPort", set(w->txtTSTLFPort)},
      {"txtDurationTSTLF", set(w->txtDurationTSTLF)},
      {"txtSilentTSTLF", set(w->txtSilentTSTLF)},
      {"txtPhase1", set(w->txtPhase1)},
      {"txtID", set(w->txtID)},
      {"txtAlertThreshold1", set(w->txtAlertThreshold1)},
      {"txtTimeOut", set(w->txtTimeOut)},
      {"chkAlertBlink2_1000", [w] { w->chkAlertBlink2_1000->setChecked(true); }},
      {"chkTimeOut", [w] { w->chkTimeOut->setChecked(true); }},
      {"chkNoFiles", [w] { w->chkNoFiles->setChecked(true); }},
      {"chkReject", [w] { w->chkReject->setChecked(false); }},
      {"rdbIDManual", [w] { w->rdbIDManual->click(); }},
      {"rdbPhase4_N", [w] { w->rdbPhase4_N->click(); }},
      {"chkLFPhase3", [w] { w->chkLFPhase3->setChecked(true); }},
      {"chkAlertActive", [w] { w->chkAlertActive->setChecked(true); }},
      {"chk4", [w] { w->chk4->setChecked(true); }},
      {"rdbLFEMC", [w] { w->rdbLFEMC->click(); }},
      {"cboNFull", [w] { Pick(w->cboNFull, "200"); }},
      {"cboEMCBaudrate", [w] { Pick(w->cboEMCBaudrate, "57600"); }},
      {"cboInterFrame typed", [w] { Type(w->cboInterFrame->lineEdit(), QStringLiteral("9")); }},
  };
  // Modified is cleared before each edit, so each edit is shown to set it on its own.
  for (const Edit& e : edits) {
    frmMain->ClearModified();
    e.act();
    EXPECT_TRUE(frmMain->Modified) << e.what;
  }

  // Writing, resetting, reading and InitForm together must leave both flags as they were set, so
  // none of these routines counts as an edit.
  Scramble();
  const std::string text = Write();
  frmMain->ClearModified();
  frmMain->NoConfiguration = true;
  Reset();
  Read(text);
  f->InitForm();
  EXPECT_FALSE(frmMain->Modified);
  EXPECT_TRUE(frmMain->NoConfiguration);
}

TEST_F(RunConfTest, ModeRadiosShowTheirPanels) {
  const std::vector<QWidget*> panels = {f->panParamCyclic, f->panBroadcast,  f->shaBroadcast,
                                        f->panIndividual,  f->shaIndividual, f->panEMC,
                                        f->panTSTLF};
  struct Case {
    QRadioButton* radio;
    std::vector<bool> shown;
  };
  // Broadcast and individual share the cyclic parameters panel and each adds its own panel and
  // shape. EMC and TSTLF each show one panel, and Script and Manual show none.
  const Case cases[] = {
      {f->rdbLFBrodcast, {true, true, true, false, false, false, false}},
      {f->rdbLFScript, {false, false, false, false, false, false, false}},
      {f->rdbLFIndividual, {true, false, false, true, true, false, false}},
      {f->rdbLFEMC, {false, false, false, false, false, true, false}},
      {f->rdbLFTSTLF, {false, false, false, false, false, false, true}},
      {f->rdbLFManual, {false, false, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    c.radio->click();
    for (std::size_t i = 0; i < panels.size(); ++i)
      EXPECT_EQ(!panels[i]->isHidden(), c.shown[i])
          << FromQ(c.radio->objectName()) << " " << FromQ(panels[i]->objectName());
  }
  // Reading a file moves the panels too: EMC's panel hides once Individual=1 is read.
  f->rdbLFEMC->click();
  Read("[RUNCONF]\r\nManual=0\r\nIndividual=1\r\n");
  EXPECT_FALSE(f->panIndividual->isHidden());
  EXPECT_TRUE(f->panEMC->isHidden());
}

TEST_F(RunConfTest, PhaseMarkersAndAlertPictureFollowTheirBoxes) {
  // A checked phase paints its marker green and an unchecked one grey.
  f->chkLFPhase2->setChecked(true);
  EXPECT_EQ(f->shaPhase2->BrushColor(), QColor(0, 255, 0));
  f->chkLFPhase2->setChecked(false);
  EXPECT_EQ(f->shaPhase2->BrushColor(), QColor(192, 192, 192));
  EXPECT_TRUE(f->imgAlertActiveON->isHidden());

  // Reading sets the markers of the phases it names and leaves the others grey. An active alert
  // shows the ON picture, with the OFF picture shown as well.
  Read("[RUNCONF]\r\nchkLFPhase4=1\r\nchkAlertActive=1\r\n");
  EXPECT_EQ(f->shaPhase4->BrushColor(), QColor(0, 255, 0));
  EXPECT_EQ(f->shaPhase1->BrushColor(), QColor(192, 192, 192));
  EXPECT_FALSE(f->imgAlertActiveON->isHidden());
  EXPECT_FALSE(f->imgAlertActiveOFF->isHidden());
  // A reset greys the marker and hides the ON picture again.
  Reset();
  EXPECT_EQ(f->shaPhase4->BrushColor(), QColor(192, 192, 192));
  EXPECT_TRUE(f->imgAlertActiveON->isHidden());
}

TEST_F(RunConfTest, IDListPasteCopyAndChooser) {
  frmMain->CopiedIDs = "12E67";
  f->txtID->setText(QStringLiteral("A45, 99, 7"));
  // Pasting replaces the selection, here "99" at offset 5, with the copied IDs and shows them in
  // txtCopyID.
  f->txtID->setSelection(5, 2);
  f->mnuPasteID->trigger();
  EXPECT_EQ(Text(f->txtID), "A45, 12E67, 7");
  EXPECT_EQ(Text(f->txtCopyID), "12E67");
  // Copying puts the selected part of the ID list on the clipboard.
  f->txtID->setSelection(0, 3);
  f->mnuCopyIDs->trigger();
  EXPECT_EQ(FromQ(QApplication::clipboard()->text()), "A45");

  // The ID chooser shows a panel and its shape; Cancel hides both and leaves the list as it was.
  f->butGetID->click();
  EXPECT_FALSE(f->panGetID->isHidden());
  EXPECT_FALSE(f->shaGetID->isHidden());
  f->butCancel->click();
  EXPECT_TRUE(f->panGetID->isHidden());
  EXPECT_TRUE(f->shaGetID->isHidden());
  EXPECT_EQ(Text(f->txtID), "A45, 12E67, 7");
}

TEST_F(RunConfTest, WaveButtonsTakeTheChosenFile) {
  // The first prompt returns a path and the second returns no file. A prompt with no file leaves
  // the edit unchanged, both clicks open a file prompt, and the first alert's wave is untouched.
  prompts_.files = {std::string("/sounds/al\xE9rte.wav"), std::nullopt};
  f->butAlertFile2->click();
  EXPECT_EQ(Text(f->txtAlertWave2), "/sounds/al\xE9rte.wav");
  f->butAlertFile2->click();  // cancelled
  EXPECT_EQ(Text(f->txtAlertWave2), "/sounds/al\xE9rte.wav");
  ASSERT_EQ(prompts_.records.size(), 2u);
  EXPECT_EQ(prompts_.records[0].kind, toolkit::PromptKind::OpenFile);
  EXPECT_EQ(Text(f->txtAlertWave1), "-none-");
}

TEST_F(RunConfTest, OptionsScrollWhenThePanelIsTooLow) {
  frmMain->SelectTab(2);
  f->PageControl->setCurrentWidget(f->TabSheet1);
  // The inner panel needs grbLSE's bottom plus a 5-pixel margin, so one pixel less shows the
  // scroll bar.
  const int needed = f->grbLSE->y() + f->grbLSE->height() + 5;
  f->panOptionsOut->resize(300, needed - 1);
  EXPECT_FALSE(f->scbRunConfOptions->isHidden());
  // Scrolling to 40 moves the inner panel from its top of 8 to 8 - 40 = -32.
  f->scbRunConfOptions->setValue(40);
  EXPECT_EQ(f->panOptionsIn->y(), 8 - 40);
  // Once the panel is tall enough, the bar hides, returns to 0 and puts the inner panel back at 8.
  f->panOptionsOut->resize(300, needed + 20);
  EXPECT_TRUE(f->scbRunConfOptions->isHidden());
  EXPECT_EQ(f->scbRunConfOptions->value(), 0);
  EXPECT_EQ(f->panOptionsIn->y(), 8);
}

TEST_F(RunConfTest, DamagedDescriptionCountsAreClampedAndLogged) {
  LogClear();
  // Counts are clamped to 0..kMaxIniListItems, and each clamped count logs one line: -4 reads 0
  // items and 70000 reads 65536, whose first item is B.
  Read(
      "[RUNCONF]\r\nNbDescription1=-4\r\nL1_0=A\r\nNbDescription2=70000\r\nL2_0=B\r\n"
      "NbDescription3=2\r\nL3_1=C\r\nNbDescription4=many\r\n");
  EXPECT_EQ(f->lstFrames1->count(), 0);
  ASSERT_EQ(f->lstFrames2->count(), toolkit::kMaxIniListItems);
  EXPECT_EQ(FromQ(f->lstFrames2->item(0)->text()), "B");
  // A count of 2 with only L3_1 present reads the missing L3_0 as empty. A non-numeric count reads
  // nothing and logs nothing.
  EXPECT_EQ(toolkit::ListItems(f->lstFrames3), (std::vector<std::string>{"", "C"}));
  EXPECT_EQ(f->lstFrames4->count(), 0);
  EXPECT_EQ(LogLines(), (std::vector<std::string>{
                            "RUNCONF : NbDescription1=-4 is out of 0..65536, 0 read",
                            "RUNCONF : NbDescription2=70000 is out of 0..65536, 65536 read"}));
}

}  // namespace

namespace {

TEST_F(RunConfTest, EveryEditIsInTheModelAtOnce) {
  // Settings is held by reference, so each check sees the model right after its edit. Receivers
  // and phases are indexed from 0.
  const model::RunConfSettings& s = f->Settings();
  struct Case {
    const char* what;
    std::function<void()> edit;
    std::function<bool()> inModel;
  };
  auto* w = f;
  // Picking an LF receiver also empties its modulation in the model. A radio is stored as its mode
  // number and an index combo as its index, and chkReject is in the model though not in the file.
  const Case cases[] = {
      {"check box", [w] { w->chk3->setChecked(true); }, [&s] { return s.receivers[2].checked; }},
      {"typed receiver", [w] { w->cbo2->setEditText(QStringLiteral("Specific2")); },
       [&s] { return s.receivers[1].type == "Specific2"; }},
      {"picked receiver", [w] { Pick(w->cbo1, "LF 125.00kHz"); },
       [&s] { return s.receivers[0].type == "LF 125.00kHz" && s.receivers[0].modulation.empty(); }},
      {"modulation", [w] { w->SetModulation(4, "ASK"); },
       [&s] { return s.receivers[3].modulation == "ASK"; }},
      {"description list", [w] { w->lstFrames4->addItem(QStringLiteral("Tpms")); },
       [&s] { return s.receivers[3].descriptions == std::vector<std::string>{"Tpms"}; }},
      {"description moved",
       [w] {
         toolkit::SetListItems(w->lstFrames3, {"A", "B"});
         w->lstFrames3->setCurrentRow(0);
         w->butBas3->click();
       },
       [&s] {
         return s.receivers[2].descriptions == std::vector<std::string>{"B", "A"};
       }},
      {"mode radio", [w] { w->rdbLFIndividual->click(); },
       [&s] { return s.lfMode == static_cast<int>(model::RunConfLFMode::Individual); }},
      {"phase RF test", [w] { w->rdbPhase3_N->click(); },
       [&s] { return s.phases[2].rfMode == static_cast<int>(TRFMode::Absence); }},
      {"alert output", [w] { w->chkAlertBlink2_1000->click(); },
       [&s] { return s.alerts[1].output == 2; }},
      {"edit", [w] { w->txtMeterMax->setText(QStringLiteral("7.5")); },
       [&s] { return s.meterMax == "7.5"; }},
      {"index combo", [w] { w->cboTSTLFBaudrate->setCurrentIndex(3); },
       [&s] { return s.tstlfBaudrate == 3; }},
      {"setting kept out of the file", [w] { w->chkReject->setChecked(false); },
       [&s] { return !s.reject; }},
  };
  for (const Case& c : cases) {
    c.edit();
    EXPECT_TRUE(c.inModel()) << c.what;
  }
}

// Changed on the RunConf section makes the window show the model as a click would: the radios and
// their panels, the ID list, the phase marker colour and the lists. It also marks the
// configuration modified, and CurrentLFMode reports 4 for EMC.
TEST_F(RunConfTest, AModelChangedElsewhereIsShownAsAClickWouldShowIt) {
  model::Configuration& config = frmMain->Config();
  frmMain->ClearModified();
  config.runConf.lfMode = static_cast<int>(model::RunConfLFMode::EMC);
  config.runConf.idFilter = 1;
  config.runConf.ids = "AB12";
  config.runConf.phases[1].checked = true;
  config.runConf.receivers[0].descriptions = {"One", "Two"};
  config.Changed(model::Section::RunConf);
  EXPECT_EQ(Checked(f->rdbLFManual), "rdbLFEMC");
  EXPECT_FALSE(f->panEMC->isHidden());
  EXPECT_EQ(Checked(f->rdbIDAll), "rdbIDManual");
  EXPECT_EQ(Text(f->txtID), "AB12");
  EXPECT_EQ(Colour(f->shaPhase2->BrushColor()), "#00ff00");
  EXPECT_EQ(toolkit::ListItems(f->lstFrames1), (std::vector<std::string>{"One", "Two"}));
  EXPECT_TRUE(frmMain->Modified);
  EXPECT_EQ(frmMain->CurrentLFMode(), 4);

  // None checked is shown so; the groups stay exclusive for the user.
  config.runConf.lfMode = static_cast<int>(model::RunConfLFMode::None);
  config.Changed(model::Section::RunConf);
  EXPECT_EQ(Checked(f->rdbLFManual), "none");
  // A click made after None was shown still writes its mode back to the model.
  f->rdbLFScript->click();
  f->rdbLFTSTLF->click();
  EXPECT_EQ(Checked(f->rdbLFManual), "rdbLFTSTLF");
  EXPECT_EQ(config.runConf.lfMode, static_cast<int>(model::RunConfLFMode::TSTLF));
}

}  // namespace
