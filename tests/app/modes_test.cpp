// Admin and User modes and the Admin password file.
#include <crypt.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/password_file.h"
#include "app/tfrm_lf_confirm.h"
#include "app/tfrm_lf_stop.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "run/tfrm_run.h"
#include "toolkit/form_display.h"
#include "toolkit/qt_text.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so CR LF endings stay as written; a file that cannot be
// opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ModesTest : public ProgramTest {
 protected:
  std::string PasswordFile() const { return Home("Tellavix.pwd"); }
  // The user picks an item of the mode combo.
  void Pick(const char* mode) {
    // After the text is set, the mode handler is called directly, so it runs even when the combo
    // already shows that mode.
    frmMain->cboMode->setCurrentText(QString::fromLatin1(mode));
    frmMain->cboModeChange();
  }
  // setText respects the field's maximum length, which is how the eight-character limit is
  // observed at the end of CreatingAPasswordChecksTheTwoEntries.
  void Type(QLineEdit* edit, const char* text) { edit->setText(QString::fromLatin1(text)); }
  // Opens the create panel through its menu handler, fills the current, new and confirmation
  // fields, then clicks OK; any refusal shows up in prompts_ rather than as a return value.
  void Create(const char* actual, const char* password, const char* confirm) {
    frmMain->mnuCreatePasswordClick();
    Type(frmMain->txtCreateActual, actual);
    Type(frmMain->txtCreatePassword, password);
    Type(frmMain->txtCreateConfirm, confirm);
    frmMain->butCreateOK->click();
  }
  // isHidden reads the button's own flag, unlike isVisible, so the check holds even when the main
  // window itself has not been shown.
  bool AdminInterface() const { return !frmMain->butLFConf->isHidden(); }
};

TEST(PasswordFile, ProtectedAndOlderForms) {
  // A protected line starts with the yescrypt prefix "$y$" and carries a fresh salt, so protecting
  // the same password twice gives two different lines that both match it.
  const auto line = ProtectPassword("Secret1");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->rfind("$y$", 0), 0u);
  EXPECT_NE(*line, *ProtectPassword("Secret1"));  // a fresh salt each time
  const std::pair<const char*, bool> typed[] = {
      {"Secret1", true}, {"secret1", false}, {"Secret", false}, {"", false}};
  // Each entry is checked against the protected line and the older form alike: only the exact
  // "Secret1" matches, while a changed case, a shorter prefix and an empty entry are refused by
  // both.
  for (const auto& [text, ok] : typed) {
    EXPECT_EQ(PasswordMatches(text, *line), ok) << text;
    EXPECT_EQ(PasswordMatches(text, OlderFormOf("Secret1")), ok) << text;
  }
  // An empty stored line and a "$y$" line with no valid hash refuse any entry.
  EXPECT_FALSE(PasswordMatches("x", ""));
  EXPECT_FALSE(PasswordMatches("x", "$y$malformed"));
  // No printable password has an older form that looks protected.
  for (int c = 0x20; c < 0x100; ++c)
    EXPECT_NE(OlderFormOf(std::string(1, static_cast<char>(c)))[0], '$') << c;
}

TEST_F(ModesTest, WithoutAPasswordTheProgramIsInAdminMode) {
  // With no password file the program starts in Admin mode with the key image hidden, and a delete
  // request has nothing to ask for, so the password panel stays hidden.
  StartProgram("");
  EXPECT_EQ(frmMain->cboMode->currentText().toStdString(), "Admin");
  EXPECT_TRUE(frmMain->imgClef->isHidden());
  EXPECT_TRUE(AdminInterface());
  frmMain->mnuDeletePasswordClick();
  EXPECT_TRUE(frmMain->panPassword->isHidden());
  Pick("User");
  EXPECT_FALSE(AdminInterface());
  Pick("Admin");  // no password: no question
  EXPECT_TRUE(AdminInterface());
  EXPECT_TRUE(frmMain->panPassword->isHidden());
}

