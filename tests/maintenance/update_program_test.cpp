// The update inside the program: the About command, the start-up check and the normal close
// (its save question) before the new copy starts.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>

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
  ASSERT_NE(frmAutoUpdate, nullptr);
  std::this_thread::sleep_for(testwait::kQuietWindow);
  EXPECT_FALSE(fs::exists(dir + "/ran.txt"));
}

TEST_F(UpdateProgramTest, NewCopyStartsAfterTheNormalClose) {
  frmMain->SetModified();
  prompts.answers = {MsgResult::No, MsgResult::No};  // no details; close without saving
  frmAutoUpdate->UpdateNow();
  EXPECT_TRUE(frmMain->Closed);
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
  EXPECT_FALSE(frmMain->isVisible());
  WaitForRun();
  EXPECT_TRUE(fs::exists(dir + "/ran.txt"));  // started with this process's arguments (none)
  EXPECT_EQ(ReadFile(dir + "/LastConfiguration.dat"), dir + "/mine.cfg");
}

}  // namespace
