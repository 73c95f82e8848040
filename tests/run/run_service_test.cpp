// The run window's service functions against the box simulator: the endurance cycling of
// "+ENDURANCES", the test row read back by FREAD, the trace panel's Copy and Clear, and the
// alert icon.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <fstream>

#include "common/box_fixture.h"
#include "common/ipc_post.h"
#include "common/tpms_on_channel.h"
#include "frames/tfrm_rf_conf.h"
#include "run/image_index.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using namespace std::chrono_literals;
using toolkit::FromQ;

constexpr int k433 = 200;  // receiver-type reading of an RF 433.92MHz receiver
// ms: the endurance interval of the tests that call the ticks themselves, so long that the
// timer's own never comes
constexpr int kNoTick = 3'600'000;
constexpr int kSettleMs = 1500;  // the start's wait for the Tx board
const std::vector<std::uint8_t> kSettleLevel = {0x11, 0x01};

const char* const kTestRow =
    "_RTime=\"0.0\" _ATime=\"10/2/2013 10:51:58 PM\" _PTime=\"1803.712\" "
    "Channel=\"2-RF 433.92MHz\" Desc=\"ContentFrame\" Hex=\"CECF155143BB6D0C904A06[SSS]\" "
    "Code=\"CE\" ID=\"CF155143\" Data1=\"BB\" Data2=\"6D\" Data3=\"0C\" Temperature=\"90\" "
    "Data5=\"4A\" CRC=\"06\" CKSCalc=\"B3\" CKSGood=\"0\"";