// Whatever a mode hides, the button bar stays at the top and the tab area fills the rest.
TEST_F(ModesTest, TheButtonBarStaysAtTheTopWhenTheModeChanges) {
  // showNormal and resize give a fixed 1000 x 700 area, so the expected rectangles are exact: a
  // 41-pixel bar at the top and the tab area taking the remaining 700 - 41 = 659 pixels.
  StartProgram("");
  frmMain->showNormal();
  frmMain->resize(1000, 700);
  for (const char* mode : {"User", "Admin", "User"}) {
    SCOPED_TRACE(mode);
    Pick(mode);
    // activate places the widgets now rather than on a later event, so geometry reads the result
    // of the mode change.
    frmMain->layout()->activate();
    EXPECT_EQ(frmMain->panTools->geometry(), QRect(0, 0, 1000, 41));
    frmMain->butRunConfig->click();
    frmMain->layout()->activate();
    EXPECT_EQ(frmMain->panTools->geometry(), QRect(0, 0, 1000, 41));
    EXPECT_EQ(frmMain->Onglet->geometry(), QRect(0, 41, 1000, 659));
  }
}

TEST_F(ModesTest, CreatingAPasswordChecksTheTwoEntries) {
  StartProgram("");
  Create("", "abc", "abd");
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"You must enter the same password"});
  EXPECT_FALSE(fs::exists(PasswordFile()));
  prompts_.Clear();
  // Two empty entries are equal yet still refused, so equality alone is not enough.
  Create("", "", "");
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"You must enter the same password"});
  prompts_.Clear();
  // While no password exists, the label of the current-password field is disabled, since there is
  // nothing to give.
  EXPECT_FALSE(frmMain->lblCreateActual->isEnabled());
  Create("", "abc", "abc");
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  EXPECT_TRUE(frmMain->panCreatePassword->isHidden());
  EXPECT_FALSE(frmMain->imgClef->isHidden());
  // The file holds one protected line ending in CR LF, and the owner's group gets no read
  // permission on it.
  const std::string text = FileText(PasswordFile());
  EXPECT_EQ(text.rfind("$y$", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_EQ(fs::status(PasswordFile()).permissions() & fs::perms::group_read, fs::perms::none);
  EXPECT_TRUE(AdminInterface());  // the mode does not change

  // Changing it needs the actual one.
  Create("wrong", "xyz", "xyz");
  // A wrong current password leaves the panel open for another try, and cancelling afterwards
  // leaves the file byte for byte as it was.
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"The actual password is not OK"});
  EXPECT_FALSE(frmMain->panCreatePassword->isHidden());
  frmMain->butCreateCancel->click();
  EXPECT_EQ(FileText(PasswordFile()), text);

  // At most 8 characters.
  Type(frmMain->txtPassword, "123456789");
  // Nine characters typed, eight kept: the field has a maximum length of 8.
  EXPECT_EQ(frmMain->txtPassword->text().toStdString(), "12345678");
}

