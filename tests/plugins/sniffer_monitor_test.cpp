// The LF activity monitor without a window: its counters, level displays and pulse-width
// stability, and its read loop over a scripted byte source.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "plugins/sniffer_monitor.h"
#include "plugins/sniffer_read_loop.h"

namespace {

using plugins::SnifferMonitor;
using plugins::SnifferReadLoop;

// Samples of one channel (the others low): `lead` low samples, then pulses of the given widths,
// alternately high and low, ending on the level after the last.
std::vector<std::uint8_t> Pulses(int channel, int lead, const std::vector<int>& widths) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(lead), 0);
  std::uint8_t level = static_cast<std::uint8_t>(1u << channel);
  for (const int w : widths) {
    samples.insert(samples.end(), static_cast<std::size_t>(w), level);
    level ^= static_cast<std::uint8_t>(1u << channel);
  }
  samples.push_back(level);  // the edge that closes the last width
  return samples;
}

void Feed(SnifferMonitor& m, const std::vector<std::uint8_t>& samples) {
  for (const std::uint8_t s : samples) m.Sample(s);
}

// Ends the channel's current level after `width` samples in all: the edge closes that width.
void Close(SnifferMonitor& m, int channel, int width) {
  const auto level = static_cast<std::uint8_t>(m.At(channel).level);
  Feed(m, std::vector<std::uint8_t>(static_cast<std::size_t>(width - 1), level));
  m.Sample(level ? 0 : static_cast<std::uint8_t>(1u << channel));
}

TEST(SnifferMonitorTest, EachDisplayPeriodShowsHighLowOrToggling) {
  SnifferMonitor m;
  m.Start();
  EXPECT_EQ(m.LevelText(0), "-");
  // Channel 0 high throughout, 1 high but one sample, 2 low throughout, 3 low but one sample.
  bool due = false;
  for (std::uint32_t i = 0; i < SnifferMonitor::kDisplayPeriod; ++i) {
    std::uint8_t s = 0x03;
    if (i == 5000) s &= ~0x02;
    if (i == 9999) s |= 0x08;
    EXPECT_FALSE(due) << i;
    due = m.Sample(s);
  }
  EXPECT_TRUE(due);
  EXPECT_EQ(m.LevelText(0), "H");
  EXPECT_EQ(m.LevelText(1), "|");
  EXPECT_EQ(m.LevelText(2), "L");
  EXPECT_EQ(m.LevelText(3), "|");
  // The next period counts afresh: one high sample on channel 2 is enough for "|".
  for (std::uint32_t i = 0; i < SnifferMonitor::kDisplayPeriod; ++i) m.Sample(i == 0 ? 0x04 : 0);
  EXPECT_EQ(m.LevelText(0), "L");
  EXPECT_EQ(m.LevelText(2), "|");
  EXPECT_EQ(m.SampleCount(), 2 * SnifferMonitor::kDisplayPeriod);
}

TEST(SnifferMonitorTest, AlternatingWidthsRaiseTheStabilityUpToAHundred) {
  SnifferMonitor m;
  m.Start();
  // The lead is too long to be a width; the first width only sets the mean.
  std::vector<int> widths{10};
  Feed(m, Pulses(2, 200, widths));
  EXPECT_EQ(m.At(2).stability, 0u);
  EXPECT_EQ(m.At(2).meanWidth, 10u);
  for (std::uint32_t k = 1; k <= 105; ++k) {
    Close(m, 2, k % 2 ? 12 : 10);
    EXPECT_EQ(m.At(2).stability, std::min(k, 100u)) << k;
  }
  EXPECT_EQ(m.At(2).bestStability, 100u);
  EXPECT_EQ(m.At(2).bestWidth, 10u);  // the mean when 100 was reached (an even step)
  EXPECT_EQ(m.Delta3Text(), "10 100");

  // A width of 20 resets it; the best values stay.
  Close(m, 2, 20);
  EXPECT_EQ(m.At(2).stability, 0u);
  EXPECT_EQ(m.At(2).meanWidth, 20u);
  EXPECT_EQ(m.Delta3Text(), "10 100");
}