void Mouse(QWidget* w, QEvent::Type type) {
  QMouseEvent e(type, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

class RunServiceTest : public BoxProgramTest {
 protected:
  void TearDown() override {
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    BoxProgramTest::TearDown();
  }
  // The program with one description on the 433.92 MHz receiver of channel 1.
  void Start(const std::string& arguments) {
    box_->Tx().SetChannelLevel(1, k433);
    std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
    std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
    StartProgram(arguments);
    TpmsOnChannel1(*frmRFConf, *frmRunConf, "FSK");
  }
  bool Idle() const {
    return !frmRun->Session().Running && frmRun->Session().State == RunSession::RunState::Idle;
  }
};

// Each tick starts or stops a run, and leaves the timer running: its next tick is due an
// interval after this one, not after the start (which waits 1.5 s for the Tx board), so runs
// start two intervals apart.
TEST_F(RunServiceTest, EnduranceStartsAndStopsARunEveryTickUntilTheRxConnectionFails) {
  Start("+ENDURANCES+REC0302");
  // The ticks are the test's: the timer's own never comes.
  frmRun->tmrEndurancesStartStop->start(kNoTick);
  const unsigned generation = frmRun->Session().RunGeneration;
  bool stoppedInside = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout,
                   [&] { stoppedInside |= !frmRun->tmrEndurancesStartStop->isActive(); });
  probe.start(2);

  for (int tick = 1; tick <= 8; ++tick) {
    frmRun->tmrEndurancesStartStopTimer();
    EXPECT_EQ(frmRun->Session().Running, tick % 2 == 1) << tick;
    if (tick == 1) {
      EXPECT_LE(frmRun->tmrEndurancesStartStop->remainingTime(), kNoTick - kSettleMs);
    }
  }
  EXPECT_EQ(frmRun->EnduranceTag, 8);
  EXPECT_EQ(FromQ(frmRun->lblLED_TX->text()), "4");
  EXPECT_EQ(frmRun->Session().RunGeneration - generation, 8u);  // four starts, four stops
  EXPECT_TRUE(box_->Rx().WaitHangUps(4, testwait::kHangLimit));
  EXPECT_EQ(box_->Rx().HangUps(), 4);
  EXPECT_FALSE(stoppedInside);
  EXPECT_TRUE(frmRun->tmrEndurancesStartStop->isActive());

  // The next start cannot connect the Rx board: the tick after it ends the cycling.
  box_->Rx().SetSilent(true);
  frmRun->tmrEndurancesStartStopTimer();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(ImageIndex(frmRun->imgOrvoRx), 4);
  EXPECT_TRUE(frmRun->tmrEndurancesStartStop->isActive());
  frmRun->tmrEndurancesStartStopTimer();
  probe.stop();
  EXPECT_FALSE(frmRun->tmrEndurancesStartStop->isActive());
  EXPECT_EQ(frmRun->EnduranceTag, 10);
  EXPECT_EQ(FromQ(frmRun->lblLED_TX->text()), "5");
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(Boards().Rx().IsOpen());
  EXPECT_EQ(frmRun->Session().RunGeneration - generation, 10u);

  // A double click on the Rx image takes it up again.
  Mouse(frmRun->imgOrvoRx, QEvent::MouseButtonDblClick);
  EXPECT_TRUE(frmRun->tmrEndurancesStartStop->isActive());
  EXPECT_EQ(ImageIndex(frmRun->imgOrvoRx), 3);
}

// A tick that comes while a start lets the message loop run (its 1.5 s wait) meets a run that is
// on: it counts, and stops the start; the next tick starts again.
TEST_F(RunServiceTest, ATickInsideAStartCountsAndStopsIt) {
  Start("+ENDURANCES+REC0302");
  frmRun->tmrEndurancesStartStop->start(kNoTick);
  RunSession::RunState stateAtTick = RunSession::RunState::Idle;
  bool ticked = false;
  QTimer inside;
  QObject::connect(&inside, &QTimer::timeout, [&] {
    // Once the Tx board has its level 11 01, the start is in its wait.
    const std::vector<std::uint8_t> tx = Bytes(box_->Tx());
    const bool settling =
        std::search(tx.begin(), tx.end(), kSettleLevel.begin(), kSettleLevel.end()) != tx.end();
    if (ticked || !settling) return;
    ticked = true;
    stateAtTick = frmRun->Session().State;
    frmRun->tmrEndurancesStartStopTimer();
  });
  box_->Tx().ClearReceived();
  inside.start(2);
  frmRun->tmrEndurancesStartStopTimer();
  inside.stop();
  ASSERT_TRUE(ticked);
  EXPECT_EQ(stateAtTick, RunSession::RunState::Starting);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(frmRun->EnduranceTag, 2);
  EXPECT_EQ(FromQ(frmRun->lblLED_TX->text()), "1");
  EXPECT_FALSE(Boards().Rx().IsOpen());
  EXPECT_FALSE(Boards().Tx().IsOpen());
  EXPECT_TRUE(frmRun->tmrEndurancesStartStop->isActive());

  frmRun->tmrEndurancesStartStopTimer();
  EXPECT_EQ(frmRun->Session().State, RunSession::RunState::Running);
  EXPECT_EQ(frmRun->EnduranceTag, 3);
}

// A tick that comes while a stop is under way counts too; the start it calls for cannot begin
// inside the stop, and follows it.
TEST_F(RunServiceTest, ATickInsideAStopCountsAndItsStartFollowsTheStop) {
  Start("+ENDURANCES+REC0302");
  frmRun->tmrEndurancesStartStop->start(kNoTick);
  frmRun->tmrEndurancesStartStopTimer();
  ASSERT_EQ(frmRun->Session().State, RunSession::RunState::Running);
  struct TickInsideStop : RunObserver {
    TfrmRun* run;
    bool ticked = false;
    void RunStateChanged() override {
      if (ticked || run->Session().State != RunSession::RunState::Stopping) return;
      ticked = true;
      run->tmrEndurancesStartStopTimer();
    }
  } inside;
  inside.run = frmRun;
  frmRun->Session().AddObserver(&inside);
  frmRun->tmrEndurancesStartStopTimer();
  frmRun->Session().RemoveObserver(&inside);
  ASSERT_TRUE(inside.ticked);
  EXPECT_TRUE(Idle());
  EXPECT_EQ(frmRun->EnduranceTag, 3);
  EXPECT_TRUE(
      PumpUntil([this] { return frmRun->Session().State == RunSession::RunState::Running; }));
  EXPECT_EQ(frmRun->EnduranceTag, 3);
  EXPECT_EQ(FromQ(frmRun->lblLED_TX->text()), "1");
}

TEST_F(RunServiceTest, WithoutTheSwitchTheFirstTickEndsTheTimerAndTheDoubleClickDoesNothing) {
  Start("");
  ASSERT_TRUE(frmRun->tmrEndurancesStartStop->isActive());
  frmRun->tmrEndurancesStartStop->setInterval(20);  // in place of 4000 ms
  ASSERT_TRUE(PumpUntil([this] { return !frmRun->tmrEndurancesStartStop->isActive(); }));
  frmRun->Session().SetRxLamp(RunSession::BoardLamp::NotAnswered);
  Mouse(frmRun->imgOrvoRx, QEvent::MouseButtonDblClick);
  EXPECT_FALSE(frmRun->tmrEndurancesStartStop->isActive());
  EXPECT_EQ(ImageIndex(frmRun->imgOrvoRx), 4);
  EXPECT_EQ(frmRun->EnduranceTag, 0);
  EXPECT_EQ(FromQ(frmRun->lblLED_TX->text()), "Tx");
  EXPECT_TRUE(Idle());
}

TEST_F(RunServiceTest, TheTestRowIsReadBackByFread) {
  Start("+IPC");
  ASSERT_NE(frmMain->SharedMemory, nullptr);
  IpcBlock& b = *frmMain->SharedMemory;
  // Twice, out of a run.
  Mouse(frmRun->lblLED_RX, QEvent::MouseButtonDblClick);
  Mouse(frmRun->lblLED_RX, QEvent::MouseButtonDblClick);
  ASSERT_EQ(frmRun->lstFull->count(), 2);
  EXPECT_EQ(FromQ(frmRun->lstFull->item(1)->text()), kTestRow);

  ipctest::PostOnly(b, "FREAD");
  const auto answer = ipctest::AwaitAnswer(
      b, testwait::kHangLimit, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, 0);
  EXPECT_EQ(b.ByteOut1, 2);
  EXPECT_STREQ(b.StringOut1, kTestRow);
  EXPECT_STREQ(b.StringOut2, "Test HEXA");
  EXPECT_STREQ(b.FReadSlots1[0], kTestRow);
  EXPECT_STREQ(b.FReadSlots2[0], "Test HEXA");
  EXPECT_TRUE(frmRun->Session().Engine->Rows.ReadList1.empty());
}

TEST_F(RunServiceTest, TheTracePanelCopiesItsLinesAndClears) {
  Start("");
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText(QStringLiteral("before"));
  frmRun->butTracesCopie->click();
  EXPECT_EQ(clipboard->text(), QString());  // an empty list copies an empty text

  for (const char* line : {"IDREAD", "  =0", "FREAD \xE9t\xE9"})
    frmRun->lstTraces->addItem(toolkit::ToQ(line));
  frmRun->butTracesCopie->click();
  EXPECT_EQ(FromQ(clipboard->text()), "IDREAD\r\n  =0\r\nFREAD \xE9t\xE9");
  frmRun->butClearDLLTraces->click();
  EXPECT_EQ(frmRun->lstTraces->count(), 0);
  EXPECT_EQ(FromQ(frmRun->butTracesCopie->text()), "Copy");
  EXPECT_EQ(FromQ(frmRun->butClearDLLTraces->text()), "Clear");
}

TEST_F(RunServiceTest, TheAlertIconOpensTheAlertWindow) {
  Start("");
  frmAlert->hide();
  Mouse(frmRun->imgAlertON, QEvent::MouseButtonPress);
  Mouse(frmRun->imgAlertON, QEvent::MouseButtonRelease);
  EXPECT_TRUE(frmAlert->isVisible());
}

}  // namespace
