// The drain behind a receive ring that overflowed while it was held: the rows after the loss keep
// the times a drain that lost nothing gives them, no row is made of bytes from both sides of the
// gap, and the loss is told once, in the log and in an event row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/lf_frame_item.h"
#include "common/telegram_chips.h"
#include "frames/core/rf_analysis.h"
#include "run/core/receive_ring.h"
#include "run/core/run_pipeline.h"

namespace {

// A telegram every kPeriod samples on channel 1, each carrying its number in N.
constexpr int kPeriod = 4000;
constexpr int kIdleBefore = 300;
constexpr int kChipSamples = 5;  // 9600 bauds

std::vector<std::uint8_t> Stream(std::size_t bytes) {
  std::vector<std::uint8_t> levels(2 * bytes, 0);
  for (std::size_t k = 0; (k + 1) * kPeriod <= levels.size(); ++k) {
    std::string bits;
    for (int b = 15; b >= 0; --b) bits += (k >> b) & 1 ? '1' : '0';
    const std::string chips = Manchester("101010101010" + bits);
    std::size_t at = k * kPeriod + kIdleBefore;
    for (const char c : chips)
      for (int i = 0; i < kChipSamples; ++i) levels[at++] = c == '1' ? 2 : 0;
  }
  std::vector<std::uint8_t> out(bytes);
  for (std::size_t i = 0; i < bytes; ++i)
    out[i] = static_cast<std::uint8_t>(levels[2 * i] | levels[2 * i + 1] << 4);
  return out;
}

// The pipeline of one run with a fixed date: its rows as the read list keeps them.
class PipelineRun final : public PipelineHost {
 public:
  explicit PipelineRun(const RFDescriptions& descriptions) : pipeline(*this, descriptions) {
    pipeline.SetSampleYieldEvery(256);  // as the run's engine has it
    pipeline.Rows.IpcMode = true;
    pipeline.Rows.NoFiles = true;
    pipeline.Rows.DateTimeText = [] { return std::string("date"); };
    pipeline.Decoder.Settings.ReceiverNames = {"RX0", "RX1", "RX2", "RX3"};
    std::vector<AttributionColumn> columns = {{true, "RX1", "ASK", {"Count"}}};
    EXPECT_TRUE(
        pipeline.Acq.AttributeDescriptions(pipeline.Decoder.Settings.ReceiverNames, columns));
    pipeline.Acq.Reset();
    log.clear();  // the attribution's
  }

  RunPipeline pipeline;
  std::vector<std::string> log;
  std::function<void()> onYield;

  const std::vector<std::string>& Rows() const { return pipeline.Rows.ReadList1; }

  void Log(const std::string& line) override { log.push_back(line); }
  bool Yield() override {
    if (onYield) onYield();
    return true;
  }
  void ScrollGauges() override {}
  void CountEMCFrame(int, TRXREC&) override {}
  void CountTSTLFFrame(int, TRXREC&) override {}
  void ChannelActivity(int) override {}
  bool Supervising() override { return false; }
  void SuperviseRow(const std::string&, const std::string&) override {}
  bool PluginRowGraphical(const std::string&) override { return true; }
  void UpdateGaugeFromCandidate(int) override {}
  std::string LseSpeedText() override { return {}; }
  void AfterRow() override {}
};

// The telegram number of a row (shown in hexadecimal), -1 for a row without one.
int Number(const std::string& row) {
  const std::size_t at = row.find(" N=\"");
  return at == std::string::npos ? -1 : std::stoi(row.substr(at + 4), nullptr, 16);
}

TEST(DrainOverflow, RowsAfterALossKeepTheirTimesAndTheLossIsToldOnce) {
  RFAnalysis analysis =
      AnalyseRFDescriptions({RfDescription("Count", {"N;16;0;1;;Y;;;"})}, PwmChips{});
  ASSERT_TRUE(analysis.ok);
  RFDescriptions descriptions;
  descriptions.RFDescriptionTable = analysis.table;
  descriptions.RFDescriptionCount = analysis.count;

  // Read before the stall; lost in it; stored by the ticks while the drain catches up (one
  // tick's worth at each of its first yields); then a stall the ring just holds.
  constexpr std::size_t kBefore = 100'240, kLost = 150'000, kTick = 2'500, kTicks = 10;
  const std::size_t total =
      kBefore + TReceiveRing::kCapacity + kLost + kTicks * kTick + TReceiveRing::kCapacity;
  const std::vector<std::uint8_t> stream = Stream(total);

  // What a drain that is never held makes of the stream.
  PipelineRun reference(descriptions);
  std::size_t given = 0;
  ASSERT_TRUE(reference.pipeline.Acq.DrainLive([&](std::uint8_t* out, std::size_t max) {
    const std::size_t n = std::min(max, stream.size() - given);
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(given), n, out);
    given += n;
    return n;
  }));
  std::map<int, std::string> want;
  for (const std::string& row : reference.Rows()) want[Number(row)] = row;
  ASSERT_EQ(want.size(), total * 2 / kPeriod);

