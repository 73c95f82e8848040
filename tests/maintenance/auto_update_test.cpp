// The update against a local HTTP server: a signed new build downloaded, verified and started,
// every failure, the self-replacement, the daily decision and the history window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <chrono>
#include <functional>

#include "maintenance/tfrm_auto_update_historique.h"
#include "maintenance/tfrm_wait.h"
#include "maintenance/update_rules.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"
#include "update_fixture.h"

using namespace update_test;
using toolkit::MsgResult;

namespace {

// The fixture joins the gtest test class with UpdateFixture. UpdateFixture supplies what the tests
// below use: the local server, the folder dir with its program, the signing keys, the clock value
// now, the published build newBuild and the settings helpers. SetUp gives each test a fresh
// window.
class AutoUpdateTest : public ::testing::Test, public UpdateFixture {
 protected:
  // A new TfrmAutoUpdate on the folder's program, with a fixed clock.
  void MakeWindow() {
    frmAutoUpdate = new TfrmAutoUpdate();
    frmAutoUpdate->ProgramPath = program;
    // Three arguments, one holding a space and one empty, so the test can show that the started
    // copy receives each of them unchanged and in order.
    frmAutoUpdate->Arguments = {"+NRZ", "two words", ""};
    // The clock reads the fixture's now at each call, so a test can move the time after the window
    // exists, as the midnight test does.
    frmAutoUpdate->Clock = [this] { return now; };
    // Settings are loaded only after ProgramPath and the clock are set. Tests that rewrite the
    // settings file call LoadSettings again or build a new window.
    frmAutoUpdate->LoadSettings();
  }
  void DeleteWindow() {
    delete frmAutoUpdate;
    // Set to null so that TearDown, after a loop that deleted and rebuilt the window, deletes only
    // the window that still exists.
    frmAutoUpdate = nullptr;
  }

  void SetUp() override {
    MakeWindow();
    // Stands in for closing the program. It counts the requests, keeps the exit status asked for
    // and answers with closeAnswer, which tells the window whether the program agreed to close.
    frmAutoUpdate->CloseProgram = [this](int exitStatus) {
      ++closes;
      closeStatus = exitStatus;
      return closeAnswer;
    };
  }
  void TearDown() override { DeleteWindow(); }