TEST(SnifferMonitorTest, WidthsOutOfRangeOnlyRestartTheRunLength) {
  struct Case {
    int width;
    bool counted;
  };
  const Case cases[] = {{3, false}, {4, true}, {99, true}, {100, false}, {250, false}};
  for (const Case& c : cases) {
    SnifferMonitor m;
    m.Start();
    // A mean of c.width and a stability of 1 first, where the width can be one.
    const int settled = c.counted ? c.width : 50;
    Feed(m, Pulses(1, 200, {settled, settled}));
    ASSERT_EQ(m.At(1).stability, 1u);
    Close(m, 1, c.width);
    EXPECT_EQ(m.At(1).runLength, 0u) << c.width;
    EXPECT_EQ(m.At(1).stability, c.counted ? 2u : 1u) << c.width;
    EXPECT_EQ(m.At(1).meanWidth, static_cast<std::uint32_t>(settled)) << c.width;
  }
}

TEST(SnifferMonitorTest, RazForgetsOnlyTheBestValuesAndStartForgetsTheCounters) {
  SnifferMonitor m;
  m.Start();
  Feed(m, Pulses(2, 200, {10, 10, 10, 10}));
  ASSERT_EQ(m.At(2).bestStability, 3u);
  m.Raz();
  EXPECT_EQ(m.Delta3Text(), "0 0");
  EXPECT_EQ(m.At(2).stability, 3u);
  EXPECT_EQ(m.At(2).meanWidth, 10u);
  // The next stable width is a new best at once.
  Close(m, 2, 10);
  EXPECT_EQ(m.Delta3Text(), "10 4");

  m.Start();
  EXPECT_EQ(m.SampleCount(), 0u);
  EXPECT_EQ(m.At(2).stability, 0u);
  EXPECT_EQ(m.At(2).meanWidth, 0u);
  EXPECT_EQ(m.Delta3Text(), "0 0");
}

// A scripted byte source and clock for the read loop.
struct Script {
  std::deque<std::vector<std::uint8_t>> chunks;  // what each read finds; empty: nothing
  // A byte waits at each of this many reads (then the port is gone), whatever the chunks.
  int endless = 0;
  std::vector<std::uint8_t> samples;
  std::vector<std::size_t> pumpsAt;  // sample counts at each pump
  std::size_t stopAfterPumps = 1;
  std::chrono::steady_clock::time_point clock{};

  SnifferReadLoop Loop() {
    SnifferReadLoop loop;
    loop.read = [this](std::uint8_t* buffer, std::size_t max) -> long {
      clock += std::chrono::microseconds(20);  // a byte of the stream
      if (endless > 0) {
        --endless;
        buffer[0] = 0x5A;
        return 1;
      }
      if (chunks.empty()) return -1;
      std::vector<std::uint8_t> c = std::move(chunks.front());
      chunks.pop_front();
      const std::size_t n = std::min(c.size(), max);
      std::copy_n(c.begin(), n, buffer);
      if (n < c.size()) chunks.emplace_front(c.begin() + static_cast<long>(n), c.end());
      return static_cast<long>(n);
    };
    loop.sample = [this](std::uint8_t s) { samples.push_back(s); };
    loop.pump = [this](bool) { pumpsAt.push_back(samples.size()); };
    loop.stopRequested = [this] { return pumpsAt.size() >= stopAfterPumps; };
    loop.now = [this] { return clock; };
    return loop;
  }
};

TEST(SnifferReadLoopTest, TakesTheHighNibbleFirstAndKeepsTheOrderAcrossBlocks) {
  Script s;
  s.stopAfterPumps = 100;
  s.chunks = {{0x10}, {}, {0x32, 0x54, 0x76}, {0x98}};
  auto loop = s.Loop();
  loop.blockSize = 2;  // the three-byte chunk takes two reads
  loop.Run();          // ends when the source is gone
  EXPECT_EQ(s.samples, (std::vector<std::uint8_t>{1, 0, 3, 2, 5, 4, 7, 6, 9, 8}));
  EXPECT_EQ(s.pumpsAt, std::vector<std::size_t>{2});  // at the empty read
}

TEST(SnifferReadLoopTest, LetsTheMessageLoopRunWhileBytesKeepComing) {
  // Never an empty read: a stop can only come through the pump, which must still run.
  Script s;
  s.endless = 100000;
  s.stopAfterPumps = 3;
  s.Loop().Run();
  ASSERT_EQ(s.pumpsAt.size(), 3u);
  // 5 ms of 20 us bytes: 250 bytes, 500 samples between pumps.
  EXPECT_EQ(s.pumpsAt[0], 500u);
  EXPECT_EQ(s.pumpsAt[2], 1500u);
}

}  // namespace