  auto ring = std::make_unique<TReceiveRing>();
  RingReader reader(*ring);
  std::size_t stored = 0;
  const auto store = [&](std::size_t n) {
    ring->Store(stream.data() + stored, n);
    stored += n;
  };
  PipelineRun run(descriptions);
  const auto drain = [&] {
    return run.pipeline.Acq.DrainLive([&](std::uint8_t* out, std::size_t max, std::uint64_t& lost) {
      return reader.Read(out, max, lost);
    });
  };
  store(kBefore);
  ASSERT_TRUE(drain());
  store(TReceiveRing::kCapacity + kLost);
  std::size_t ticks = 0;
  run.onYield = [&] {
    if (ticks++ < kTicks) store(kTick);
  };
  ASSERT_TRUE(drain());
  run.onYield = nullptr;
  ASSERT_GE(ticks, kTicks);
  store(TReceiveRing::kCapacity);
  ASSERT_TRUE(drain());
  ASSERT_EQ(stored, total);
  EXPECT_EQ(run.pipeline.Acq.SampleCount, static_cast<std::int64_t>(2 * total));

  const std::string from = FormatRowTime(2 * kBefore * 100);  // the first sample lost
  const std::string lost = std::to_string(2 * kLost);
  EXPECT_EQ(run.log, std::vector<std::string>{"ERROR : receive ring overflow, " + lost +
                                              " samples lost from " + from});
  int overflows = 0;
  int last = -1;
  std::size_t telegrams = 0;
  for (const std::string& row : run.Rows()) {
    const int n = Number(row);
    if (n < 0) {
      EXPECT_EQ(row, "_RTime=\"" + from + "\" _ATime=\"date\" _PTime=\"" + from +
                         "\" Channel=\"Reception\" Desc=\"Overflow\" LostSamples=\"" + lost +
                         "\" LostFrom=\"" + from + "\" ");
      // Right after the row of the last telegram before the gap.
      EXPECT_EQ(last, static_cast<int>(2 * kBefore / kPeriod) - 1);
      ++overflows;
      continue;
    }
    // A row of the reference's, at its times: none torn, none moved.
    ASSERT_TRUE(want.count(n)) << row;
    EXPECT_EQ(row, want[n]);
    EXPECT_GT(n, last);
    last = n;
    ++telegrams;
  }
  EXPECT_EQ(overflows, 1);
  // Every telegram wholly on one side of the gap has its row; one whose idle lead the gap cut
  // may have its row too.
  const std::size_t gapStart = 2 * kBefore, gapEnd = 2 * (kBefore + kLost);
  std::size_t whole = 0;
  for (std::size_t k = 0; (k + 1) * kPeriod <= 2 * total; ++k)
    if ((k + 1) * kPeriod <= gapStart || k * kPeriod >= gapEnd) ++whole;
  EXPECT_GE(telegrams, whole);
  EXPECT_LE(telegrams, whole + 1);
}

}  // namespace
