// Start-up, close, tabs, run keys and the configuration file of the main window, driven offscreen.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include "common/fifo_rescue.h"
#include "common/hang_limit.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>

#include "app/start_up.h"
#include "app/tfrm_main.h"
#include "app/tfrm_splash.h"
#include "frames/tfrm_crc.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_conf.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"
#include "link/tfrm_hardware.h"
#include "maintenance/tfrm_about.h"
#include "model/configuration.h"
#include "run/tfrm_run.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/form_display.h"
#include "toolkit/key_state.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace fs = std::filesystem;
using toolkit::MsgResult;

namespace {

// Every caption checked below starts with this title, then " - " and the configuration name, and
// ends with " (modified)" while the configuration carries the modified mark.
const std::string kTitle = "Tellavix v1604.30";
// The question that close, New and Load ask when the configuration is marked modified; each test
// that answers it finds it as the first recorded message.
const std::string kSaveQuestion = "Do you want to save the actual configuration before ?";
// Given when a save is asked for while both the LF list and the RF list are empty; no file is
// created then.
const std::string kRefused =
    "It is not possible to save the configuration if the LF list\r\nand the RF list are empty !";
// Given when the write itself fails: after kReadOnly for a read-only file, and as the last message
// after a save onto a FIFO.
const std::string kWriteError =
    "Error during configuration writing !\r\nVerify that the file can be updated.";
// Given on save and on load of a read-only file; on load it is the only message and the load still
// succeeds.
const std::string kReadOnly =
    "Be careful : the choosen configuration file has Read Only attribute.\r\nIt can't be "
    "modified !";

// Binary mode keeps "\r\n" and high bytes exact for byte comparisons; a missing file fails the
// stream, so the iterator range is empty and the result is "".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream truncates an existing file, and writing "" still creates the file, which the Empty
// start case relies on; binary mode writes "\r\n" as given.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Plays the user of the real dialogs: acts on each one as soon as it is shown, from inside its
// own loop, so that nothing depends on when a look at the screen comes. At the hang limit it
// closes the dialog open then and every one shown after.
class DialogUser : public QObject {
 public:
  // The filter goes on the whole application, so every widget's Show event passes through
  // eventFilter; the single-shot limit starts now and fires inside whichever dialog loop is
  // running at that moment.
  explicit DialogUser(std::function<void(QDialog*)> act) : act_(std::move(act)) {
    limit_.setSingleShot(true);
    // gaveUp is set before the reject, so any dialog shown after this moment is rejected by the
    // queued handler instead of being handed to act_.
    QObject::connect(&limit_, &QTimer::timeout, this, [this] {
      gaveUp = true;
      if (auto* open = qobject_cast<QDialog*>(QApplication::activeModalWidget())) open->reject();
    });
    limit_.start(testwait::kHangLimitMs);
    qApp->installEventFilter(this);
  }
  // Taking the filter off here ends the watching; the test scopes this object in a block so that
  // this runs before the prompt responder is put back.
  ~DialogUser() override { qApp->removeEventFilter(this); }

  // False at the end means act_ handled every dialog and the timer never had to close one.
  bool gaveUp = false;

 protected:
  // Only Show events of top-level QDialogs are acted on; child widgets and every other event pass
  // straight through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (event->type() == QEvent::Show && dialog && dialog->isWindow()) {
      // Queued: it runs in the loop that the dialog's exec() enters after this show.
      QMetaObject::invokeMethod(
          this,
          [this, shown = QPointer<QDialog>(dialog)] {
            // The QPointer turns null if the dialog was destroyed before the queued call runs, and
            // a dialog already hidden again is skipped, so act_ only ever gets a dialog that is
            // still on screen.
            if (!shown || !shown->isVisible()) return;
            if (gaveUp)
              shown->reject();
            else
              act_(shown);
          },
          Qt::QueuedConnection);
    }
    // Returning false lets the Show event reach the dialog unchanged.
    return false;
  }

 private:
  // The test's handling of each dialog, called once per shown dialog.
  std::function<void(QDialog*)> act_;
  // Held by value, so it stops with this object; its timeout is the only way out of a dialog
  // nobody handles.
  QTimer limit_;
};

// Adds two helpers over ProgramTest for reading the caption and filling the LF list.
class MainWindowTest : public ProgramTest {
 protected:
  // The title as std::string, for comparison with strings built on kTitle.
  std::string Caption() const { return toolkit::FromQ(frmMain->windowTitle()); }
  // One item is enough to make a save go ahead, since a save is refused only when the LF and RF
  // lists are both empty; items use the same form as the LF lines in the configuration files
  // below.
  void AddLFFrame(const std::string& item) { frmLFConf->lstFrames->addItem(toolkit::ToQ(item)); }
};

// ---- start-up ---------------------------------------------------------------------------

struct StartCase {
  // Shown by PrintTo and used as the test name suffix.
  const char* name;
  // Starts the program with "+IPC", where the main window stays hidden.
  bool ipc;
  // What LastConfiguration.dat holds before start-up: no file, an empty file, a 1500-byte path, or
  // the path of a file in a folder that does not exist.
  enum { Absent, Empty, Long, Stale } last;
};

// Lets gtest print the case by its name instead of its raw bytes in failure output.
void PrintTo(const StartCase& c, std::ostream* os) {
  *os << c.name;
}

// Each StartCase value runs the test below once on a fresh MainWindowTest.
class StartUpTest : public MainWindowTest, public ::testing::WithParamInterface<StartCase> {};