  TfrmAutoUpdate* frmAutoUpdate = nullptr;
  int closes = 0;
  int closeStatus = -1;  // the exit status of the last close asked for
  // Set to false to act as a user who keeps the program open when asked to close it.
  bool closeAnswer = true;
  // Scripted answers, given in order to the window's questions; the texts asked and the modal
  // windows shown are recorded for the checks.
  toolkit::ScriptedResponder prompts;
};

TEST_F(AutoUpdateTest, NewVersionIsDownloadedVerifiedAndStartedWithTheSameArguments) {
  prompts.answers = {MsgResult::No};                      // no details
  server.Redirect("/tellavix/tellavix", "/store/build");  // a redirect is followed
  server.Serve("/store/build", newBuild);
  frmAutoUpdate->UpdateNow();

  // One close is asked for, with exit status 1.
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(closeStatus, 1);
  // The started copy writes each argument it received on its own line, so the empty third argument
  // gives the final empty line.
  EXPECT_EQ(WaitForRun(), "+NRZ\ntwo words\n\n");
  // The new copy sits next to the program, named after it with (2) added, and must be executable
  // to be started.
  const std::string copy = dir + "/tellavix(2)";
  EXPECT_EQ(ReadFile(copy), newBuild);
  EXPECT_TRUE((fs::status(copy).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(ReadFile(program), "old build");  // replaced only by the new copy itself
  EXPECT_EQ(Setting("StatusVerif"), "New version to download.");
  EXPECT_EQ(Setting("StatusUpdate"), "OK");
  EXPECT_EQ(Setting("Version"), "v1605.02");
  EXPECT_EQ(Setting("DateVerif"), "2026-03-02 09h30");
  EXPECT_EQ(Setting("DateUpdate"), "2026-03-02 09h30");
  EXPECT_EQ(Setting("PublicKey"), PublicKeyDer(key.get()));  // kept by the save
  EXPECT_EQ(prompts.MessageTexts(),
            std::vector<std::string>{"Do you want see details of this new version ?"});
  // The requests come in this order: the version file; the program by its published path and then
  // by the redirect's target; and last, once the download is done, the digest and its signature.
  EXPECT_EQ(server.Paths(), (std::vector<std::string>{
                                "/tellavix/tellavix.txt", "/tellavix/tellavix", "/store/build",
                                "/tellavix/tellavix.sha256", "/tellavix/tellavix.sha256.sig"}));
  // Every request, the redirected one included, asks that no cache answer it.
  for (const std::string& r : server.Requests())
    EXPECT_NE(r.find("Cache-Control: no-cache"), r.npos);
  EXPECT_EQ(frmAutoUpdate->lblStatutUpdate->text(), "OK");
  // The wait window is hidden again at the end.
  EXPECT_FALSE(frmAutoUpdate->frmWait->isVisible());
}

TEST_F(AutoUpdateTest, ProgramKeptOpenStartsNothing) {
  closeAnswer = false;  // the user cancelled the save question
  prompts.answers = {MsgResult::No};
  frmAutoUpdate->UpdateNow();
  // The close was asked for once and refused. After a quiet interval no copy has started, since a
  // started copy would have written ran.txt.
  EXPECT_EQ(closes, 1);
  std::this_thread::sleep_for(testwait::kQuietWindow);
  EXPECT_FALSE(fs::exists(dir + "/ran.txt"));
}

TEST_F(AutoUpdateTest, NowIsRefusedDuringARun) {
  // With a run active, the button refuses the update before any request is made and before any
  // close is asked for.
  frmAutoUpdate->RunActive = [] { return true; };
  frmAutoUpdate->butMaintenant->click();
  QCoreApplication::processEvents();  // the click runs the update once it has returned
  EXPECT_EQ(prompts.MessageTexts(),
            std::vector<std::string>{"An update is not possible while a run is active."});
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(closes, 0);
}

// Each failure ends with its status, leaves no new copy and no temporary file, starts nothing.
TEST_F(AutoUpdateTest, FailuresLeaveNoNewCopy) {
  // what names the case in failure output, arrange puts the fault in place before the window is
  // built, key names the setting where status must appear.
  struct Case {
    const char* what;
    std::function<void(AutoUpdateTest&)> arrange;
    const char* key;
    const char* status;
  };
  // The announced size is the real build's length, so only the case's own fault can make the check
  // fail.
  const std::string size = std::to_string(newBuild.size());
  const std::vector<Case> cases = {
      {"same version", [](AutoUpdateTest& t) { t.WriteSettings("?", "1", "v1605.02"); },
       "StatusVerif", "No new version."},
      {"no version file", [](AutoUpdateTest& t) { t.server.Remove("/tellavix/tellavix.txt"); },
       "StatusVerif", "Version file not found."},
      {"endless redirects",
       [](AutoUpdateTest& t) {
         // Two redirects point at each other, so the download has to give up instead of looping,
         // and this is reported as a missing version file.
         t.server.Redirect("/tellavix/tellavix.txt", "/loop");
         t.server.Redirect("/loop", "/tellavix/tellavix.txt");
       },
       "StatusVerif", "Version file not found."},
      {"another program", [&](AutoUpdateTest& t) { t.Publish("other\r\nv2\r\n" + size + "\r\n"); },
       "StatusVerif", "Version file incorrect."},
      {"size not a number", [](AutoUpdateTest& t) { t.Publish("tellavix\r\nv2\r\n12a\r\n"); },
       "StatusVerif", "Version file incorrect."},
      {"two lines", [](AutoUpdateTest& t) { t.Publish("tellavix\r\nv2\r\n"); }, "StatusVerif",
       "Version file incorrect."},
      {"no program", [](AutoUpdateTest& t) { t.server.Remove("/tellavix/tellavix"); },
       "StatusUpdate", "Program not found."},
      {"wrong digest",
       [](AutoUpdateTest& t) {
         // Sixty-four hex digits have the form of a SHA-256 digest but not the build's value. The
         // signature over them is valid, so only the comparison with the download fails.
         const std::string digest = std::string(64, 'a') + "\n";
         t.server.Serve("/tellavix/tellavix.sha256", digest);
         t.server.Serve("/tellavix/tellavix.sha256.sig", Sign(t.key.get(), digest));
       },
       "StatusUpdate", "Incorrect program."},
      {"no digest", [](AutoUpdateTest& t) { t.server.Remove("/tellavix/tellavix.sha256"); },
       "StatusUpdate", "Incorrect program."},
      {"no signature", [](AutoUpdateTest& t) { t.server.Remove("/tellavix/tellavix.sha256.sig"); },
       "StatusUpdate", "Incorrect program."},
      {"signed with another key",
       [](AutoUpdateTest& t) {
         // The real digest file, signed with a key other than the one stored in the settings.
         t.server.Serve("/tellavix/tellavix.sha256.sig", Sign(t.otherKey.get(), t.digestFile));
       },
       "StatusUpdate", "Incorrect program."},
      {"no public key", [](AutoUpdateTest& t) { t.WriteSettings("?", "1", "?", false); },
       "StatusUpdate", "Incorrect program."},
      {"bigger than announced",
       [](AutoUpdateTest& t) {
         // 3 << 20 is 3,145,728 bytes against the 10 announced, so the download is refused as not
         // the program published.
         t.newBuild = std::string(3 << 20, 'x');
         t.Publish("tellavix\r\nv2\r\n10\r\n");
       },
       "StatusUpdate", "Incorrect program."},
  };
  // Each case starts clean. The window is deleted, newBuild is restored from the fake copy because
  // one case replaces it, the settings are reset and a newer version is published with the real
  // size. Only then is the case's fault put in place, followed by a new window that reads those
  // settings.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeleteWindow();
    newBuild = ReadFile(FAKE_NEW_COPY);
    // Never checked, mode 1 and no installed version known, so the published version counts as
    // new. A fourth argument of false leaves the public key out, as the no-public-key case does.
    WriteSettings("?", "1", "?");
    Publish("tellavix\r\nv1605.02\r\n" + size + "\r\n");
    c.arrange(*this);
    MakeWindow();
    // No close is expected here, so only the count is kept.
    frmAutoUpdate->CloseProgram = [this](int) {
      ++closes;
      return true;
    };
    frmAutoUpdate->UpdateNow();
    EXPECT_EQ(Setting(c.key), c.status);
    // When the program download fails, the stored version is not advanced to the published one.
    if (std::string(c.key) == "StatusUpdate") {
      EXPECT_EQ(Setting("Version"), "?");
    }
    // The window's label shows the same check status as the stored setting.
    EXPECT_EQ(frmAutoUpdate->lblStatutVerif->text().toStdString(), Setting("StatusVerif"));
    // Only the program, its settings file and the downloaded version file may remain: no new copy
    // and no partly written download.
    for (const std::string& f : Files())
      EXPECT_TRUE(f == "tellavix" || f == "tellavix.upd" || f == "Version.tmp") << f;
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(frmAutoUpdate->frmWait->isVisible());
    // A version file naming another program ends the check before the program itself is asked for.
    if (std::string(c.what) == "another program") {
      EXPECT_EQ(server.Paths().back(), "/tellavix/tellavix.txt");  // never downloads
    }
  }
  // Across all cases the failures are reported in the statuses only, never in a message box.
  EXPECT_TRUE(prompts.MessageTexts().empty());
}

TEST_F(AutoUpdateTest, TheWaitWindowPaintsAndAnswersWhileAServerHangs) {
  // Counts what the wait window painted.
  struct Paints : QObject {
    int count = 0;
    // Returns false so that each paint still reaches the window; only the count is taken.
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++count;
      return false;
    }
  } paints;
  frmAutoUpdate->frmWait->installEventFilter(&paints);
  // Each download of a check held in turn; the program's own timer lets it go once the wait
  // window has been painted with the download under way.
  const char* const files[] = {"/tellavix/tellavix.txt", "/tellavix/tellavix",
                               "/tellavix/tellavix.sha256", "/tellavix/tellavix.sha256.sig"};
  // Each pass holds one file on the server for at most kHangLimit. The poll timer has a zero
  // interval, so it runs each time the event loop turns; that it runs at all shows the loop keeps
  // turning during the download.
  for (const char* file : files) {
    SCOPED_TRACE(file);
    // The settings are reset and read again so that every pass finds a new version and goes
    // through all four downloads.
    WriteSettings("?", "1", "?");
    frmAutoUpdate->LoadSettings();
    server.Hold(file, testwait::kHangLimit);
    // Requests from earlier passes are counted out, so only this pass's request for the held file
    // satisfies the poll.
    const std::size_t before = server.Requests().size();
    paints.count = 0;
    QTimer poll;
    bool paintedWhileHeld = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      const auto paths = server.Paths();
      if (paths.size() <= before || paths.back() != file) return;
      // The file is held only until the wait window is both visible and painted; then the server
      // lets it go and the poll stops.
      if (paints.count == 0 || !frmAutoUpdate->frmWait->isVisible()) return;
      paintedWhileHeld = true;
      server.Release();
      poll.stop();
    });
    poll.start(0);
    // Each pass finds a new version and asks about its details; No keeps the history window
    // closed.
    prompts.answers = {MsgResult::No};
    frmAutoUpdate->DownloadUpdate(program);
    poll.stop();
    EXPECT_TRUE(paintedWhileHeld);
    EXPECT_TRUE(server.Released());
    // The hold on this file is set to zero before the next file is held.
    server.Hold(file, std::chrono::milliseconds(0));
  }
  frmAutoUpdate->frmWait->removeEventFilter(&paints);
}

