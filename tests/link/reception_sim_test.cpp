// The reception of a run against the simulated Rx board's sample stream.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <chrono>
#include <thread>

#include "common/box_fixture.h"
#include "run/core/receive_ring.h"
#include "run/tfrm_run.h"

namespace {

class ReceptionSimTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    StartProgram("");
  }
};

TEST_F(ReceptionSimTest, TheTickMovesTheStreamIntoTheRingInOrder) {
  box_->Rx().QueueTelegram(1, "1100110011110000", 4, 40);
  ASSERT_TRUE(Boards().ConnectRx());
  ASSERT_EQ(Boards().Rx().StartSampleStream(), "");
  frmRun->Session().Running = true;
  ASSERT_TRUE(frmRun->Session().StartReception());
  while (frmRun->Session().ReceiveRing.WriteCount() < 20000) QCoreApplication::processEvents();
  frmRun->Session().StopReception();

  // Two samples a byte, the first in the low nibble; channel 1 is bit 1.
  std::vector<int> levels;
  for (int b; (b = frmRun->Session().ReadRingByte()) >= 0;) {
    levels.push_back((b >> 1) & 1);
    levels.push_back((b >> 5) & 1);
  }
  ASSERT_GE(levels.size(), 40000u);
  std::vector<std::pair<int, int>> runs;  // level, samples
  for (int v : levels) {
    if (runs.empty() || runs.back().first != v) runs.push_back({v, 0});
    ++runs.back().second;
  }
  ASSERT_EQ(runs.size(), 7u);
  const std::vector<std::pair<int, int>> telegram = {{0, 40}, {1, 8}, {0, 8},
                                                     {1, 8},  {0, 8}, {1, 16}};
  for (std::size_t i = 0; i < telegram.size(); ++i) EXPECT_EQ(runs[i], telegram[i]) << i;
  EXPECT_EQ(runs[6].first, 0);  // the last chips, then idle
  EXPECT_EQ(frmRun->Session().Reception.NoDataCount.load(), 0);
  Boards().CloseRx();
}

}  // namespace