TEST_F(ModesTest, AdminModeAsksThePassword) {
  // The password file exists before the start, so the program starts in User mode with the key
  // image shown.
  std::ofstream(PasswordFile(), std::ios::binary) << *ProtectPassword("Open8ch!") << "\r\n";
  StartProgram("");
  EXPECT_EQ(frmMain->cboMode->currentText().toStdString(), "User");
  EXPECT_FALSE(AdminInterface());
  EXPECT_FALSE(frmMain->imgClef->isHidden());

  struct Case {
    const char* typed;
    bool cancel;
    bool admin;
  };
  // Cases run in order from User mode: "open8ch!" differs from the stored password only in its
  // first letter's case and is refused with one message, cancel gives no message, and the exact
  // one, last, opens Admin mode.
  const Case cases[] = {{"open8ch!", false, false}, {"", true, false}, {"Open8ch!", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    prompts_.Clear();
    Pick("Admin");
    EXPECT_FALSE(frmMain->panPassword->isHidden());
    EXPECT_EQ(frmMain->butOK->text().toStdString(), "OK");
    EXPECT_FALSE(AdminInterface());  // until the password is accepted
    Type(frmMain->txtPassword, c.typed);
    (c.cancel ? frmMain->butCancel : frmMain->butOK)->click();
    EXPECT_TRUE(frmMain->panPassword->isHidden());
    EXPECT_EQ(AdminInterface(), c.admin);
    // A refused or cancelled attempt puts the combo back on User, so the next Pick("Admin") asks
    // again.
    EXPECT_EQ(frmMain->cboMode->currentText().toStdString(), c.admin ? "Admin" : "User");
    EXPECT_EQ(prompts_.MessageTexts().size(), (c.admin || c.cancel) ? 0u : 1u);
  }
}

// Each window and panel of the modes takes the keys when it shows: its first field, or its
// default button, is the focus of the active window.
TEST_F(ModesTest, EachWindowThatShowsTakesTheKeys) {
  StartProgram("");
  frmMain->activateWindow();
  QApplication::processEvents();
  // Shows the form or panel, lets queued events run so focus and activation settle, then reports
  // which widget has the keys.
  auto focusAfter = [](const std::function<void()>& show) -> QWidget* {
    show();
    QApplication::processEvents();
    return QApplication::focusWidget();
  };
  // LevelMax is set to 6, the slider is held down while its value goes to 12, released, and the
  // mouse-up handler is called directly.
  auto drag = [this](int position) {
    frmRun->Session().LevelMax = 6;
    frmRun->trbPuissanceLF->setSliderDown(true);
    frmRun->trbPuissanceLF->setValue(position);
    frmRun->trbPuissanceLF->setSliderDown(false);
    frmRun->trbPuissanceLFMouseUp();
  };
  struct Case {
    const char* what;
    std::function<void()> show;
    std::function<QWidget*()> focus;  // the control that must have it
    std::function<void()> close;
  };
  // Order matters: the first case runs before any password file exists, and the fourth writes the
  // file that the delete and Admin cases then need in order to ask for a password.
  const Case cases[] = {
      {"create, no password", [this] { frmMain->mnuCreatePasswordClick(); },
       [this] { return frmMain->txtCreatePassword; },
       [this] { frmMain->butCreateCancel->click(); }},
      {"LF power refused",
       [&] {
         // In User mode the drag brings up frmLFStop, whose Cancel must take the keys; in Admin
         // mode frmLFConfirm asks instead.
         frmMain->SetUserMode();
         drag(12);
       },
       [this] { return frmLFStop->butCancel; }, [this] { frmLFStop->butCancel->click(); }},
      {"LF power question",
       [&] {
         frmMain->SetAdminMode();
         drag(12);
       },
       [this] { return frmLFConfirm->butCancel; }, [this] { frmLFConfirm->butCancel->click(); }},
      {"create, with a password",
       [this] {
         std::ofstream(PasswordFile(), std::ios::binary) << *ProtectPassword("abc") << "\r\n";
         frmMain->mnuCreatePasswordClick();
       },
       [this] { return frmMain->txtCreateActual; }, [this] { frmMain->butCreateCancel->click(); }},
      {"delete", [this] { frmMain->mnuDeletePasswordClick(); },
       [this] { return frmMain->txtPassword; }, [this] { frmMain->butCancel->click(); }},
      {"Admin mode",
       [this] {
         // Going to User first makes the pick of Admin a real change, which asks for the password
         // now on file.
         Pick("User");
         Pick("Admin");
       },
       [this] { return frmMain->txtPassword; }, [this] { frmMain->butCancel->click(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Another control had the keys before.
    frmMain->cboMode->setFocus();
    QApplication::processEvents();
    QWidget* focus = focusAfter(c.show);
    EXPECT_EQ(focus, c.focus()) << (focus ? focus->objectName().toStdString() : "none");
    // Focus alone is not enough: the window holding the control, main window or LF form, must be
    // the active one.
    EXPECT_TRUE(c.focus()->window()->isActiveWindow());
    c.close();
    QApplication::processEvents();
  }
}

// A key typed where the keys are, as the application delivers it.
void TypeKey(Qt::Key key) {
  // Keys go to the widget that has the focus, so a test that lost it fails here instead of typing
  // into nothing.
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  // Qt reports the keypad Enter key with KeypadModifier, so Key_Enter carries it while Tab and
  // Return go unmodified.
  const Qt::KeyboardModifiers mods = key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
  QKeyEvent press(QEvent::KeyPress, key, mods);
  QApplication::sendEvent(focus, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods);
  QApplication::sendEvent(focus, &release);
  QApplication::processEvents();
}

// Tab to a button of a password panel and Enter presses it, as Space does; a cancelled
// deletion leaves the mode list on the mode in force.
TEST_F(ModesTest, EnterPressesThePanelButtonTabbedTo) {
  StartProgram("");
  frmMain->activateWindow();
  QApplication::processEvents();
  // From the Confirm field to OK.
  frmMain->mnuCreatePasswordClick();
  Type(frmMain->txtCreatePassword, "abc");
  Type(frmMain->txtCreateConfirm, "abc");
  frmMain->txtCreateConfirm->setFocus();
  TypeKey(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), frmMain->butCreateOK);
  TypeKey(Qt::Key_Return);
  EXPECT_TRUE(frmMain->panCreatePassword->isHidden());
  ASSERT_TRUE(fs::exists(PasswordFile()));

  struct Case {
    const char* what;
    bool user;  // User picked before the panel shows
    std::function<void()> show;
    int tabs;  // from the password field: 1 OK, 2 Cancel
    Qt::Key enter;
    bool admin;  // the interface after the key
    bool fileStays;
  };
  // State carries over in order: after the create the program is in Admin mode; case 1 drops to
  // User and reopens Admin; case 2 cancels a deletion in Admin; case 3 cancels one in User, so the
  // combo stays on User; case 4 deletes from that User mode.
  const auto adminMode = [this] { Pick("Admin"); };
  const auto deletion = [this] { frmMain->mnuDeletePasswordClick(); };
  const Case cases[] = {
      {"Admin mode, OK", true, adminMode, 1, Qt::Key_Enter, true, true},
      {"deletion cancelled in Admin mode", false, deletion, 2, Qt::Key_Return, true, true},
      {"deletion cancelled in User mode", true, deletion, 2, Qt::Key_Return, false, true},
      {"deletion, OK", false, deletion, 1, Qt::Key_Return, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.user) Pick("User");
    c.show();
    ASSERT_FALSE(frmMain->panPassword->isHidden());
    // Each panel must open with the keys in its password field, where the counted Tabs start.
    ASSERT_EQ(QApplication::focusWidget(), frmMain->txtPassword);
    Type(frmMain->txtPassword, "abc");
    for (int i = 0; i < c.tabs; ++i) TypeKey(Qt::Key_Tab);
    TypeKey(c.enter);
    EXPECT_TRUE(frmMain->panPassword->isHidden());
    EXPECT_EQ(AdminInterface(), c.admin);
    EXPECT_EQ(frmMain->cboMode->currentText().toStdString(), c.admin ? "Admin" : "User");
    EXPECT_EQ(fs::exists(PasswordFile()), c.fileStays);
  }
}

TEST_F(ModesTest, OlderPasswordFilesStillOpenAndDeleteRemovesTheFile) {
  // A password file in the older form, written before the start, must still be accepted.
  std::ofstream(PasswordFile(), std::ios::binary) << OlderFormOf("Vieux") << "\r\n";
  StartProgram("");
  Pick("Admin");
  Type(frmMain->txtPassword, "Vieux");
  frmMain->butOK->click();
  EXPECT_TRUE(AdminInterface());
  EXPECT_TRUE(frmMain->txtPassword->text().isEmpty());
  // The file is now in the protected form, and the password still opens it.
  EXPECT_EQ(FileText(PasswordFile()).rfind("$y$", 0), 0u);
  EXPECT_TRUE(frmMain->CheckPassword("Vieux"));

  frmMain->mnuDeletePasswordClick();
  // The same panel serves deletion, with its button relabelled "Delete".
  EXPECT_EQ(frmMain->butOK->text().toStdString(), "Delete");
  Type(frmMain->txtPassword, "vieux");
  frmMain->butOK->click();
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"The password is not correct"});
  EXPECT_TRUE(fs::exists(PasswordFile()));
  prompts_.Clear();
  frmMain->mnuDeletePasswordClick();
  Type(frmMain->txtPassword, "Vieux");
  frmMain->butOK->click();
  // The correct password removes the file and the key image; with no password left the program
  // stays in Admin mode.
  EXPECT_FALSE(fs::exists(PasswordFile()));
  EXPECT_TRUE(frmMain->imgClef->isHidden());
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{
                "The password is deleted.\nNo password will be needed to go into Admin mode"});
  EXPECT_TRUE(AdminInterface());
}