TEST_F(AutoUpdateTest, ADownloadThatTricklesIsGivenUp) {
  // Ten bytes a second, far below the low-speed limit (its time made short here): the version
  // file is given up instead of waited for.
  server.Trickle("/tellavix/tellavix.txt",
                 "tellavix\r\nv1605.02\r\n" + std::to_string(newBuild.size()) + "\r\n",
                 std::chrono::milliseconds(100));
  // One second, so that the verdict comes within the test's time.
  frmAutoUpdate->Download.lowSpeedSeconds = 1;
  // DownloadUpdate returns false when the version file is given up.
  EXPECT_FALSE(frmAutoUpdate->DownloadUpdate(program));
  // Found, but too slow: said as it happened.
  EXPECT_EQ(Setting("StatusVerif"), "Version file download too slow.");
}

// The start-up check ends within its bound whatever the server does, and says what happened;
// the low-speed limit is made longer than the test's limit, so that only the bound ends it.
TEST_F(AutoUpdateTest, TheStartUpCheckIsBoundedAsAWhole) {
  struct Case {
    const char* what;
    std::function<void(AutoUpdateTest&)> arrange;
    const char* key;
    const char* status;
  };
  const std::vector<Case> cases = {
      // 200 bytes a second: above the low-speed limit, for as long as the build is long.
      {"a program that trickles",
       [](AutoUpdateTest& t) {
         t.server.Trickle("/tellavix/tellavix", t.newBuild, std::chrono::milliseconds(5));
       },
       "StatusUpdate", "Program download too slow."},
      // Last: the server stays held until it ends.
      {"a server that never answers",
       [](AutoUpdateTest& t) {
         t.server.Hold("/tellavix/tellavix.txt", std::chrono::seconds(300));
       },
       "StatusVerif", "Version file download too slow."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteSettings("?", "1", "?");  // due
    c.arrange(*this);
    frmAutoUpdate->Download.lowSpeedSeconds = 600;
    // Two seconds for the whole check, far below the 600-second low-speed limit set just above.
    frmAutoUpdate->StartupBoundMs = 2000;
    const auto start = std::chrono::steady_clock::now();
    frmAutoUpdate->CheckAtStartup();
    // Two minutes is a ceiling far above the two-second bound, so passing shows that the bound,
    // not the server, ended the check.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(2));
    EXPECT_EQ(Setting(c.key), c.status);
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(frmAutoUpdate->frmWait->isVisible());
    // As with the failures, no new copy and no partial download is left behind.
    for (const std::string& f : Files())
      EXPECT_TRUE(f == "tellavix" || f == "tellavix.upd" || f == "Version.tmp") << f;
  }
  // Lets go of the hold from the last case, which outlasts its check.
  server.Release();
  EXPECT_TRUE(prompts.MessageTexts().empty());
}

TEST_F(AutoUpdateTest, CancelOnTheWaitWindowEndsTheCheck) {
  // The file is held for 300 seconds with a 600-second speed limit, so only Cancel can end the
  // check in time.
  server.Hold("/tellavix/tellavix.txt", std::chrono::seconds(300));
  frmAutoUpdate->Download.lowSpeedSeconds = 600;
  QTimer press;
  // Cancel is pressed once the version file has been asked for and the wait window is shown.
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (server.Paths().empty() || !frmAutoUpdate->frmWait->isVisible()) return;
    frmAutoUpdate->frmWait->butCancel->click();
    press.stop();
  });
  press.start(0);
  const auto start = std::chrono::steady_clock::now();
  frmAutoUpdate->CheckAtStartup();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(2));
  // The cancel shows in the check status, and no close is asked for.
  EXPECT_EQ(Setting("StatusVerif"), "Update cancelled.");
  EXPECT_FALSE(frmAutoUpdate->frmWait->isVisible());
  EXPECT_EQ(closes, 0);
  server.Release();
}

