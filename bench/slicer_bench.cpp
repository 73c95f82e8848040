// Replay of a saved 100 s acquisition through the slicer: three receivers with four descriptions
// each, telegrams every 40 to 120 ms, one receiver with noise between its telegrams. The counter
// x_realtime is seconds of stream sliced per second of replay.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/slicer_description.h"
#include "run/core/slicer.h"

namespace {

// Ten million samples at the 100000 samples a second that x_realtime divides by below, so one
// replay covers 100 s of stream.
constexpr std::int64_t kSamples = 10'000'000;  // 100 s

TRXREC Description(const std::string& name, int baud, int coding, const std::string& chips,
                   int expectedBits) {
  return SlicerDescription(name, baud, coding, chips, expectedBits);
}

// Two chips a bit, '1' as "10" and '0' as "01", so "10" becomes "1001".
std::string Manchester(const std::string& bits) {
  std::string out;
  for (char b : bits) out += b == '1' ? "10" : "01";
  return out;
}

// Two chips a bit, each bit starting on the opposite of the previous chip: a '1' keeps that level
// for both chips and a '0' flips in the middle. For example, "10" becomes "11" then "01", giving
// "1101".
std::string Biphase(const std::string& bits) {
  std::string out;
  for (char b : bits) {
    const bool last0 = out.empty() || out.back() == '0';
    out += b == '1' ? (last0 ? "11" : "00") : (out.empty() ? "01" : (last0 ? "10" : "01"));
  }
  return out;
}

// Three chips a bit, '1' as "110" and '0' as "100", so a bit is told apart by its middle chip.
std::string Pwm(const std::string& bits) {
  std::string out;
  for (char b : bits) out += b == '1' ? "110" : "100";
  return out;
}

std::string RandomBits(std::mt19937& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 2);
  return s;
}

// Parallel vectors indexed by description: Traffic codes a telegram for descs[d] with coders[d]
// applied to preambleBits[d], so these three must stay the same length and order.
struct Channel {
  std::vector<TRXREC> descs;
  std::vector<std::string (*)(const std::string&)> coders;
  std::vector<std::string> preambleBits;
  bool noisy = false;
};

// Each description's chip pattern is its preamble run through the same coder that Traffic uses, so
// generated telegrams begin with the pattern the slicer is given. Receiver 3 uses coding 2 with
// biphase for descriptions 0 and 1, and coding 3 with PWM for 2 and 3.
std::vector<Channel> Channels() {
  std::vector<Channel> ch(3);
  const char* pre[4] = {"1010101010101010", "1111000011110000", "1100110011001100",
                        "1001100110011001"};
  for (int i = 0; i < 4; ++i) {
    const std::string bits = pre[i];
    ch[0].descs.push_back(Description("M" + std::to_string(i), 9600, 0, Manchester(bits), 64));
    ch[0].coders.push_back(Manchester);
    ch[0].preambleBits.push_back(bits);
    ch[1].descs.push_back(Description("N" + std::to_string(i), 19200, 0, Manchester(bits), 80));
    ch[1].coders.push_back(Manchester);
    ch[1].preambleBits.push_back(bits);
    const bool pwm = i >= 2;
    ch[2].descs.push_back(Description("B" + std::to_string(i), 4800, pwm ? 3 : 2,
                                      pwm ? Pwm(bits) : Biphase(bits), 48));
    ch[2].coders.push_back(pwm ? Pwm : Biphase);
    ch[2].preambleBits.push_back(bits);
  }
  ch[1].noisy = true;  // an ASK receiver without carrier
  return ch;
}

// The levels of one channel over the whole acquisition.
std::vector<std::uint8_t> Traffic(const Channel& ch, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  out.reserve(kSamples);
  while (static_cast<std::int64_t>(out.size()) < kSamples) {
    // The gap is 4000 to 11999 samples. A noisy channel fills it with alternating runs of 3 to 62
    // samples starting low, and its last run can overshoot the gap.
    const std::size_t gap = 4000 + rng() % 8000;  // 40 to 120 ms between telegrams
    if (ch.noisy) {
      const std::size_t end = out.size() + gap;
      std::uint8_t level = 0;
      while (out.size() < end) {
        out.insert(out.end(), 3 + rng() % 60, level);
        level ^= 1;
      }
    } else {
      out.insert(out.end(), gap, 0);
    }
    const std::size_t d = rng() % ch.descs.size();
    const TRXREC& desc = ch.descs[d];
    const std::string chips = ch.coders[d](ch.preambleBits[d] + RandomBits(rng, desc.ExpectedBits));
    // Each chip lasts BitTime/10 samples. With a BitTime of 52, sample m takes chip m*10/52, about
    // 5.2 samples a chip.
    for (std::uint64_t m = 0; m * 10 < chips.size() * std::uint64_t{desc.BitTime}; ++m)
      out.push_back(chips[m * 10 / desc.BitTime] == '1');
  }
  // The loop stops only once it has reached kSamples, so this cuts off the tail of the last
  // telegram.
  out.resize(kSamples);
  return out;
}

