// The reception of the run window: the silence report and the "BROKEN DIALOG" stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "link/tfrm_hardware.h"
#include "platform/serial_port.h"
#include "run/core/receive_ring.h"
#include "run/tfrm_run.h"
#include "toolkit/qt_text.h"

namespace {

class ReceptionWindowTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
    frmRun->Session().Running = true;
  }
  // Ticks by hand: the timer's own ticks are stopped, the reception stays the current one.
  void StartWithoutTimer(bool rxEnabled) {
    frmHardware->chkRx->setChecked(rxEnabled);
    TakeRunSettings(frmMain->Config(), frmRun->Session().Settings);  // as a run's start does
    ASSERT_TRUE(frmRun->Session().StartReception());
    frmRun->Session().ReceiveRing.Reset();
    frmRun->Session().Reception.NoDataCount = 0;
  }
};

TEST_F(ReceptionWindowTest, TheSecondSilenceReportShowsBrokenDialogAndStops) {
  StartWithoutTimer(true);
  // Stop the timer so that only these ticks run; a closed port reads as empty.
  frmRun->Session().StopReception();
  for (int tick = 1; tick <= 50; ++tick) frmRun->Session().ReceiveTick();
  QCoreApplication::processEvents();
  EXPECT_EQ(toolkit::FromQ(frmRun->lblNoRecept->text()), "0");
  frmRun->Session().ReceiveTick();
  QCoreApplication::processEvents();
  EXPECT_EQ(toolkit::FromQ(frmRun->lblNoRecept->text()), "1");
  EXPECT_TRUE(frmRun->Session().Running);
  frmRun->Session().ReceiveTick();
  QCoreApplication::processEvents();
  EXPECT_EQ(toolkit::FromQ(frmRun->lblNoRecept->text()), "2");
  EXPECT_FALSE(frmRun->Session().Running);
  const auto texts = prompts_.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  const std::string tail =
      " : BROKEN DIALOG !\nYou must disconnect USB cable,\nreconnect it,\nand restart the test.";
  ASSERT_GT(texts[0].size(), tail.size());
  EXPECT_EQ(texts[0].substr(texts[0].size() - tail.size()), tail);
  EXPECT_TRUE(std::regex_match(texts[0].substr(0, texts[0].size() - tail.size()),
                               std::regex("[0-3][0-9]-[A-Z][a-z]+-[0-9]{4} [0-2][0-9]:[0-5][0-9]")))
      << texts[0];

  // A report that arrives after the stop, or from an earlier reception, is ignored.
  frmRun->Session().ReceiveTick();
  QCoreApplication::processEvents();
  EXPECT_EQ(toolkit::FromQ(frmRun->lblNoRecept->text()), "2");
  EXPECT_EQ(prompts_.MessageTexts().size(), 1u);
}

// The Rx port on a pseudo-terminal whose far side the test holds: closing it is a converter
// unplugged.
TEST_F(ReceptionWindowTest, AnRxPortWhoseDeviceIsGoneStopsTheRunAtTheNextLookOfTheGuiSide) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string folder = Home("ports");
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(ptsname(master), folder + "/COM7");
  setenv("TELLAVIX_PORTS", folder.c_str(), 1);
  Boards().Rx().Attach(platform::SerialPort::Open(7, 115200, 0, 0));
  unsetenv("TELLAVIX_PORTS");
  ASSERT_TRUE(Boards().Rx().IsOpen());
  StartWithoutTimer(true);
  frmRun->Session().StopReception();

  // A silent line is no loss; a byte read ends the silence.
  frmRun->Session().ReceiveTick();
  EXPECT_EQ(frmRun->Session().Reception.NoDataCount.load(), 1);
  ASSERT_EQ(write(master, "\x55", 1), 1);
  // The byte reaches the port's side soon after; a minute stands for "never".
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (frmRun->Session().ReceiveRing.WriteCount() == 0 &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frmRun->Session().ReceiveTick();
  }
  ASSERT_EQ(frmRun->Session().ReceiveRing.WriteCount(), 1u);
  EXPECT_EQ(frmRun->Session().Reception.NoDataCount.load(), 0);
  frmRun->Session().ReceiveTick();
  EXPECT_FALSE(frmRun->Session().Reception.PortLost.load());

  // Unplugged: the tick only marks it; the GUI side's next look stops the run, then tells.
  close(master);
  frmRun->Session().ReceiveTick();
  EXPECT_TRUE(frmRun->Session().Reception.PortLost.load());
  QCoreApplication::processEvents();
  EXPECT_TRUE(frmRun->Session().Running);
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  bool runningAtMessage = true;
  prompts_.whileMessageShown = [&](const toolkit::PromptRecord&) {
    runningAtMessage = frmRun->Session().Running;
  };
  frmRun->tmrAcquisitionsTimer();
  EXPECT_FALSE(frmRun->Session().Running);
  EXPECT_FALSE(runningAtMessage);
  EXPECT_FALSE(Boards().Rx().IsOpen());  // the stop closed it
  const auto texts = prompts_.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(" : BROKEN DIALOG !\n"), std::string::npos) << texts[0];
  EXPECT_EQ(toolkit::FromQ(frmRun->lblNoRecept->text()), "0");  // no silence was reported
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().rfind("The box is lost (Rx board's port: ", 0), 0u) << log.back();
}

TEST_F(ReceptionWindowTest, WithoutTheRxBoardTheTickReadsNothing) {
  StartWithoutTimer(false);
  frmRun->Session().StopReception();
  for (int tick = 0; tick < 60; ++tick) frmRun->Session().ReceiveTick();
  EXPECT_EQ(frmRun->Session().Reception.NoDataCount.load(), 0);
  EXPECT_EQ(frmRun->Session().ReceiveRing.WriteCount(), 0u);
}

TEST_F(ReceptionWindowTest, StartResetsTheCountersAndStopEndsTheTicks) {
  frmRun->Session().NoReceptCount = 1;
  frmRun->lblNoRecept->setText(QStringLiteral("1"));
  frmHardware->chkRx->setChecked(true);
  ASSERT_TRUE(frmRun->Session().StartReception());
  EXPECT_EQ(toolkit::FromQ(frmRun->lblNoRecept->text()), "0");
  EXPECT_EQ(frmRun->Session().NoReceptCount, 0);
  while (frmRun->Session().Reception.NoDataCount.load() < 2) QCoreApplication::processEvents();
  frmRun->Session().StopReception();
  const int count = frmRun->Session().Reception.NoDataCount.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(frmRun->Session().Reception.NoDataCount.load(), count);
}

}  // namespace
