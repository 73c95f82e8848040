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
#include <chrono>
#include <fstream>

#include "common/box_fixture.h"
#include "common/ipc_post.h"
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
constexpr int kTick = 20;  // ms: the endurance interval in these tests, in place of 4000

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
    toolkit::SetListItems(frmRFConf->lstFrames, {"Name:Tpms\xAC"
                                                 "Preamble:AAAh\xAC"
                                                 "Baudrate:9600\xAC"
                                                 "Coding:0\xAC"
                                                 "Fields:ID;8;0;1;;Y;;;\xAC"});
    frmRunConf->chk1->setChecked(true);
    frmRunConf->cbo1->setCurrentText(QStringLiteral("RF 433.92MHz"));
    frmRunConf->SetModulation(1, "FSK");
    toolkit::SetListItems(frmRunConf->lstFrames1, {"Tpms"});
    frmRun->tmrEndurancesStartStop->setInterval(kTick);
  }
  bool Idle() const {
    return !frmRun->Session().Running && frmRun->Session().State == RunSession::RunState::Idle;
  }
};

TEST_F(RunServiceTest, EnduranceStartsAndStopsARunEveryTickUntilTheRxConnectionFails) {
  Start("+ENDURANCES+REC0302");
  const unsigned generation = frmRun->Session().RunGeneration;
  // The timer must be off while its handler starts or stops a run (both let messages run).
  bool activeInside = false;
  QTimer probe;
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (frmRun->Session().State != RunSession::RunState::Idle &&
        frmRun->Session().State != RunSession::RunState::Running)
      activeInside |= frmRun->tmrEndurancesStartStop->isActive();
  });
  probe.start(2);

  ASSERT_TRUE(PumpUntil([this] { return frmRun->EnduranceTag >= 8 && !frmRun->Session().Running; }))
      << frmRun->EnduranceTag;
  EXPECT_EQ(frmRun->EnduranceTag, 8);
  EXPECT_EQ(FromQ(frmRun->lblLED_TX->text()), "4");
  EXPECT_EQ(frmRun->Session().RunGeneration - generation, 8u);  // four starts, four stops
  EXPECT_TRUE(box_->Rx().WaitHangUps(4, testwait::kHangLimit));
  EXPECT_EQ(box_->Rx().HangUps(), 4);
  EXPECT_FALSE(activeInside);
  EXPECT_TRUE(frmRun->tmrEndurancesStartStop->isActive());

  // The next start cannot connect the Rx board: the tick after it ends the cycling.
  box_->Rx().SetSilent(true);
  ASSERT_TRUE(PumpUntil([this] {
    return !frmRun->tmrEndurancesStartStop->isActive() && frmRun->EnduranceTag >= 10;
  }));
  probe.stop();
  EXPECT_EQ(frmRun->EnduranceTag, 10);
  EXPECT_EQ(ImageIndex(frmRun->imgOrvoRx), 4);
  EXPECT_EQ(FromQ(frmRun->lblLED_TX->text()), "5");
  EXPECT_TRUE(Idle());
  EXPECT_FALSE(Boards().Rx().IsOpen());
  QCoreApplication::processEvents(QEventLoop::AllEvents, 3 * kTick);
  EXPECT_EQ(frmRun->EnduranceTag, 10);

  // A double click on the Rx image takes it up again.
  Mouse(frmRun->imgOrvoRx, QEvent::MouseButtonDblClick);
  EXPECT_TRUE(frmRun->tmrEndurancesStartStop->isActive());
  EXPECT_EQ(ImageIndex(frmRun->imgOrvoRx), 3);
}

TEST_F(RunServiceTest, ATickWhileAStartIsUnderWayNeitherCountsNorToggles) {
  Start("+ENDURANCES+REC0302");
  frmRun->tmrEndurancesStartStop->stop();
  // A tick inside the start's wait: the double click on the Rx image can start the timer at any
  // moment.
  RunSession::RunState stateAtTick = RunSession::RunState::Idle;
  QTimer::singleShot(300, [&] {
    stateAtTick = frmRun->Session().State;
    frmRun->tmrEndurancesStartStopTimer();
  });
  frmRun->butRunClick();
  EXPECT_EQ(stateAtTick, RunSession::RunState::Starting);
  EXPECT_TRUE(frmRun->Session().Running);
  EXPECT_EQ(frmRun->EnduranceTag, 0);
  EXPECT_EQ(FromQ(frmRun->lblLED_TX->text()), "Tx");
  EXPECT_FALSE(frmRun->tmrEndurancesStartStop->isActive());
}

TEST_F(RunServiceTest, WithoutTheSwitchTheFirstTickEndsTheTimerAndTheDoubleClickDoesNothing) {
  Start("");
  ASSERT_TRUE(frmRun->tmrEndurancesStartStop->isActive());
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
