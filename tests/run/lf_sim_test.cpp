// LF frames, carriers and stops sent to the simulated Tx board.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFrame>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <chrono>

#include "boardlink/tx_link.h"
#include "common/box_fixture.h"
#include "common/log_lines.h"
#include "frames/core/chip_encoder.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "platform/serial_port.h"
#include "run/image_index.h"
#include "run/tfrm_run.h"

namespace {

// Reply waits of the port, counted; the board is silent, so none needs to wait.
int ReplyWaits = 0;
int CountReplyWait(platform::SerialPort* port) {
  ++ReplyWaits;
  return port->ReadByte();
}

std::string Frame(const std::string& name, const std::string& content) {
  std::string item;
  item = SetItemField(item, "Name", name);
  item = SetItemField(item, "Freq", "125.0");
  item = SetItemField(item, "Content", content);
  item = SetItemField(item, "Baudrate", "3906");
  item = SetItemField(item, "Coding", "0");
  item = SetItemField(item, "Data", "1");
  return item;
}

class LFSimTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    StartProgram("");
    ASSERT_TRUE(Boards().ConnectTx());
    std::vector<std::string> log;
    ASSERT_TRUE(frmLFConf->LFFrameTable.LFConfig({Frame("Wake", "A5h"), Frame("Long", "FFFFh")},
                                                 DefaultLFChoices(), log));
    frmRun->Session().Running = true;
    frmRun->Session().LFLevelIndex = 6;
    box_->Tx().ClearReceived();
  }
  void TearDown() override {
    frmRun->Session().Running = false;
    BoxProgramTest::TearDown();
  }
  void Prepare(int frame) {
    ASSERT_EQ(frmRun->ApplyFrameParameters(frame, "", "", ""), 0);
    frmLFConf->LFFrameTable.LFFrameEntryAt(frame)->CommandText =
        frmLFConf->BuildFrameCommand(frame);
  }
  int TxLamp() const { return ImageIndex(frmRun->imgOrvoTx); }
};

TEST_F(LFSimTest, AFrameGoesOutWithTheLevelInForceAndItsCountAndInterframe) {
  Prepare(0);
  frmRun->SendLFFrame(0, 3, 10);
  EXPECT_EQ(TxLamp(), 3);
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  const boxsim::LfEmission e = box_->Tx().Emissions()[0];
  EXPECT_EQ(e.levelCode, 0x2E);
  EXPECT_EQ(e.count, 3);
  EXPECT_EQ(e.interframe, 10);
  EXPECT_EQ(e.chips, EncodeFrameText("A5h", 0));
  // The burst reports its three frames, and the end of the burst.
  ASSERT_TRUE(box_->Tx().WaitFeSent(3, testwait::kHangLimit));
  int counted = 0;
  testwait::Eventually([&] { return (counted += frmRun->CountTxSentFrames()) >= 3; },
                       [] { QCoreApplication::processEvents(); });
  EXPECT_EQ(counted, 3);
}

TEST_F(LFSimTest, AcknowledgementsSetTheTxLamp) {
  Prepare(0);
  struct Case {
    const char* what;
    bool silent, feFirst;
    int lamp;
  };
  // A board that reports a frame before acknowledging it has not understood the command.
  for (const Case c : {Case{"silent", true, false, 4}, Case{"FE first", false, true, 4},
                       Case{"normal", false, false, 3}}) {
    SCOPED_TRACE(c.what);
    box_->Tx().SetSilent(c.silent);
    box_->Tx().SetFeBeforeFc(c.feFirst);
    const auto start = std::chrono::steady_clock::now();
    frmRun->SendLFFrame(0, 1, 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(TxLamp(), c.lamp);
    if (c.silent) {
      EXPECT_GE(waited, std::chrono::milliseconds(1500));
    }
    QCoreApplication::processEvents();
  }
  // Without a run the wait ends at the first silent read (after the level's) and the lamp stays
  // as it was.
  box_->Tx().SetSilent(true);
  frmRun->Session().Running = false;
  ReplyWaits = 0;
  platform::SetReplyWait(CountReplyWait);
  frmRun->SendLFFrame(0, 1, 0);
  platform::SetReplyWait(AwaitSimulatedReply);
  EXPECT_EQ(ReplyWaits, 2);
  EXPECT_EQ(TxLamp(), 3);
}

TEST_F(LFSimTest, CarriersCountInTwoMicrosecondUnits) {
  frmRun->SendLFCarrier(1);
  EXPECT_EQ(TxLamp(), 3);
  frmRun->SendLFCarrier(1000);
  const std::vector<std::uint8_t> expected = {0x11, 0x2E, 0x12, 0x05, 0x09, 0x05, 0x00, 0x01,
                                              0x01, 0x02, 0xF4, 0x11, 0x2E, 0x12, 0x05, 0x09,
                                              0x05, 0x00, 0x01, 0x08, 0xA2, 0x20};
  EXPECT_EQ(Bytes(box_->Tx()), expected);
  ASSERT_TRUE(box_->Tx().WaitEmissions(2, testwait::kHangLimit));
  EXPECT_EQ(box_->Tx().Emissions()[1].carrierMs, 1000);

  // Durations the count cannot carry are refused before anything is sent, and the caller is
  // told why.
  box_->Tx().ClearReceived();
  EXPECT_EQ(frmRun->SendLFCarrier(0), "the duration must be 1 to 8000000 ms, not 0");
  EXPECT_EQ(frmRun->SendLFCarrier(kMaxCarrierMs + 1),
            "the duration must be 1 to 8000000 ms, not 8000001");
  EXPECT_EQ(frmRun->SendLFFrame(0, 256, 0), "the count must be 0 to 255, not 256");
  EXPECT_TRUE(Bytes(box_->Tx()).empty());
}

TEST_F(LFSimTest, StopRetriesUntilTheBoardEndsTheEmission) {
  Prepare(1);
  box_->Tx().SetIgnoredStops(1);
  frmRun->SendLFFrame(1, 0, 5);  // continuous
  ASSERT_TRUE(box_->Tx().WaitFeSent(1, testwait::kHangLimit));
  frmRun->butSendStop->show();
  frmRun->panDLLTraces->show();
  frmRun->Session().iStateLF = 2;
  // Stands in for the emission state machine: the board's FF makes it ready again.
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [this] {
    for (int b; (b = Boards().Tx().ReadByte()) >= 0;)
      if (b == 0xFF) frmRun->Session().iStateLF = 1;
  });
  watcher.start(5);
  box_->Tx().ClearReceived();
  frmRun->butSendStopClick();
  EXPECT_EQ(frmRun->Session().iStateLF, 1);
  EXPECT_TRUE(frmRun->butSendStop->isHidden());
  EXPECT_EQ(Bytes(box_->Tx()), (std::vector<std::uint8_t>{0x00, 0x00}));
  ASSERT_EQ(frmRun->lstTraces->count(), 1);
  EXPECT_EQ(frmRun->lstTraces->item(0)->text().toStdString(),
            "*********** Retry STOPF ************");
  EXPECT_FALSE(box_->Tx().Emitting());
}

}  // namespace