// The line of a password hashed at the library's cost count (5 is the program's own).
std::string HashAtCost(const char* password, unsigned long count) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  crypt_data data{};
  // A null random-bytes argument lets libxcrypt draw its own salt; if either call fails the result
  // is an empty string, which the ASSERTs in the test catch before use.
  if (!crypt_gensalt_rn("$y$", count, nullptr, 0, salt, sizeof salt)) return {};
  const char* hash = crypt_rn(password, salt, &data, sizeof data);
  return hash ? hash : "";
}

TEST_F(ModesTest, APasswordFileCostingMoreThanTheProgramWritesIsDamaged) {
  // Each count doubles memory and time; a hostile file would go straight to gigabytes.
  struct Case {
    std::string line;
    bool accepted;
  };
  // Costs 1 and 7 are accepted along with the program's own line, and 8 is the first refused, so
  // the bound lies between 7 and 8.
  const std::string own = *ProtectPassword("Open8ch!");
  const std::string margin = HashAtCost("Open8ch!", 7);
  const std::string above = HashAtCost("Open8ch!", 8);
  ASSERT_FALSE(margin.empty());
  ASSERT_FALSE(above.empty());
  // The last three lines are refused too: one with its parameter field replaced, and two cut short
  // after the parameters, one of them without the final separator.
  const Case cases[] = {
      {own, true},
      {HashAtCost("Open8ch!", 1), true},
      {margin, true},
      {above, false},
      {"$y$jFT$" + above.substr(7), false},  // 1 GiB per check
      {"$y$j9T$", false},
      {"$y$j9T", false},
  };
  StartProgram("");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // trunc replaces the previous case's line, so each pass reads only its own.
    std::ofstream(PasswordFile(), std::ios::binary | std::ios::trunc) << c.line << "\r\n";
    LogClear();
    prompts_.Clear();
    // Picking User then Admin makes every pass ask the password again, even after an accepted line
    // left Admin mode on.
    Pick("User");
    Pick("Admin");
    Type(frmMain->txtPassword, "Open8ch!");
    frmMain->butOK->click();
    EXPECT_EQ(AdminInterface(), c.accepted);
    EXPECT_EQ(prompts_.MessageTexts().size(), c.accepted ? 0u : 1u);
    // A refused line gives exactly one message and exactly this one log line naming the file.
    const std::string damaged = "The password file " + PasswordFile() +
                                " is damaged: its hash is not one this program writes";
    EXPECT_EQ(LogLines(),
              c.accepted ? std::vector<std::string>{} : std::vector<std::string>{damaged});
  }
}