TEST_F(AutoUpdateTest, NewCopyReplacesTheProgramAtItsStartAndIsDeletedAtTheNextStart) {
  const std::string copy = dir + "/tellavix(2)";
  // The running program is a new copy, named with (2) and executable.
  WriteFile(copy, "new build");
  fs::permissions(copy, fs::perms::owner_all);
  frmAutoUpdate->ProgramPath = copy;
  frmAutoUpdate->CheckAtStartup();  // due by its settings, but a new copy never checks
  // The copy has replaced the program, which stays executable, and no request went out; the copy
  // itself is left in place.
  EXPECT_EQ(ReadFile(program), "new build");
  EXPECT_TRUE((fs::status(program).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_EQ(Files(), (std::vector<std::string>{"tellavix", "tellavix(2)", "tellavix.upd"}));

  // At the next start as the program itself, the leftover copy is deleted. Because a check was
  // already made on the clock's day, none is made.
  frmAutoUpdate->ProgramPath = program;
  WriteSettings("2026-03-02 08h00", "1", "?");  // checked today: no check
  frmAutoUpdate->CheckAtStartup();
  EXPECT_EQ(Files(), (std::vector<std::string>{"tellavix", "tellavix.upd"}));
  EXPECT_TRUE(server.Requests().empty());
  EXPECT_TRUE(prompts.MessageTexts().empty());
}

TEST_F(AutoUpdateTest, FailedReplacementKeepsTheOldProgramAndIsShown) {
  fs::remove(program);
  fs::create_directory(program);  // nothing can be renamed over it, even as root
  fs::create_directory(program + "/keep");
  const std::string copy = dir + "/tellavix(2)";
  WriteFile(copy, "new build");
  frmAutoUpdate->ProgramPath = copy;
  // The replacement fails: the directory's content survives, the message names the program's path
  // and the copy stays.
  frmAutoUpdate->CheckAtStartup();
  EXPECT_TRUE(fs::exists(program + "/keep"));
  EXPECT_EQ(prompts.MessageTexts(),
            std::vector<std::string>{"Impossible to delete file.\r\n" + program});
  EXPECT_EQ(Files(), (std::vector<std::string>{"tellavix", "tellavix(2)", "tellavix.upd"}));
}

TEST_F(AutoUpdateTest, StartUpCheckFollowsTheInjectedClockAcrossMidnight) {
  prompts.answers = {MsgResult::No};
  // The last check was at 23:59 on the day the clock shows, so the first start is not due.
  WriteSettings("2026-03-01 23h59", "1", "v1605.02");
  now = Date(2026, 3, 1, 23, 59);
  frmAutoUpdate->CheckAtStartup();
  EXPECT_TRUE(server.Requests().empty());
  // Two minutes later the day has changed, so the check is due. It fetches only the version file,
  // since the published version is the one installed. DateVerif takes the injected time, not the
  // machine's.
  now = Date(2026, 3, 2, 0, 1);
  frmAutoUpdate->CheckAtStartup();
  EXPECT_EQ(server.Paths(), std::vector<std::string>{"/tellavix/tellavix.txt"});
  EXPECT_EQ(Setting("StatusVerif"), "No new version.");
  EXPECT_EQ(Setting("DateVerif"), "2026-03-02 00h01");
}

// CheckDue takes the last check's date, the mode and the time now. An unknown or unreadable date
// is due in mode 1, and mode 4 is never due. Otherwise only a later calendar day counts: one
// minute across midnight is enough, while a stored date after now, as after the clock was set
// back, is not due.
TEST(UpdateRules, DailyDecision) {
  const auto at = UpdateFixture::Date;
  struct Case {
    const char* dateVerif;
    int mode;
    std::tm now;
    bool due;
  };
  const Case cases[] = {
      {"?", 1, at(2026, 3, 2, 9, 0), true},
      {"not a date", 1, at(2026, 3, 2, 9, 0), true},
      {"?", 4, at(2026, 3, 2, 9, 0), false},
      {"2026-03-01 23h59", 4, at(2027, 1, 1, 0, 0), false},
      {"2026-03-02 00h00", 1, at(2026, 3, 2, 23, 59), false},
      {"2026-03-01 23h59", 1, at(2026, 3, 2, 0, 0), true},
      {"2026-02-28 12h00", 1, at(2026, 3, 1, 0, 0), true},
      {"2025-12-31 23h00", 1, at(2026, 1, 1, 0, 30), true},
      {"2026-03-05 10h00", 1, at(2026, 3, 2, 9, 0), false},  // clock set back
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckDue(c.dateVerif, c.mode, c.now), c.due) << c.dateVerif << " mode " << c.mode;
}

TEST_F(AutoUpdateTest, StoredModeReadsAsDailyOrNever) {
  // Stored 4, 5 and an empty value all read as 4, never; the other values read as 1, daily. chk0
  // is checked only for mode 4.
  const std::pair<const char*, int> cases[] = {{"1", 1}, {"2", 1}, {"3", 1}, {"0", 1},
                                               {"4", 4}, {"5", 4}, {"", 4}};
  for (const auto& [stored, mode] : cases) {
    WriteSettings("?", stored, "?");
    frmAutoUpdate->LoadSettings();
    EXPECT_EQ(frmAutoUpdate->Mode, mode) << stored;
    frmAutoUpdate->ShowSettings();
    EXPECT_EQ(frmAutoUpdate->chk0->isChecked(), mode == 4);
  }
  // Apply writes the choice back as 4 or 1.
  frmAutoUpdate->chk1->setChecked(true);
  frmAutoUpdate->butAppliquer->click();
  EXPECT_EQ(Setting("Mode"), "1");
}

// Names depend on the file name alone, so (2) in a folder name makes no new copy. For a new copy,
// (2) or (copie) before the extension is removed to give the program. The settings file takes the
// program's name with .upd in place of its extension.
TEST(UpdateRules, NamesOfTheNewCopyAndTheSettings) {
  const UpdateNames plain = MakeUpdateNames("/opt/x(2)/tellavix");
  EXPECT_EQ(plain.newCopy, "/opt/x(2)/tellavix(2)");
  EXPECT_EQ(plain.settings, "/opt/x(2)/tellavix.upd");
  EXPECT_FALSE(plain.isNewCopy);
  const UpdateNames copy = MakeUpdateNames("/opt/Tellavix(2).exe");
  EXPECT_TRUE(copy.isNewCopy);
  EXPECT_EQ(copy.program, "/opt/Tellavix.exe");
  EXPECT_EQ(copy.newCopy, "/opt/Tellavix(2).exe");
  EXPECT_EQ(copy.settings, "/opt/Tellavix.upd");
  EXPECT_EQ(copy.fileName, "Tellavix.exe");
  const UpdateNames copie = MakeUpdateNames("/opt/tellavix(copie)");
  EXPECT_TRUE(copie.isNewCopy);
  EXPECT_EQ(copie.program, "/opt/tellavix");
}

// VerifyEd25519 accepts the public key as DER or as raw bytes. A changed digest, another key, a
// malformed key and an empty key all fail.
TEST(UpdateSignature, PublicKeyAsDerOrRawBytes) {
  const Key key = NewKey();
  const Key other = NewKey();
  const std::string sig = Sign(key.get(), "digest");
  EXPECT_TRUE(platform::VerifyEd25519(PublicKeyDer(key.get()), "digest", sig));
  EXPECT_TRUE(platform::VerifyEd25519(PublicKeyRaw(key.get()), "digest", sig));
  EXPECT_FALSE(platform::VerifyEd25519(PublicKeyDer(key.get()), "digesT", sig));
  EXPECT_FALSE(platform::VerifyEd25519(PublicKeyDer(other.get()), "digest", sig));
  EXPECT_FALSE(platform::VerifyEd25519("not base64!", "digest", sig));
  EXPECT_FALSE(platform::VerifyEd25519("", "digest", sig));
}

// The history window: markers removed, blue and red toggles, bold unless the line begins with a
// blank, empty lines kept.
TEST_F(AutoUpdateTest, HistoryMarkupOnTheRichText) {
  // Lines after the first three are the history. Traced through the expected result: the first
  // marker byte turns blue on, so the next lines are blue. The second marker byte turns blue off
  // while $ turns red on, and $Back turns red off, leaving black. The markers are removed from the
  // text shown.
  WriteFile(dir + "/Version.tmp",
            "tellavix\r\nv2\r\n10\r\n\xA4v2 of May\r\n fix one\r\n\r\n\xA4$Broken\r\n"
            " beware\r\n$Back\r\n");
  struct Shown {
    std::string text;
    QColor colour;
    bool bold;
  };
  std::vector<Shown> shown;
  std::string caption;
  // Runs while the history window is shown modally, so its document is read as the user would see
  // it.
  prompts.modalHandler = [&](toolkit::TForm* form) {
    caption = form->Caption();
    for (QTextBlock b = frmAutoUpdate->frmAutoUpdateHistorique->txtHistorique->document()->begin();
         b.isValid(); b = b.next()) {
      // An empty block has no fragment, so its block format is read instead; the colour and weight
      // of empty lines are not compared below.
      const QTextCharFormat f =
          b.begin().atEnd() ? b.charFormat() : b.begin().fragment().charFormat();
      shown.push_back(
          {toolkit::FromQ(b.text()), f.foreground().color(), f.fontWeight() == QFont::Bold});
    }
    return toolkit::mrOk;
  };
  frmAutoUpdate->ShowHistory();
  EXPECT_EQ(caption, "History");
  const std::vector<Shown> expected = {{"v2 of May", Qt::blue, true}, {" fix one", Qt::blue, false},
                                       {"", Qt::blue, false},         {"Broken", Qt::red, true},
                                       {" beware", Qt::red, false},   {"Back", Qt::black, true}};
  ASSERT_EQ(shown.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_EQ(shown[i].text, expected[i].text);
    if (!expected[i].text.empty()) {
      EXPECT_EQ(shown[i].colour, expected[i].colour);
      EXPECT_EQ(shown[i].bold, expected[i].bold);
    }
  }
}

TEST_F(AutoUpdateTest, DetailsOfTheNewVersionShowTheHistory) {
  // Yes to the details question makes the second record the history window, shown modally and
  // holding the history the fixture published.
  prompts.answers = {MsgResult::Yes};
  EXPECT_TRUE(frmAutoUpdate->DownloadUpdate(program));
  ASSERT_EQ(prompts.records.size(), 2u);
  EXPECT_EQ(prompts.records[1].kind, toolkit::PromptKind::Modal);
  EXPECT_EQ(prompts.records[1].text, "frmAutoUpdateHistorique");
  EXPECT_EQ(frmAutoUpdate->frmAutoUpdateHistorique->txtHistorique->toPlainText().toStdString(),
            "New in v1605.02\n - faster");
}

}  // namespace
