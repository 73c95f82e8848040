// The known levels the Rx board streams for an activity monitor: the pulse pattern's text, its
// samples, and the feeder that keeps the stream carrying it.
#include "pulse_pattern.h"

#include <gtest/gtest.h>
#include <termios.h>

#include <stdexcept>
#include <utility>

#include "boxsim.h"
#include "port_client.h"

namespace {

using boxsim::PulsePattern;

TEST(PulsePatternTest, ParsesAChannelAndItsWidthsAndRefusesTheRest) {
  const PulsePattern p = PulsePattern::Parse("2:10,12");
  EXPECT_EQ(p.channel, 2);
  EXPECT_EQ(p.widths, (std::vector<int>{10, 12}));
  EXPECT_EQ(PulsePattern::Parse("0:100000").widths, std::vector<int>{100000});
  for (const char* bad :
       {"", "2", "2:", "4:10", "-1:10", "2:10,", "2:0", "2:100001", "2:1x", "x:10", "2:10,,12"})
    EXPECT_THROW(PulsePattern::Parse(bad), std::invalid_argument) << bad;
}

TEST(PulsePatternTest, ARoundStartsHighAndStaysOnByteBoundaries) {
  // Channel 1 over idle levels 0x09: high is 0x0B, low 0x09.
  const PulsePattern even{1, {2, 4}};
  EXPECT_EQ(even.Samples(0x09), (std::vector<std::uint8_t>{0x0B, 0x0B, 0x09, 0x09, 0x09, 0x09}));
  // Three widths: played twice, so that the next round begins high; 3 + 1 + 3 + 1 + 3 + 1 is
  // even already.
  const PulsePattern odd{0, {3, 1, 1}};
  EXPECT_EQ(odd.Samples(0), (std::vector<std::uint8_t>{1, 1, 1, 0, 1, 0, 0, 0, 1, 0}));
  // An odd number of samples: the last one doubled.
  const PulsePattern single{3, {3, 2}};
  EXPECT_EQ(single.Samples(0), (std::vector<std::uint8_t>{8, 8, 8, 0, 0, 0}));
}

TEST(PulseFeederTest, TheStreamCarriesThePatternOverAndOver) {
  boxsim::Box box;
  box.Rx().SetIdleLevels(0x01);
  boxsim::PulseFeeder feeder(box.Rx(), PulsePattern{2, {10, 12, 30}}, 0x01);
  PortClient rx(box.Rx().DevicePath());
  ASSERT_TRUE(rx.Open());
  ASSERT_EQ(rx.Ask({0x04, 0x00}, 1), Bytes{0xFB});
  ASSERT_TRUE(rx.SetSpeed(B1000000));
  // A second of stream, well beyond what the feeder queues ahead.
  const Bytes bytes = rx.Read(50000);
  ASSERT_EQ(bytes.size(), 50000u);
  std::vector<std::pair<int, int>> runs;  // (channel 2 level, samples)
  for (const std::uint8_t b : bytes) {
    for (const int s : {b & 0x0F, b >> 4}) {
      EXPECT_EQ(s & ~0x04, 0x01);  // the other channels keep their idle levels
      const int level = (s >> 2) & 1;
      if (runs.empty() || runs.back().first != level)
        runs.emplace_back(level, 1);
      else
        ++runs.back().second;
    }
  }
  // The last run may be cut; every other one follows the list, high first.
  ASSERT_GT(runs.size(), 3000u);
  const int widths[3] = {10, 12, 30};
  for (std::size_t i = 0; i + 1 < runs.size(); ++i) {
    ASSERT_EQ(runs[i].first, i % 2 == 0 ? 1 : 0) << i;
    ASSERT_EQ(runs[i].second, widths[i % 3]) << i;
  }
}

}  // namespace