TEST_F(ModesTest, TheOlderFormsShiftIsASettingOfTheProgramFolder) {
  std::ofstream(Home("Tellavix.ini"), std::ios::binary) << "[PASSWORD]\r\nOlderFormShift=3\r\n";
  std::ofstream(PasswordFile(), std::ios::binary) << OlderFormOf("Vieux", 3) << "\r\n";
  StartProgram("");
  // The stored text typed as a password is refused; only the password it was made from passes, and
  // that success rewrites the file in the protected form.
  EXPECT_FALSE(frmMain->CheckPassword("Wlhx{"));  // the line itself is no password
  EXPECT_TRUE(frmMain->CheckPassword("Vieux"));
  EXPECT_EQ(FileText(PasswordFile()).rfind("$y$", 0), 0u);
}

// A settings file far larger than any real one is not read at every check: refused with its size,
// the default shift is taken.
TEST_F(ModesTest, ASettingsFileAboveItsBoundIsNotRead) {
  const std::string settings = Home("Tellavix.ini");
  std::ofstream(settings, std::ios::binary) << "[PASSWORD]\r\nOlderFormShift=3\r\n";
  // resize_file pads with zero bytes after the written section, so the content stays in place and
  // only the size, 1048576 + 1 = 1048577 bytes, is over the bound.
  std::filesystem::resize_file(settings, (1u << 20) + 1);
  std::ofstream(PasswordFile(), std::ios::binary) << OlderFormOf("Vieux", 3) << "\r\n";
  StartProgram("");
  LogClear();
  // With the file refused the default shift is used, so the line written with shift 3 does not
  // match "Vieux".
  EXPECT_FALSE(frmMain->CheckPassword("Vieux"));
  EXPECT_EQ(LogLines(), std::vector<std::string>{"The settings file " + settings +
                                                 " cannot be read: the file is too large "
                                                 "(1048577 bytes, at most 1048576)"});
  // At the bound itself it is read.
  std::filesystem::resize_file(settings, 1u << 20);
  // At exactly 1 << 20 = 1048576 bytes the file is read, shift 3 applies, and the password passes.
  EXPECT_TRUE(frmMain->CheckPassword("Vieux"));
}

TEST_F(ModesTest, ARunClosesThePasswordPanels) {
  std::ofstream(PasswordFile(), std::ios::binary) << *ProtectPassword("abc") << "\r\n";
  StartProgram("");
  Pick("Admin");
  ASSERT_FALSE(frmMain->panPassword->isHidden());
  // LockForRun hides the password panel even while the Admin question is pending, and clears
  // AdminAccess.
  frmMain->LockForRun();
  EXPECT_TRUE(frmMain->panPassword->isHidden());
  EXPECT_FALSE(frmMain->AdminAccess);
  // The combo says "Admin", but the run ends with the User interface.
  frmMain->UnlockAfterRun();
  EXPECT_TRUE(frmMain->butLFConf->isHidden());
}

}  // namespace