// The file is written before StartProgram because it is read during start-up.
TEST_P(StartUpTest, CaptionNameAndVisibilityFollowLastConfiguration) {
  const StartCase& c = GetParam();
  // "/nowhere/" is 9 bytes, plus 1491 letters makes 1500; the Long case expects only its first
  // 1024 bytes to be kept.
  const std::string longPath = "/nowhere/" + std::string(1491, 'a');  // 1500 bytes
  // The folder "gone" is never created, so this names a file that cannot exist.
  const std::string stale = Home("gone/old.cfg");
  switch (c.last) {
    case StartCase::Absent:
      break;
    case StartCase::Empty:
      WriteFile(Home("LastConfiguration.dat"), "");
      break;
    case StartCase::Long:
      WriteFile(Home("LastConfiguration.dat"), longPath);
      break;
    case StartCase::Stale:
      WriteFile(Home("LastConfiguration.dat"), stale);
      break;
  }

  // The same file contents are tried in both modes; only the argument differs.
  StartProgram(c.ipc ? "+IPC" : "");
  ASSERT_NE(frmMain, nullptr);
  EXPECT_EQ(frmMain->AppTitle, kTitle);
  // Start-up is complete once StartProgram returns, so the splash must already be hidden.
  EXPECT_FALSE(frmSplash->isVisible());

  // In IPC mode none of the file's four forms matters: the name stays empty and NoConfiguration
  // true.
  if (c.ipc) {
    // Hidden until SHOW: no first show, so nothing is loaded.
    EXPECT_TRUE(frmMain->IpcMode);
    EXPECT_FALSE(frmMain->isVisible());
    EXPECT_EQ(frmMain->ConfigurationName, "");
    EXPECT_TRUE(frmMain->NoConfiguration);
    EXPECT_TRUE(frmMain->FirstShow);
    return;
  }

  // A normal start shows the window maximised with five tabs, whatever the file held.
  EXPECT_TRUE(frmMain->isVisible());
  EXPECT_TRUE(frmMain->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(frmMain->Onglet->count(), 5);
  std::string expectedName;
  bool expectedNoConfiguration = false;
  // Absent gives the default name in the home folder with NoConfiguration set; Empty gives an
  // empty name yet NoConfiguration false; Long keeps 1024 bytes; Stale keeps the name although its
  // file is missing.
  switch (c.last) {
    case StartCase::Absent:
      expectedName = Home("NewConfiguration.cfg");
      expectedNoConfiguration = true;
      break;
    case StartCase::Empty:
      expectedName = "";
      break;
    case StartCase::Long:
      // The kept name is "/nowhere/" followed by 1015 letters.
      expectedName = longPath.substr(0, 1024);
      break;
    case StartCase::Stale:
      expectedName = stale;
      break;
  }
  EXPECT_EQ(frmMain->ConfigurationName, expectedName);
  // The separator is present even when the name is empty, so the Empty case's caption ends in " -
  // ".
  EXPECT_EQ(Caption(), kTitle + " - " + expectedName);
  EXPECT_EQ(frmMain->NoConfiguration, expectedNoConfiguration);
  EXPECT_FALSE(frmMain->Modified);
}

// Eight cases, each file state in normal and in IPC mode; the lambda names each instance after its
// case, such as Table/StartUpTest.CaptionNameAndVisibilityFollowLastConfiguration/NormalLong.
INSTANTIATE_TEST_SUITE_P(Table, StartUpTest,
                         ::testing::Values(StartCase{"NormalAbsent", false, StartCase::Absent},
                                           StartCase{"NormalEmpty", false, StartCase::Empty},
                                           StartCase{"NormalLong", false, StartCase::Long},
                                           StartCase{"NormalStale", false, StartCase::Stale},
                                           StartCase{"IpcAbsent", true, StartCase::Absent},
                                           StartCase{"IpcEmpty", true, StartCase::Empty},
                                           StartCase{"IpcLong", true, StartCase::Long},
                                           StartCase{"IpcStale", true, StartCase::Stale}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no LastConfiguration.dat the program uses the default name, and close writes that path with
// nothing appended, not even a newline.
TEST_F(MainWindowTest, CloseWritesTheConfigurationPathByteForByte) {
  StartProgram("");
  frmMain->close();
  EXPECT_TRUE(frmMain->Closed);
  // frmRun is compared with nullptr because close destroys the other windows and clears their
  // pointers.
  EXPECT_EQ(frmRun, nullptr);  // the other windows are gone
  EXPECT_EQ(ReadFile(Home("LastConfiguration.dat")), Home("NewConfiguration.cfg"));
}

// In IPC mode the main window never showed, so close must leave the file with the content written
// here.
TEST_F(MainWindowTest, ClosingBeforeTheFirstShowKeepsTheRememberedConfiguration) {
  WriteFile(Home("LastConfiguration.dat"), "/data/bench.cfg");
  StartProgram("+IPC");
  frmMain->close();
  EXPECT_TRUE(frmMain->Closed);
  EXPECT_EQ(ReadFile(Home("LastConfiguration.dat")), "/data/bench.cfg");
}

// Only the password file's existence is set up; its content "x" is enough for a User-mode start
// with the key image shown.
TEST_F(MainWindowTest, PasswordFileStartsInUserMode) {
  WriteFile(Home("Tellavix.pwd"), "x");
  StartProgram("");
  EXPECT_EQ(frmMain->cboMode->currentText().toStdString(), "User");
  EXPECT_FALSE(frmMain->imgClef->isHidden());
  // ModeChangeGuard is expected to be false once start-up has finished.
  EXPECT_FALSE(frmMain->ModeChangeGuard);
}

// ---- first tab selection and "+NRZ" -------------------------------------------------------

TEST_F(MainWindowTest, NrzStartsOneRunAtTheFirstTabSelectionOnly) {
  // Each case starts a fresh program; StopProgram at the end of the loop body makes that possible.
  struct Case {
    const char* arg;
    bool timerFirst;  // the one-second timer fires before the user clicks a tab
    bool runStarted;
  };
  // "+NRZ" with the timer first, "+NRZ" with a click first, and no argument with the timer first.
  for (const Case c :
       {Case{"+NRZ", true, true}, Case{"+NRZ", false, true}, Case{"", true, false}}) {
    SCOPED_TRACE(std::string(c.arg) + (c.timerFirst ? " timer" : " click"));
    // A configuration name must be in use, or the run is refused as the next test shows; the named
    // file need not exist.
    WriteFile(Home("LastConfiguration.dat"), Home("bench.cfg"));
    StartProgram(c.arg);
    NoBoards();
    // The one-second timer runs after every start, with or without "+NRZ".
    ASSERT_TRUE(frmMain->tmrDebug->isActive());
    // Calling the slot directly stands in for the timeout; clicking the LF button is the user's
    // first tab selection.
    if (c.timerFirst)
      frmMain->tmrDebugTimer();
    else
      frmMain->butLFConf->click();
    // Both paths stop the timer, so the first-selection action can happen only once.
    EXPECT_FALSE(frmMain->tmrDebug->isActive());
    // "+NRZ" starts the run either way, but only the timer path switches to the Run tab; after a
    // click the clicked tab stays shown.
    EXPECT_EQ(frmRun->Session().Running, c.runStarted);
    EXPECT_EQ(frmMain->shaRun->isVisibleTo(frmMain), c.timerFirst);

    // Later selections never start another run.
    frmRun->Session().Running = false;
    frmMain->butRun->click();
    frmMain->butAnalysis->click();
    EXPECT_FALSE(frmRun->Session().Running);
    EXPECT_TRUE(frmMain->shaAnalysis->isVisibleTo(frmMain));
    EXPECT_FALSE(frmMain->shaRun->isVisibleTo(frmMain));
    StopProgram();
  }
}

// No LastConfiguration.dat, so the default configuration is in use with NoConfiguration set, and
// the run is refused with this one message.
TEST_F(MainWindowTest, NrzWithoutConfigurationIsRefused) {
  StartProgram("+NRZ");
  frmMain->tmrDebugTimer();
  EXPECT_FALSE(frmRun->Session().Running);
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"You must load a configuration or create one new"});
}

// ---- run keys -----------------------------------------------------------------------------

TEST_F(MainWindowTest, RunKeysTellTheLeftCtrlFromTheRightOne) {
  // A configuration name is in use, so a run is allowed to start.
  WriteFile(Home("LastConfiguration.dat"), Home("bench.cfg"));
  StartProgram("");
  NoBoards();
  // Both actions are bound to R; what they do depends on which Ctrl key the injected key state
  // reports.
  EXPECT_EQ(frmMain->acRunManip->shortcut(), QKeySequence(QStringLiteral("Ctrl+R")));
  EXPECT_EQ(frmMain->acRunStart->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+R")));

  // Ctrl+R typed with the left Ctrl key: the information panel, nothing started.
  toolkit::InjectKeys(toolkit::KeyFlags{true, false, false});
  frmMain->acRunManip->trigger();
  EXPECT_TRUE(frmMain->shaRun->isVisibleTo(frmMain));
  EXPECT_TRUE(frmRun->panInformations->isVisibleTo(frmRun));
  EXPECT_FALSE(frmRun->Session().Running);

  // Ctrl+R with the right Ctrl key starts, and again stops.
  toolkit::InjectKeys(toolkit::KeyFlags{false, true, false});
  // With the right Ctrl key the same action toggles: the first trigger starts the run and the
  // second stops it.
  frmMain->acRunManip->trigger();
  EXPECT_TRUE(frmRun->Session().Running);
  frmMain->acRunManip->trigger();
  EXPECT_FALSE(frmRun->Session().Running);

  // Ctrl+Alt+R with the left Ctrl key starts too.
  toolkit::InjectKeys(toolkit::KeyFlags{true, false, true});
  frmMain->acRunStart->trigger();
  EXPECT_TRUE(frmRun->Session().Running);
  // Stopped so that no run is left running when the fixture tears down.
  frmRun->StopRun();
}

// The information panel of Ctrl+R comes in front of the mode panels: all of it shows, its
// close button too.
TEST_F(MainWindowTest, TheInformationPanelComesToTheFront) {
  WriteFile(Home("LastConfiguration.dat"), Home("bench.cfg"));
  StartProgram("");
  NoBoards();
  frmMain->showNormal();
  // A normal, smaller window, so the panels have to share space.
  frmMain->resize(1100, 700);
  toolkit::InjectKeys(toolkit::KeyFlags{true, false, false});
  frmMain->acRunManip->trigger();
  ASSERT_TRUE(frmRun->panInformations->isVisibleTo(frmRun));
  // childAt returns the topmost widget at a point, so it equals w only if nothing covers the
  // centre of w.
  for (QWidget* w : std::initializer_list<QWidget*>{frmRun->butClose, frmRun->butRazInformations,
                                                    frmRun->lblBoucle}) {
    SCOPED_TRACE(toolkit::FromQ(w->objectName()));
    EXPECT_EQ(frmRun->childAt(w->mapTo(frmRun, w->rect().center())), w);
  }
  // The close button hides the panel again.
  frmRun->butClose->click();
  EXPECT_FALSE(frmRun->panInformations->isVisibleTo(frmRun));
}

TEST_F(MainWindowTest, CtrlMOpensMaintenanceAndLeftCtrlRevealsItsMenu) {
  StartProgram("");
  // The event carries both Control and Shift, and the result is recorded as a modal show of
  // frmAutotests.
  QKeyEvent ctrlM(QEvent::KeyPress, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
  // Sent to a widget inside another window, so the key works from wherever the keyboard focus is.
  QCoreApplication::sendEvent(frmLFConf->lstFrames, &ctrlM);
  ASSERT_EQ(prompts_.records.size(), 1u);
  EXPECT_EQ(prompts_.records[0].kind, toolkit::PromptKind::Modal);
  EXPECT_EQ(prompts_.records[0].text, "frmAutotests");

  // Without an injected left Ctrl the menu item stays hidden; with it the same click shows it.
  frmMain->butConfigClick();
  EXPECT_FALSE(frmMain->mnuAutotests->isVisible());
  toolkit::InjectKeys(toolkit::KeyFlags{true, false, false});
  frmMain->butConfigClick();
  EXPECT_TRUE(frmMain->mnuAutotests->isVisible());
}

// ---- close guard --------------------------------------------------------------------------

TEST_F(MainWindowTest, CloseIsRefusedSilentlyWhileRunning) {
  // The configuration is marked modified, yet close is refused with no question while a run is
  // going.
  StartProgram("");
  frmMain->SetModified();
  frmRun->Session().Running = true;
  EXPECT_FALSE(frmMain->close());
  EXPECT_TRUE(prompts_.records.empty());
  EXPECT_FALSE(frmMain->Closed);
  frmRun->Session().Running = false;
  // Once the run is over, the answer No lets close go ahead without saving.
  prompts_.answers = {MsgResult::No};
  EXPECT_TRUE(frmMain->close());
}

TEST_F(MainWindowTest, CloseGuardAsksAndAFailedSaveKeepsTheProgramOpen) {
  // Each row gives the answer to the save question and whether the program closes and the file
  // holds the frame.
  struct Case {
    const char* name;
    MsgResult answer;
    bool savable;   // one LF frame, writable file
    bool readOnly;  // the configuration file is read-only
    bool closes;
    bool saved;
  };
  // Yes and No close; Cancel, a refused save and a failed write all keep the program open.
  const Case cases[] = {
      {"yes", MsgResult::Yes, true, false, true, true},
      {"no", MsgResult::No, true, false, true, false},
      {"cancel", MsgResult::Cancel, true, false, false, false},
      {"yes, both lists empty", MsgResult::Yes, false, false, false, false},
      {"yes, read-only file", MsgResult::Yes, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cfg = Home("bench.cfg");
    // Removed first, so the file holds "WakeUp" only if this case's save wrote it.
    fs::remove(cfg);
    if (c.readOnly) {
      // The read-only case starts from an existing file with mode 0444, so the write fails.
      WriteFile(cfg, "[MAIN]\r\n");
      chmod(cfg.c_str(), 0444);
    }
    WriteFile(Home("LastConfiguration.dat"), cfg);
    StartProgram("");
    prompts_.Clear();
    // Without a frame both lists are empty and the save is refused.
    if (c.savable) AddLFFrame("Name:WakeUp\xAC");
    frmMain->SetModified();
    prompts_.answers = {c.answer};

    EXPECT_EQ(frmMain->close(), c.closes);
    // The question comes first in every case, even where the save then fails.
    ASSERT_FALSE(prompts_.records.empty());
    EXPECT_EQ(prompts_.records[0].text, kSaveQuestion);
    EXPECT_EQ(frmMain->Closed, c.closes);
    const bool hasFrame = ReadFile(cfg).find("WakeUp") != std::string::npos;
    EXPECT_EQ(hasFrame, c.saved);
    // When close is refused, the modified mark and the caption stay as they were.
    if (!c.closes) {
      EXPECT_TRUE(frmMain->Modified);
      EXPECT_EQ(Caption(), kTitle + " - " + cfg + " (modified)");
    }
    // Write permission is restored so the next case can remove the file.
    if (c.readOnly) chmod(cfg.c_str(), 0644);
    StopProgram();
  }
}

// ---- configuration file -------------------------------------------------------------------

TEST_F(MainWindowTest, DispatcherWritesSectionsInOrderAndKeepsForeignOnes) {
  StartProgram("");
  const std::string cfg = Home("order.cfg");
  // The file already holds a section the program does not know and an LFCONF key it never writes.
  WriteFile(cfg, "[FOREIGN]\r\nKeep=1\r\n[LFCONF]\r\nL7=old\r\n");
  AddLFFrame("Name:F1\xAC");
  frmRFConf->lstFrames->addItem(toolkit::ToQ("Name:R1\xAC"));
  frmMain->SetModified();
  // Mode 1 writes, 2 reads and 3 resets, as the steps below show; a successful write clears the
  // modified mark.
  ASSERT_TRUE(frmMain->ConfigurationFile(cfg, 1));
  EXPECT_FALSE(frmMain->Modified);

  const std::string text = ReadFile(cfg);
  std::vector<std::size_t> at;
  // Each section must be present and the positions ascending: the sections already in the file
  // stay first, then the program's own follow in this order.
  for (const char* s : {"[FOREIGN]", "[LFCONF]", "[MAIN]", "[LFSCRIPT]", "[RFFRAME]", "[LOG]"})
    at.push_back(text.find(s));
  for (std::size_t i = 0; i < at.size(); ++i) ASSERT_NE(at[i], std::string::npos) << i;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end()));
  EXPECT_NE(text.find("Keep=1\r\n"), std::string::npos);
  // Inside the kept LFCONF section the old key stays and the program's keys follow it in this
  // order.
  EXPECT_NE(text.find("L7=old\r\nNbFrames=1\r\nL0=Name:F1\xAC\r\nNameWidth=120\r\n"),
            std::string::npos);

  // Reset empties the windows and touches no file; a read brings the file's lists back.
  frmMain->ConfigurationFile(Home("never.cfg"), 3);
  EXPECT_EQ(frmLFConf->lstFrames->count(), 0);
  EXPECT_EQ(frmRFConf->lstFrames->count(), 0);
  EXPECT_FALSE(fs::exists(Home("never.cfg")));
  // Reading back restores one LF item and one RF item, with no prompt anywhere in the test.
  frmMain->ConfigurationFile(cfg, 2);
  ASSERT_EQ(frmLFConf->lstFrames->count(), 1);
  EXPECT_EQ(toolkit::FromQ(frmLFConf->lstFrames->item(0)->text()), "Name:F1\xAC");
  EXPECT_EQ(frmRFConf->lstFrames->count(), 1);
  EXPECT_TRUE(prompts_.records.empty());
}

TEST_F(MainWindowTest, SavingThroughALinkWritesTheLinkedFile) {
  // A configuration shared by several benches, reached through a link.
  fs::create_directory(Home("shared"));
  const std::string shared = Home("shared/Bench.cfg");
  WriteFile(shared, "[FOREIGN]\r\nKeep=1\r\n\r\n[LOG]\r\nTop=10\r\n");
  // The link is relative, "shared/Bench.cfg", and the program is given the link's path.
  fs::create_symlink("shared/Bench.cfg", Home("Bench.cfg"));
  WriteFile(Home("LastConfiguration.dat"), Home("Bench.cfg"));
  StartProgram("");
  ASSERT_EQ(frmMain->ConfigurationName, Home("Bench.cfg"));
  AddLFFrame("Name:F1\xAC");
  frmMain->mnuSaveConfigurationClick();
  EXPECT_TRUE(prompts_.records.empty());
  // The link stays a link with the same target, so the save wrote through it instead of replacing
  // it with a plain file.
  EXPECT_TRUE(fs::is_symlink(Home("Bench.cfg")));
  EXPECT_EQ(fs::read_symlink(Home("Bench.cfg")), "shared/Bench.cfg");
  const std::string text = ReadFile(shared);
  // rfind from position 0 returns 0 only if the file starts with the kept foreign section.
  EXPECT_EQ(text.rfind("[FOREIGN]\r\nKeep=1\r\n", 0), 0u) << text;
  EXPECT_NE(text.find("L0=Name:F1\xAC\r\n"), std::string::npos) << text;
  // Only Bench.cfg is in the shared folder, so no temporary or backup file is left beside the
  // target.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Home("shared")))
    names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Bench.cfg"});
}

// A FIFO in place of one of the program's files would block the program for ever at its open;
// each is refused with a word of why, and the program goes on as without the file.
TEST_F(MainWindowTest, AFifoInPlaceOfAFileIsRefusedWithoutWaiting) {
  // Each row names the file made a FIFO and the report that must appear for it.
  struct Case {
    const char* fifo;
    const char* last;    // what LastConfiguration.dat names, if anything
    bool password;       // the Admin password is asked for
    std::string report;  // the log line or message
  };
  const std::string notRegular = " cannot be read: not a regular file";
  // The password file, the settings file, the remembered-name file and a configuration named by
  // it.
  const Case cases[] = {
      {"Tellavix.pwd", nullptr, true, "The password file " + Home("Tellavix.pwd") + notRegular},
      {"Tellavix.ini", nullptr, true, "The settings file " + Home("Tellavix.ini") + notRegular},
      {"LastConfiguration.dat", nullptr, false,
       "The file " + Home("LastConfiguration.dat") + notRegular},
      {"Fifo.cfg", "Fifo.cfg", false, "The configuration file " + Home("Fifo.cfg") + notRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fifo);
    // Each case runs in a fresh home folder, so the FIFOs of earlier cases are gone.
    fs::remove_all(home_);
    fs::create_directory(home_);
    // mkfifo returns 0 on success; a FIFO of the file's own name is made before start-up.
    ASSERT_EQ(::mkfifo(Home(c.fifo).c_str(), 0644), 0);
    if (c.last) WriteFile(Home("LastConfiguration.dat"), Home(c.last));
    // Every case but the password one gets a password file, so the Admin switch can succeed and
    // show the settings file's effect.
    if (std::string(c.fifo) != "Tellavix.pwd") WriteFile(Home("Tellavix.pwd"), "\x51\x51\r\n");
    prompts_.Clear();
    FifoRescue rescue(Home(c.fifo));
    StartProgram("");
    // Switches to Admin the way a user does: the combo, the change handler, the password, OK.
    if (c.password) {
      frmMain->cboMode->setCurrentText(QStringLiteral("Admin"));
      frmMain->cboModeChange();
      frmMain->txtPassword->setText(QStringLiteral("AA"));  // the older form of "\x51\x51"
      frmMain->butOK->click();
    }
    if (c.last) {
      // Refused, it is not the configuration in use; a save does not replace it either.
      EXPECT_EQ(frmMain->ConfigurationName, Home("NewConfiguration.cfg"));
      AddLFFrame("Name:F1\xAC");
      // Saving onto the FIFO fails as well, and the next check expects kWriteError as the last
      // message.
      EXPECT_FALSE(frmMain->ConfigurationFile(Home(c.fifo), 1));
    }
    EXPECT_FALSE(rescue.Rescued());
    const std::vector<std::string> log = LogLines();
    const std::vector<std::string> messages = prompts_.MessageTexts();
    // The report may reach the log or a message box; either one passes.
    EXPECT_TRUE(std::find(log.begin(), log.end(), c.report) != log.end() ||
                std::find(messages.begin(), messages.end(), c.report) != messages.end())
        << c.report;
    // Refused as a wrong password; a settings file that cannot be read gives the default shift.
    if (c.password) {
      // With the password file a FIFO, Admin is refused and the mode stays User; otherwise the
      // password is accepted.
      EXPECT_EQ(frmMain->cboMode->currentText().toStdString(),
                std::string(c.fifo) == "Tellavix.pwd" ? "User" : "Admin");
    }
    if (c.last) {
      EXPECT_EQ(messages.empty() ? "" : messages.back(), kWriteError);
    }
    struct stat st {};
    // lstat, not stat, so the path itself must still be a FIFO: the program neither removed nor
    // replaced it.
    EXPECT_TRUE(::lstat(Home(c.fifo).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
    StopProgram();
  }
}

// Files a bench meets by mistake in place of a configuration. Each is refused with why, and the
// configuration in use stays as it was: its name and caption, its windows, its modified mark.
struct RefusedFile {
  // Used in SCOPED_TRACE to tell the cases apart.
  const char* name;
  // The path handed to the load dialog.
  std::string path;
  // Compared as a prefix of the second message.
  std::string message;  // the refusal, or its beginning where the system's reason varies
};

std::vector<RefusedFile> RefusedFiles(const std::string& home) {
  const std::string cannot = " cannot be read: ";
  // The too-long name has a 304-byte last component, over the 255-byte name limit of common Linux
  // file systems; the terminal case gives only the start, since its reason varies.
  std::vector<RefusedFile> files = {
      {"fifo", home + "/Fifo.cfg",
       "The configuration file " + home + "/Fifo.cfg" + cannot + "not a regular file"},
      {"folder", home + "/Folder.cfg",
       "The configuration file " + home + "/Folder.cfg" + cannot + "not a regular file"},
      {"name too long", home + "/" + std::string(300, 'n') + ".cfg",
       "The configuration file " + home + "/" + std::string(300, 'n') + ".cfg" + cannot +
           "File name too long"},
      {"link loop", home + "/Loop.cfg",
       "The configuration file " + home + "/Loop.cfg" + cannot +
           "Too many levels of symbolic links"},
      {"terminal", "/dev/tty", "The configuration file /dev/tty" + cannot},
      {"too large", home + "/Large.cfg",
       "The configuration file " + home + "/Large.cfg" + cannot +
           "the file is too large (16777217 bytes, at most 16777216)"},
      {"text", home + "/README.md", "The file " + home + "/README.md is not a configuration file"},
      {"random bytes", home + "/Noise.cfg",
       "The file " + home + "/Noise.cfg is not a configuration file"},
      {"UTF-16", home + "/Wide.cfg", "The file " + home + "/Wide.cfg is not a configuration file"},
  };
  // Root reads any file whatever its permissions.
  if (::geteuid() != 0) {
    // Added only for a non-root user, because root could read the file and the case would not be
    // refused.
    files.push_back(
        {"no permission", home + "/Locked.cfg",
         "The configuration file " + home + "/Locked.cfg" + cannot + "Permission denied"});
  }
  return files;
}

// An ASSERT failing here returns from this helper only; the test goes on with the files made so
// far.
void MakeRefusedFiles(const std::string& home) {
  ASSERT_EQ(::mkfifo((home + "/Fifo.cfg").c_str(), 0644), 0);
  fs::create_directory(home + "/Folder.cfg");
  // The link points to itself, so opening it fails with too many levels of symbolic links.
  fs::create_symlink("Loop.cfg", home + "/Loop.cfg");
  WriteFile(home + "/Large.cfg", "[MAIN]\r\nLeft=1\r\n");
  // 16 << 20 is 16777216, so the file is one byte over the limit named in the message; resize_file
  // pads the short text with zero bytes.
  fs::resize_file(home + "/Large.cfg", (16u << 20) + 1);
  WriteFile(home + "/README.md", "# Bench notes\n\nThe box sits on [the left] shelf.\nKey=value\n");
  std::string noise;
  // Multiplying by an odd number is a one-to-one map modulo 256, so over 4096 steps each byte
  // value appears exactly 16 times; i = 0 gives 13.
  for (int i = 0; i < 4096; ++i) noise += static_cast<char>((i * 7919 + 13) % 256);
  WriteFile(home + "/Noise.cfg", noise);
  // A UTF-16 little-endian text: the FF FE byte-order mark, then each ASCII character followed by
  // a zero byte.
  std::string wide = "\xFF\xFE";
  for (const char c : std::string("[MAIN]\r\nLeft=5\r\n")) wide += std::string{c, '\0'};
  WriteFile(home + "/Wide.cfg", wide);
  // Valid content, but the chmod to mode 0 after it leaves no permission at all.
  WriteFile(home + "/Locked.cfg", "[MAIN]\r\nLeft=5\r\n");
  ::chmod((home + "/Locked.cfg").c_str(), 0);
}

TEST_F(MainWindowTest, AFileThatIsNoConfigurationToLoadIsRefusedAndChangesNothing) {
  MakeRefusedFiles(home_);
  const std::string cfg = Home("Bench.cfg");
  // One LF frame and a LOG Top of 40, to be compared after each refusal.
  WriteFile(cfg, "[LFCONF]\r\nNbFrames=1\r\nL0=Name:F1\xAC\r\n\r\n[LOG]\r\nTop=40\r\n");
  WriteFile(Home("LastConfiguration.dat"), cfg);
  StartProgram("");
  frmMain->SelectTab(1);
  // A second frame and the modified mark make the state in memory differ from the file.
  AddLFFrame("Name:F2\xAC");
  frmMain->SetModified();
  const std::string caption = Caption();
  ASSERT_EQ(caption, kTitle + " - " + cfg + " (modified)");
  for (const RefusedFile& f : RefusedFiles(home_)) {
    SCOPED_TRACE(f.name);
    FifoRescue rescue(f.path);
    prompts_.Clear();
    // No skips the save, then the load dialog returns the refused file's path.
    prompts_.answers = {MsgResult::No};  // not saved first
    prompts_.files = {f.path};
    frmMain->mnuLoadConfigurationClick();
    const std::vector<std::string> messages = prompts_.MessageTexts();
    // Exactly two messages: the save question, then the refusal.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], kSaveQuestion);
    EXPECT_EQ(messages[1].rfind(f.message, 0), 0u) << messages[1];
    EXPECT_EQ(frmMain->ConfigurationName, cfg);
    EXPECT_EQ(Caption(), caption);
    EXPECT_TRUE(frmMain->Modified);
    // Both frames remain, so nothing of the refused file replaced the lists.
    EXPECT_EQ(frmLFConf->lstFrames->count(), 2);
    // Still the Top read from Bench.cfg at start-up.
    EXPECT_EQ(frmMain->Config().log.Top, 40);
    EXPECT_FALSE(frmMain->Onglet->isHidden());
    EXPECT_FALSE(frmMain->shaRFConf->isHidden());
    EXPECT_FALSE(rescue.Rescued());
  }
  struct stat st {};
  // After all the cases, the FIFO is still a FIFO and README.md still starts with its own text.
  EXPECT_TRUE(::lstat(Home("Fifo.cfg").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  EXPECT_EQ(ReadFile(Home("README.md")).rfind("# Bench notes", 0), 0u);
}

// One known section is enough: the others take their defaults. A file with nothing in it has
// nothing a save could lose, and loads as a missing one does.
TEST_F(MainWindowTest, AFileWithOneSectionOfTheConfigurationLoads) {
  StartProgram("");
  struct Case {
    const char* text;
    int frames;
  };
  // A comment line, a lower-case section name and an unknown section still load one frame; a lone
  // RUN section, an empty file and a blank file load with no frames.
  for (const Case& c :
       {Case{"; notes\r\n[lfconf]\r\nNbFrames=1\r\nL0=Name:F1\xAC\r\n[OTHER]\r\n", 1},
        Case{"[RUN]\r\n", 0}, Case{"", 0}, Case{" \r\n\r\n", 0}}) {
    SCOPED_TRACE(c.text);
    // A frame added before each load, so a count of 0 proves the load replaced the lists.
    AddLFFrame("Name:Before\xAC");
    WriteFile(Home("part.cfg"), c.text);
    prompts_.Clear();
    // Each load succeeds silently and adopts the file's name.
    EXPECT_TRUE(frmMain->LoadConfiguration(Home("part.cfg")));
    EXPECT_TRUE(prompts_.records.empty());
    EXPECT_EQ(frmMain->ConfigurationName, Home("part.cfg"));
    EXPECT_EQ(frmLFConf->lstFrames->count(), c.frames);
  }
}

// Named by LastConfiguration.dat: the refused file leaves the reset configuration, as when no
// configuration was used before.
TEST_F(MainWindowTest, ARefusedLastConfigurationLeavesTheNewOne) {
  WriteFile(Home("README.md"), "Not a configuration\r\n");
  WriteFile(Home("LastConfiguration.dat"), Home("README.md"));
  StartProgram("");
  // One message only: the refusal, with no save question since nothing was modified.
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"The file " + Home("README.md") +
                                                              " is not a configuration file"});
  EXPECT_EQ(frmMain->ConfigurationName, Home("NewConfiguration.cfg"));
  EXPECT_EQ(Caption(), kTitle + " - " + Home("NewConfiguration.cfg"));
  EXPECT_TRUE(frmMain->NoConfiguration);
  // Closed, the program remembers the configuration it used.
  frmMain->close();
  // The name in use at close was the default one, so that is what is remembered, and README.md is
  // left as written.
  EXPECT_EQ(ReadFile(Home("LastConfiguration.dat")), Home("NewConfiguration.cfg"));
  EXPECT_EQ(ReadFile(Home("README.md")), "Not a configuration\r\n");
}

TEST_F(MainWindowTest, RefusedAndFailedSavesKeepTheModifiedMark) {
  StartProgram("");
  const std::string cfg = Home("ro.cfg");

  frmMain->SetModified();
  // Both lists empty: the save is refused before any file is created.
  EXPECT_FALSE(frmMain->ConfigurationFile(cfg, 1));
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{kRefused});
  EXPECT_FALSE(fs::exists(cfg));
  EXPECT_TRUE(frmMain->Modified);

  prompts_.Clear();
  WriteFile(cfg, "[MAIN]\r\nLeft=5\r\n");
  chmod(cfg.c_str(), 0444);
  AddLFFrame("Name:F1\xAC");
  EXPECT_FALSE(frmMain->ConfigurationFile(cfg, 1));
  // Both messages, in this order, and the file keeps its content.
  EXPECT_EQ(prompts_.MessageTexts(), (std::vector<std::string>{kReadOnly, kWriteError}));
  EXPECT_EQ(ReadFile(cfg), "[MAIN]\r\nLeft=5\r\n");
  EXPECT_TRUE(frmMain->Modified);
  // " (modified)" is 11 characters, so this compares the end of the caption.
  EXPECT_EQ(Caption().substr(Caption().size() - 11), " (modified)");

  // A read-only file still loads, after the warning.
  prompts_.Clear();
  // Mode 2 reads despite the read-only attribute and clears the mark.
  EXPECT_TRUE(frmMain->ConfigurationFile(cfg, 2));
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{kReadOnly});
  EXPECT_FALSE(frmMain->Modified);
  // Write permission restored for the fixture's clean-up.
  chmod(cfg.c_str(), 0644);
}

TEST_F(MainWindowTest, TheModifiedMarkIsTheConfigurations) {
  StartProgram("");
  // A reference, so each later check sees the configuration's current flag.
  const model::Configuration& config = frmMain->Config();
  ASSERT_FALSE(config.Modified());
  // An edit in any window marks it through the toolkit's hook.
  toolkit::SetModified();
  EXPECT_TRUE(config.Modified());
  EXPECT_EQ(Caption().substr(Caption().size() - 11), " (modified)");
  // Clears the model's flag and drops the caption's mark.
  frmMain->ClearModified();
  EXPECT_FALSE(config.Modified());
  EXPECT_EQ(Caption().find("(modified)"), std::string::npos);
  // The flag of the window is the model's, both ways; setting it leaves the caption.
  frmMain->Modified = true;
  EXPECT_TRUE(config.Modified());
  EXPECT_EQ(Caption().find("(modified)"), std::string::npos);
  frmMain->Config().SetModified(false);
  EXPECT_FALSE(frmMain->Modified);
}

TEST_F(MainWindowTest, SaveQuestionOfNewAndLoad) {
  struct Case {
    bool load;
    MsgResult answer;
    bool saved;
    bool went_on;
  };
  // New and Load, each answered Yes, No and Cancel.
  const Case cases[] = {
      {false, MsgResult::Yes, true, true},      {false, MsgResult::No, false, true},
      {false, MsgResult::Cancel, false, false}, {true, MsgResult::Yes, true, true},
      {true, MsgResult::No, false, true},       {true, MsgResult::Cancel, false, false}};
  const std::string other = Home("other.cfg");
  // The file Load opens: one frame named Other.
  WriteFile(other, "[LFCONF]\r\nNbFrames=1\r\nL0=Name:Other\xAC\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.load ? "load " : "new ") + std::to_string(int(c.answer)));
    const std::string cfg = Home("current.cfg");
    // Removed first, so its existence tells whether Yes saved it.
    fs::remove(cfg);
    WriteFile(Home("LastConfiguration.dat"), cfg);
    StartProgram("");
    AddLFFrame("Name:Mine\xAC");
    frmMain->SetModified();
    prompts_.Clear();
    prompts_.answers = {c.answer};
    // The load dialog's answer; New never asks for a file.
    prompts_.files = {other};
    if (c.load)
      frmMain->mnuLoadConfigurationClick();
    else
      frmMain->mnuNewConfigurationClick();

    EXPECT_EQ(fs::exists(cfg), c.saved);
    // Cancel keeps current.cfg; otherwise Load takes other.cfg and New the default name.
    const std::string expectedName =
        !c.went_on ? cfg : (c.load ? other : Home("NewConfiguration.cfg"));
    EXPECT_EQ(frmMain->ConfigurationName, expectedName);
    // The mark stays only when the action was cancelled.
    EXPECT_EQ(frmMain->Modified, !c.went_on);
    if (c.went_on) {
      // After New the list is empty; after Load it holds only the other file's frame.
      ASSERT_EQ(frmLFConf->lstFrames->count(), c.load ? 1 : 0);
      if (c.load) {
        EXPECT_EQ(toolkit::FromQ(frmLFConf->lstFrames->item(0)->text()), "Name:Other\xAC");
      }
    }
    StopProgram();
  }
}

TEST_F(MainWindowTest, YesToTheSaveQuestionStopsNewWhenTheSaveFails) {
  WriteFile(Home("LastConfiguration.dat"), Home("current.cfg"));
  StartProgram("");
  // Yes to the question then leads to kRefused, and New stops: the name and the mark stay.
  frmMain->SetModified();  // both lists empty: the save is refused
  prompts_.answers = {MsgResult::Yes};
  frmMain->mnuNewConfigurationClick();
  EXPECT_EQ(prompts_.MessageTexts(), (std::vector<std::string>{kSaveQuestion, kRefused}));
  EXPECT_EQ(frmMain->ConfigurationName, Home("current.cfg"));
  EXPECT_TRUE(frmMain->Modified);
}

// "Save as..." over a file that exists asks first, in a box as wide as its caption (the
// dialog's title) needs beside the title bar's buttons; No goes back to the dialog.
TEST_F(MainWindowTest, SaveAsAsksBeforeReplacingInABoxThatShowsItsCaption) {
  // The file exists beforehand, so saving over it asks first.
  const std::string path = Home("Kept.cfg");
  WriteFile(path, "[MAIN]\r\n");
  StartProgram("");
  AddLFFrame("Name:Wake\xAC");
  // The real dialogs, played by the user: the file chosen, then No, then Yes.
  toolkit::SetPromptResponder(nullptr);
  struct Box {
    std::string caption, text;
    int width = 0, captionWidth = 0;
  };
  std::vector<Box> boxes;
  int dialogs = 0;
  {
    // Scoped in this block so its filter is removed before the responder is restored.
    DialogUser user([&](QDialog* shown) {
      if (auto* dialog = qobject_cast<QFileDialog*>(shown)) {
        ++dialogs;
        // Typed into the name box: selectFile() leaves that box as it is while it has the
        // keyboard focus, which the dialog gives it once its window is active.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // Without the name box the file cannot be chosen, so the dialog is rejected to end the
        // wait instead of hanging.
        if (!name) {
          ADD_FAILURE() << "the file dialog has no name box";
          dialog->reject();
          return;
        }
        name->setText(toolkit::PathToQ(path));
        // The typed name is what the dialog reports as chosen.
        EXPECT_EQ(dialog->selectedFiles(), QStringList(toolkit::PathToQ(path)));
        shown->accept();  // as its Save button does (public in QDialog only)
      } else if (auto* box = qobject_cast<QMessageBox*>(shown)) {
        boxes.push_back({toolkit::FromQ(box->windowTitle()), toolkit::FromQ(box->text()),
                         box->frameGeometry().width(),
                         box->fontMetrics().horizontalAdvance(box->windowTitle())});
        // The first box is answered No, which brings the file dialog back; the second is answered
        // Yes.
        box->button(boxes.size() == 1 ? QMessageBox::No : QMessageBox::Yes)->click();
      }
    });
    // Returns only after all dialogs are closed, by act_ or at the limit.
    frmMain->mnuSaveConfigurationAsClick();
    EXPECT_FALSE(user.gaveUp) << "a dialog stayed open until the hang limit";
  }
  toolkit::SetPromptResponder(&prompts_);

  // Two file dialogs, because No reopened the dialog.
  EXPECT_EQ(dialogs, 2);
  ASSERT_EQ(boxes.size(), 2u);
  for (const Box& b : boxes) {
    EXPECT_EQ(b.caption, "Save the actual configuration");
    EXPECT_EQ(b.text, "Kept.cfg already exists.\nDo you want to replace it?");
    // Room for the caption and the title bar's icon and buttons.
    EXPECT_GE(b.width, b.captionWidth + 100) << b.captionWidth;
  }
  // After Yes, the configuration takes the chosen name and the file holds the LF section.
  EXPECT_EQ(frmMain->ConfigurationName, path);
  EXPECT_NE(ReadFile(path).find("[LFCONF]"), std::string::npos);
}

TEST_F(MainWindowTest, NewKeepsARunRefusedUntilAnEdit) {
  StartProgram("");
  // New sets NoConfiguration, and any edit clears it.
  frmMain->mnuNewConfigurationClick();
  EXPECT_TRUE(frmMain->NoConfiguration);
  frmMain->SetModified();
  EXPECT_FALSE(frmMain->NoConfiguration);
}

TEST_F(MainWindowTest, SmallResizesAfterALoadOnly) {
  const std::string cfg = Home("small.cfg");
  // The file asks for a client width of 900, yet after the read the size is 800 by 600.
  WriteFile(cfg, "[MAIN]\r\nClientWidth=900\r\n");
  StartProgram("+SMALL");
  // A reset leaves the window maximised; only a read applies the small size at the origin.
  frmMain->ConfigurationFile(cfg, 3);
  EXPECT_TRUE(frmMain->windowState() & Qt::WindowMaximized);
  frmMain->ConfigurationFile(cfg, 2);
  EXPECT_FALSE(frmMain->windowState() & Qt::WindowMaximized);
  EXPECT_EQ(frmMain->size(), QSize(800, 600));
  EXPECT_EQ(frmMain->pos(), QPoint(0, 0));
}

// ---- where windows open ---------------------------------------------------------------------

// Each dialog opens centred on the main window or on the screen, inside the screen: centred
// along each direction in which it fits.
TEST_F(MainWindowTest, DialogsOpenCentredOnTheMainWindowOrTheScreen) {
  StartProgram("");
  frmMain->showNormal();
  // Placed so the main window's centre differs from the screen's, which the assert makes sure of.
  frmMain->setGeometry(50, 330, 790, 300);
  const QRect area = frmMain->screen()->availableGeometry();
  const QPoint onMain = frmMain->frameGeometry().center();
  ASSERT_NE(onMain, area.center());
  // The first four centre on the main window, the CRC and About dialogs on the screen.
  const std::pair<toolkit::TForm*, bool> dialogs[] = {
      {frmRFParameter, true}, {frmRFParameterComp, true},
      {frmProcessing, true},  {frmHardware, true},
      {frmCRC, false},        {frmAbout, false}};
  for (const auto& [form, centredOnMain] : dialogs) {
    SCOPED_TRACE(toolkit::FromQ(form->objectName()));
    // Shown twice, so a later show must centre again after the move.
    for (int time = 0; time < 2; ++time) {
      form->move(0, 0);  // moved away: the next show centres it again
      form->show();
      const QRect r = form->frameGeometry();
      const QPoint expected = centredOnMain ? onMain : area.center();
      // A dialog wider than the area starts at its left edge; otherwise its centre is within 1
      // pixel of the expected one.
      EXPECT_TRUE(r.width() > area.width() ? r.left() == area.left()
                                           : std::abs(r.center().x() - expected.x()) <= 1)
          << r.left() << " " << r.width();
      EXPECT_TRUE(r.height() > area.height() ? r.top() == area.top()
                                             : std::abs(r.center().y() - expected.y()) <= 1)
          << r.top() << " " << r.height();
      form->hide();
    }
  }
}

// The message names the file it looked for, so that the user knows where the manual goes.
TEST_F(MainWindowTest, MissingHelpFileIsReported) {
  StartProgram("");
  // No help file exists in the home folder, so only the message is expected.
  frmMain->ShowHelp();
  // The message ends with the full path of the file looked for.
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"The help file doesn't exist.\r\n"
                                     "Download it from the web server and place it\r\n"
                                     "in the directory of application\r\n" +
                                     Home("Tellavix.pdf")});
}

}  // namespace
