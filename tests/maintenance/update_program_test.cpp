// The update inside the program: the About command, the start-up check and the normal close
// (its save question) before the new copy starts, and the program's process that gives way to
// its new copy, watched from outside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QAction>
#include <QLabel>
#include <optional>

#include "app/start_up.h"
#include "app/tfrm_main.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "maintenance/tfrm_about.h"
#include "toolkit/prompts.h"
#include "update_fixture.h"

using namespace update_test;
using toolkit::MsgResult;

namespace {

class UpdateProgramTest : public ::testing::Test, public UpdateFixture, protected TestProgram {
 protected:
  void SetUp() override {
    setenv("TELLAVIX_HOME", dir.c_str(), 1);
    StartProgram("");
    frmAutoUpdate->ProgramPath = program;
    frmAutoUpdate->Arguments = {"+NRZ"};
    frmAutoUpdate->Clock = [this] { return now; };
    frmAutoUpdate->LoadSettings();
  }
  void TearDown() override {
    StopProgram();
    unsetenv("TELLAVIX_HOME");
  }
  toolkit::ScriptedResponder prompts;
};

TEST_F(UpdateProgramTest, AboutCommandShowsTheInformationBox) {
  frmMain->mnuAbout->trigger();
  ASSERT_EQ(prompts.records.size(), 1u);
  EXPECT_EQ(prompts.records[0].kind, toolkit::PromptKind::Modal);
  EXPECT_EQ(prompts.records[0].text, "frmAbout");
  EXPECT_FALSE(frmAbout->imgLogo->pixmap().isNull());
  EXPECT_EQ(frmAbout->lblVersion->text(), "Tellavix v1604.30");
}

TEST_F(UpdateProgramTest, CancelledSaveQuestionKeepsTheProgramAndStartsNothing) {
  frmMain->SetModified();
  prompts.answers = {MsgResult::No, MsgResult::Cancel};  // no details; cancel the close
  frmAutoUpdate->UpdateNow();
  EXPECT_EQ(prompts.MessageTexts(),
            (std::vector<std::string>{"Do you want see details of this new version ?",
                                      "Do you want to save the actual configuration before ?"}));
  EXPECT_FALSE(frmMain->Closed);
  EXPECT_EQ(frmMain->ExitStatus, 0);
  ASSERT_NE(frmAutoUpdate, nullptr);
  std::this_thread::sleep_for(testwait::kQuietWindow);
  EXPECT_FALSE(fs::exists(dir + "/ran.txt"));
}

TEST_F(UpdateProgramTest, NewCopyStartsAfterTheNormalClose) {
  frmMain->SetModified();
  prompts.answers = {MsgResult::No, MsgResult::No};  // no details; close without saving
  frmAutoUpdate->UpdateNow();
  EXPECT_TRUE(frmMain->Closed);
  EXPECT_EQ(frmMain->ExitStatus, 1);
  EXPECT_EQ(frmAutoUpdate, nullptr);  // destroyed by the close
  EXPECT_EQ(WaitForRun(), "+NRZ\n");
}

TEST_F(UpdateProgramTest, ADownloadRefusedAtStartUpSaysWhatAndWhyInTheLog) {
  StopProgram();
  const std::string digest = std::string(64, 'a') + "\n";
  server.Serve("/tellavix/tellavix.sha256", digest);
  server.Serve("/tellavix/tellavix.sha256.sig", Sign(key.get(), digest));
  WriteSettings("?", "1", "?");  // due at this start
  TfrmAutoUpdate::ProgramPathOverride = program;
  StartProgram("");
  TfrmAutoUpdate::ProgramPathOverride.clear();
  ASSERT_FALSE(frmMain->Closed);  // the program goes on with its own build
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "Update of tellavix to v1605.02 refused: its SHA-256 digest does not "
                      "match the one its digest file gives"),
            log.end())
      << ::testing::PrintToString(log);
  EXPECT_EQ(Setting("StatusUpdate"), "Incorrect program.");
}

TEST_F(UpdateProgramTest, StartUpUpdateEndsTheStartAndKeepsTheRememberedConfiguration) {
  StopProgram();
  WriteFile(dir + "/LastConfiguration.dat", dir + "/mine.cfg");
  WriteSettings("?", "1", "?");  // daily, never checked: due at this start
  prompts.answers = {MsgResult::No};
  TfrmAutoUpdate::ProgramPathOverride = program;
  StartProgram("+NRZ");
  TfrmAutoUpdate::ProgramPathOverride.clear();
  EXPECT_TRUE(frmMain->Closed);
  EXPECT_EQ(frmMain->ExitStatus, 1);
  EXPECT_FALSE(frmMain->isVisible());
  WaitForRun();
  EXPECT_TRUE(fs::exists(dir + "/ran.txt"));  // started with this process's arguments (none)
  EXPECT_EQ(ReadFile(dir + "/LastConfiguration.dat"), dir + "/mine.cfg");
}

// The program started by its user, an update due: the check at its start downloads and verifies
// the new build, starts it with the program's arguments and ends the process with 1.
class UpdateProcessTest : public ::testing::Test, public UpdateFixture {
 protected:
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    fs::remove(errors_);
  }
  // Starts the program installed as `program`, in its folder, with nobody at its prompts.
  bool Start(const std::string& argument) {
    fs::remove(program);
    std::error_code linked;
    fs::create_hard_link(UNATTENDED_PROGRAM, program, linked);
    if (linked) fs::copy_file(UNATTENDED_PROGRAM, program);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "TELLAVIX_HOME" && name != "QT_QPA_PLATFORM") env.push_back(entry);
    }
    env.push_back("TELLAVIX_HOME=" + dir);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp, argv = {program.data(), const_cast<char*>(argument.c_str()), nullptr};
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, STDERR_FILENO, errors_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int r = posix_spawn(&pid_, program.c_str(), &files, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&files);
    return r == 0;
  }
  // The wait status once the process ended, up to the hang limit.
  std::optional<int> Ended() {
    int status = 0;
    const bool ended =
        testwait::Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                             [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    if (!ended) return std::nullopt;
    pid_ = -1;
    return status;
  }

  pid_t pid_ = -1;
  const std::string errors_ = dir + ".stderr";
};

TEST_F(UpdateProcessTest, AnUpdateAtStartUpStartsTheNewCopyAndEndsWithOne) {
  WriteSettings("?", "1", "?");  // daily, never checked: due at this start
  ASSERT_TRUE(Start("+NRZ"));
  const std::optional<int> status = Ended();
  ASSERT_TRUE(status.has_value()) << "still running";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << ":\n"
                                  << ReadFile(errors_);
  EXPECT_EQ(WEXITSTATUS(*status), 1) << ReadFile(errors_);
  EXPECT_EQ(WaitForRun(), "+NRZ\n");  // the new copy, with the program's arguments
  EXPECT_EQ(ReadFile(dir + "/tellavix(2)"), newBuild);
  EXPECT_EQ(Setting("StatusUpdate"), "OK");
  EXPECT_EQ(Setting("Version"), "v1605.02");
  // Its one question was asked (and answered No).
  EXPECT_NE(ReadFile(errors_).find("Do you want see details of this new version ?"),
            std::string::npos)
      << ReadFile(errors_);
}

}  // namespace
