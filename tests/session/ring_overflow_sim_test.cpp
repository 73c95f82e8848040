// A live run whose drain is held while the box streams on: a stall the receive ring holds loses
// nothing; a longer one loses the oldest bytes, is told once (log line and event row) without
// stopping the run, and every row after it keeps its true time. The box plays a long stream
// faster than its clock, the ring's capacity in seconds instead of minutes.
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "run/core/receive_ring.h"
#include "session/run_engine.h"
#include "session_sim_fixture.h"

namespace {

using namespace session_sim;
using Mode = model::RunConfLFMode;

// 200 telegrams a second: one every 500 samples, each carrying its number in N (below 2^15: its
// first data chip, and so the sample its preamble is matched at, is the same in all of them).
constexpr int kPeriod = 500;
constexpr std::uint32_t kHeld = 1'500'000;    // 30 s of stream: the ring holds it
constexpr std::uint32_t kLosing = 5'000'000;  // 100 s of stream: more than the ring holds
constexpr int kTelegrams = 28'000;            // 140 s

std::vector<std::uint8_t> Telegrams() {
  std::vector<std::uint8_t> levels(static_cast<std::size_t>(kTelegrams) * kPeriod, 0);
  for (int k = 0; k < kTelegrams; ++k) {
    const std::string chips = Manchester("101010101010" + ByteBits(k >> 8) + ByteBits(k & 0xFF));
    std::size_t at = static_cast<std::size_t>(k) * kPeriod + 200;
    for (const char c : chips)
      for (int i = 0; i < kChipSamples; ++i) levels[at++] = c == '1' ? 2 : 0;
  }
  return levels;
}

// A row time ("123.450", milliseconds) in samples of 10 us.
std::int64_t Samples(const std::string& time) {
  const std::size_t dot = time.find('.');
  return (std::stoll(time.substr(0, dot)) * 1000 + std::stoll(time.substr(dot + 1))) / 10;
}

class RingOverflowSimTest : public SessionSimTest {
 protected:
  RingOverflowSimTest() {
    config_.rfFrame.Frames = {RfDescription("Count", {"N;16;0;1;;Y;;;"})};
    config_.runConf.receivers[0].descriptions = {"Count"};
    config_.runConf.maxXml = "100000";
  }
  std::uint32_t Written() const { return session_->ReceiveRing.WriteCount(); }
  std::int64_t Clock() const { return session_->Engine->Acq.SampleCount; }
  // The drain is held (no timer of the run fires) until the tick has stored bytes more.
  void Hold(std::uint32_t bytes) {
    const std::uint32_t until = Written() + bytes;
    ASSERT_TRUE(testwait::Eventually([&] { return Written() >= until; },
                                     [] { std::this_thread::sleep_for(5ms); }))
        << Written();
  }
  // Then the drain goes on until it has caught up with what was stored.
  void Release() {
    const std::int64_t until = 2 * static_cast<std::int64_t>(Written());
    ASSERT_TRUE(FireUntil([&] { return Clock() >= until; })) << Clock();
  }
  std::vector<std::string> Overflows() const {
    std::vector<std::string> rows;
    for (const std::string& row : FullRows())
      if (Attribute(row, "Desc") == "Overflow") rows.push_back(row);
    return rows;
  }
  std::vector<std::string> OverflowLines() const {
    std::vector<std::string> lines;
    for (const std::string& line : log_.lines)
      if (line.find("overflow") != std::string::npos) lines.push_back(line);
    return lines;
  }
};

TEST_F(RingOverflowSimTest, AStallTheRingHoldsLosesNothingALongerOneIsToldOnceAndTimesStayTrue) {
  box_.Rx().SetStreamPaced(false);
  box_.Rx().QueueSamples(Telegrams());
  ASSERT_NO_FATAL_FAILURE(Start(Mode::Manual));

  ASSERT_NO_FATAL_FAILURE(Hold(kHeld));
  ASSERT_NO_FATAL_FAILURE(Release());
  EXPECT_TRUE(Overflows().empty());
  EXPECT_TRUE(OverflowLines().empty());

  ASSERT_NO_FATAL_FAILURE(Hold(kLosing));
  ASSERT_NO_FATAL_FAILURE(Release());
  EXPECT_TRUE(session_->Running);
  // The rest of the telegrams, then everything stored counted on the clock.
  const std::int64_t end = static_cast<std::int64_t>(kTelegrams) * kPeriod;
  ASSERT_TRUE(FireUntil([&] { return Clock() >= end; })) << Clock();
  session_->StopReception();
  loop_.FireActive();
  EXPECT_EQ(Clock(), 2 * static_cast<std::int64_t>(Written()));
  session_->StopRun();

  const std::vector<std::string> overflows = Overflows();
  ASSERT_EQ(overflows.size(), 1u);
  const std::string from = Attribute(overflows[0], "LostFrom");
  const std::string lost = Attribute(overflows[0], "LostSamples");
  EXPECT_EQ(Attribute(overflows[0], "_RTime"), from);
  EXPECT_EQ(Attribute(overflows[0], "Channel"), "Reception");
  EXPECT_EQ(OverflowLines(), std::vector<std::string>{"ERROR : receive ring overflow, " + lost +
                                                      " samples lost from " + from});
  const std::int64_t gap = Samples(from);
  const std::int64_t gapEnd = gap + std::stoll(lost);
  // Beyond what the ring holds, after the 30 s that it held and read.
  EXPECT_GT(std::stoll(lost), 2 * static_cast<std::int64_t>(kLosing - TReceiveRing::kCapacity) - 1);
  EXPECT_GE(gap, 2 * static_cast<std::int64_t>(kHeld));

  // Every telegram's row at the time its place in the stream gives it: the first one's, and
  // then kPeriod samples for each later one. None is missing but those the gap took.
  std::int64_t first = -1;
  std::set<int> seen;
  for (const std::string& row : FullRows()) {
    if (Attribute(row, "Desc") != "Count") continue;
    const int k = std::stoi(Attribute(row, "N"), nullptr, 16);
    const std::int64_t at = Samples(Attribute(row, "_PTime"));
    if (first < 0) first = at - static_cast<std::int64_t>(k) * kPeriod;
    ASSERT_EQ(at, first + static_cast<std::int64_t>(k) * kPeriod) << row;
    EXPECT_TRUE(seen.insert(k).second) << row;
  }
  for (int k = 0; k < kTelegrams; ++k) {
    const std::int64_t start = first + static_cast<std::int64_t>(k) * kPeriod;
    // Its preamble and data, as the stream holds them, wholly on one side of the gap.
    const bool whole = start + kPeriod <= gap || start >= gapEnd;
    EXPECT_TRUE(!whole || seen.count(k)) << k;
  }
  EXPECT_LE(static_cast<std::int64_t>(kTelegrams - seen.size()), (gapEnd - gap) / kPeriod + 2);
}

}  // namespace