// Stands in for decoding. Every frame is accepted with a row holding only its description, and
// rows are counted rather than written.
class BenchHost : public SlicerHost {
 public:
  std::int64_t rows = 0;
  void DecodeSymbols(TRXREC& rec) override { rec.Symbols += "X"; }
  bool DecodeFrame(TRXREC& rec, int) override {
    rec.RowText = "Desc=\"" + rec.DescriptionName + "\" ";
    rec.RowPrefixLength = static_cast<int>(rec.RowText.size());
    return true;
  }
  void WriteResultRow(int, TRXREC&, bool) override { ++rows; }
  void Log(const std::string&) override {}
  bool Yield() override { return true; }
  void ScrollGauges() override {}
};

struct Acquisitions {
  std::string path;
  std::vector<Channel> channels = Channels();
  Acquisitions() {
    path = (std::filesystem::temp_directory_path() /
            ("slicer_bench_" + std::to_string(::getpid()) + ".bin"))
               .string();
    std::vector<std::vector<std::uint8_t>> levels;
    for (std::size_t k = 0; k < channels.size(); ++k)
      levels.push_back(Traffic(channels[k], 17u + static_cast<unsigned>(k)));
    // Two bytes per sample, both the same. Receiver k sits in bit k+1 and bit 0 stays low,
    // matching the "EXT" input that comes first in the attribution below.
    std::vector<std::uint8_t> bytes(2 * kSamples);
    for (std::int64_t i = 0; i < kSamples; ++i) {
      std::uint8_t s = 0;
      for (std::size_t k = 0; k < levels.size(); ++k)
        s |= static_cast<std::uint8_t>(levels[k][static_cast<std::size_t>(i)] << (k + 1));
      bytes[static_cast<std::size_t>(2 * i)] = s;
      bytes[static_cast<std::size_t>(2 * i + 1)] = s;
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
  }
  ~Acquisitions() { std::filesystem::remove(path); }
};

void BM_ReplayHundredSeconds(benchmark::State& state) {
  // Built once, on the first call, and shared by every argument. Its destructor deletes the file
  // at exit.
  static Acquisitions acq;
  BenchHost host;
  host.SetSampleYieldEvery(static_cast<int>(state.range(0)));
  RFDescriptions compiled;
  Acquisition a(host, compiled);
  std::vector<AttributionColumn> columns;
  for (std::size_t k = 0; k < acq.channels.size(); ++k) {
    AttributionColumn c{true, "RX" + std::to_string(k + 1), "ASK", {}};
    for (const TRXREC& d : acq.channels[k].descs) {
      // Descriptions are numbered in channel order, and each column names the frames its receiver
      // is meant to decode.
      compiled.RFDescriptionTable[static_cast<std::size_t>(compiled.RFDescriptionCount++)] = d;
      c.Frames.push_back(d.DescriptionName);
    }
    columns.push_back(c);
  }
  if (!a.AttributeDescriptions({"EXT", "RX1", "RX2", "RX3"}, columns)) {
    state.SkipWithError("attribution failed");
    return;
  }
  std::int64_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Reset sits outside the timed part, so each iteration replays the file from a fresh state.
    a.Reset();
    host.rows = 0;
    state.ResumeTiming();
    if (!a.Replay(acq.path)) {
      state.SkipWithError("replay failed");
      return;
    }
    rows = host.rows;
  }
  state.counters["rows"] = static_cast<double>(rows);
  // Each iteration adds 100 s of stream. kIsRate divides the total by the elapsed time.
  state.counters["x_realtime"] = benchmark::Counter(
      static_cast<double>(kSamples) / 100000.0 * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}
// The argument: how many sample yields make one call of the host's Yield.
BENCHMARK(BM_ReplayHundredSeconds)
    ->Arg(1)
    ->Arg(64)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
