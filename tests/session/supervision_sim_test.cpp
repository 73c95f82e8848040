// Supervision of expected IDs in a live run against the box simulator: the countdowns follow the
// received stream, so a sensor that goes quiet gets its Timeout row, and the replay of the run's
// saved acquisition gives the same row at the same time.
#include <string>
#include <vector>

#include "run/core/supervision.h"
#include "session_sim_fixture.h"

namespace {

using namespace session_sim;
using Mode = model::RunConfLFMode;

class LiveSupervisionTest : public SessionSimTest {
 protected:
  // A telegram of the sensor 12AB: its ID, then its pressure.
  void QueueTelegram(int tenths) {
    box_.Rx().QueueTelegram(
        1, Manchester("101010101010" + ByteBits(0x12) + ByteBits(0xAB) + ByteBits(tenths)),
        kChipSamples, 300);
  }
  // The run's rows of the sensor and of its supervision, without the wall-clock date.
  std::vector<std::string> SensorRows() const {
    std::vector<std::string> out;
    for (std::string row : FullRows()) {
      if (Attribute(row, "ID") != "12AB") continue;
      const std::size_t at = row.find("_ATime=\"");
      row.erase(at, row.find("\" ", at) + 2 - at);
      out.push_back(row);
    }
    return out;
  }
};

TEST_F(LiveSupervisionTest, AQuietSensorTimesOutAtTheTimeTheReplayOfItsRunGives) {
  config_.rfFrame.Frames = {RfDescription("Tpms", {"ID;16;0;1;;Y;;;", "P;8;0;0.1;bar;Y;;;"})};
  // The sensor's bursts are of three frames, the next due within 50 ticks of 100 samples; a
  // second phase that is over at once.
  SupGrid& g = session_->SupervisionGrid;
  g.assign(kSupGridRows, std::vector<std::string>(kSupGridColumns, "0"));
  for (int r : {0, 2, 3, 11, 12}) g[r].assign(kSupGridColumns, "");
  g[0][1] = "12AB";
  g[1][1] = "1";
  g[2][1] = "Desc";  // not a pair the Timeout rows hold themselves
  g[3][1] = "Tpms";
  g[4][1] = "1";
  g[6][1] = "100";
  g[7][1] = "3";
  g[9][1] = "50";
  g[15][1] = "20";
  session_->SupervisionGridShown = true;
  host_.LastAcquisitions = home_ + "/last.bin";

  ASSERT_NO_FATAL_FAILURE(Start(Mode::Manual));
  QueueTelegram(15);
  QueueTelegram(16);  // and then nothing
  const auto timeouts = [this] {
    std::size_t n = 0;
    for (const std::string& row : SensorRows()) n += Attribute(row, "Desc") == "Timeout";
    return n;
  };
  // The missing third frame, then the end of the second phase.
  ASSERT_TRUE(FireUntil([&] { return timeouts() == 2; })) << log_.Last();
  const std::vector<std::string> live = SensorRows();
  ASSERT_EQ(live.size(), 4u);
  EXPECT_EQ(session_->SupervisedIds.Ids[0].MissingTotal, 2);
  EXPECT_EQ(session_->SupervisedIds.Ids[0].PhaseText, "End");
  // 52 ticks after the sample of the second frame's row, then 22 more; a tick comes every
  // 100 samples, every whole millisecond of the rows' time.
  const auto us = [](const std::string& time) {
    const std::size_t dot = time.find('.');
    return std::stoll(time.substr(0, dot)) * 1000 + std::stoll(time.substr(dot + 1));
  };
  const long long frame = us(Attribute(live[1], "_RTime"));
  EXPECT_EQ(us(Attribute(live[2], "_RTime")), (frame / 1000 + 52) * 1000);
  EXPECT_EQ(us(Attribute(live[3], "_RTime")), (frame / 1000 + 52 + 22) * 1000);
  session_->StopRun();
  ASSERT_EQ(session_->SaveLastAcquisitions(), 1);

  ASSERT_NO_FATAL_FAILURE(Start(Mode::Manual));
  session_->AcqSource = AcquisitionSource::ReplayRequested;
  ASSERT_TRUE(FireUntil([this] { return session_->AcqSource == AcquisitionSource::ReplayDone; }));
  EXPECT_EQ(SensorRows(), live);
}

}  // namespace
