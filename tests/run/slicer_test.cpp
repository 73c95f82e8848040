// The acquisition drain and the slicer: attribution, live drain, replay, preamble hunt, frame
// ends, the candidate choice, and a comparison with a plain sample-by-sample slicer.
#include "run/core/slicer.h"
#include "calc/calculator.h"
#include "common/fifo_rescue.h"
#include "common/plain_slicer.h"
#include "common/slicer_description.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "frames/core/item_string.h"
#include "run/core/decoder.h"

namespace {

namespace fs = std::filesystem;

TRXREC Description(const std::string& name, int baud, int coding, const std::string& chips,
                   int expectedBits) {
  return SlicerDescription(name, baud, coding, chips, expectedBits);
}

class FakeHost : public SlicerHost {
 public:
  struct Decode {
    std::string desc;
    std::string symbols;
    std::int64_t sample;
    std::int64_t preamble;
    std::string bits;  // with a real decoder
    std::string hex;
  };
  struct Row {
    int channel;
    std::string desc;
    std::string text;
    bool accepted;
    std::int64_t sample;
  };

  const std::int64_t* samples = nullptr;
  std::vector<std::string> events;  // every decode, choice and row, in call order
  std::vector<Decode> decodes;
  std::vector<Row> rows;
  std::vector<std::string> log;
  std::function<bool(const TRXREC&)> accept = [](const TRXREC&) { return true; };
  const FrameDecoder* decoder = nullptr;
  std::function<bool()> onYield;
  std::function<void()> onRow;
  std::function<void()> onTick;
  std::function<void()> onScroll;
  int yields = 0;
  int scrolls = 0;
  int ticks = 0;
  int lseRows = 0;
  bool supervising = false;
  bool lse = false;
  std::vector<int> lseSamples;
  int lsePosition = 0;
  int lseOffset = 0;

  void DecodeSymbols(TRXREC& r) override {
    decodes.push_back({r.DescriptionName, r.Symbols, *samples, r.PreambleSample, "", ""});
    events.push_back("decode " + r.DescriptionName + " @" + std::to_string(*samples) + " " +
                     r.Symbols);
    if (decoder) {
      decoder->DecodeSymbols(r);
      decodes.back().bits = r.Bits;
      decodes.back().hex = r.FrameHex;
    } else {
      r.Symbols += "X";
    }
  }
  bool DecodeFrame(TRXREC& r, int channel) override {
    r.RowText = "Channel=\"" + std::to_string(channel) + "\" Desc=\"" + r.DescriptionName +
                "\" Hex=\"" + r.Symbols + "\" ";
    r.RowPrefixLength = static_cast<int>(r.RowText.size());
    r.RowText += "Data=\"1\" ";
    r.DisplayText = r.DescriptionName;
    const bool ok = accept(r);
    events.push_back(std::string(ok ? "accept " : "refuse ") + r.DescriptionName);
    return ok;
  }
  void RowChosen(TRXREC& r) override { events.push_back("chosen " + r.DescriptionName); }
  void WriteResultRow(int channel, TRXREC& r, bool accepted) override {
    rows.push_back({channel, r.DescriptionName, r.RowText, accepted, *samples});
    events.push_back("row " + std::to_string(channel) + " " + r.RowText +
                     (accepted ? "" : " (refused)"));
    if (onRow) onRow();
  }
  void Log(const std::string& line) override { log.push_back(line); }
  bool Yield() override {
    ++yields;
    return onYield ? onYield() : true;
  }
  void ScrollGauges() override {
    ++scrolls;
    if (onScroll) onScroll();
  }
  bool LsePresent() const override { return lse; }
  void LseSample(int level) override { lseSamples.push_back(level); }
  void WriteLseRow() override { ++lseRows; }
  bool Supervising() const override { return supervising; }
  void SupervisionTick() override {
    ++ticks;
    if (onTick) onTick();
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> losses;  // from, samples
  void SamplesLost(std::int64_t from, std::int64_t samples) override {
    losses.emplace_back(from, samples);
    events.push_back("lost " + std::to_string(samples) + " @" + std::to_string(*this->samples));
  }
  int LseHistoryPosition() const override { return lsePosition; }
  int LseOffset() const override { return lseOffset; }
  LseHistoryEntry LseHistoryAt(int index) const override {
    return {static_cast<double>(index), 2.0 * index, 3.0 * index, index % 2 == 1};
  }
};

struct Span {
  int level;
  int samples;
};

std::vector<int> Levels(std::initializer_list<Span> runs) {
  std::vector<int> out;
  for (const Span& r : runs) out.insert(out.end(), static_cast<std::size_t>(r.samples), r.level);
  return out;
}

// Chips of bitTime microseconds sampled every 10 us: sample m sees the chip under time 10 m.
std::vector<int> ChipSamples(const std::string& chips, unsigned bitTime) {
  std::vector<int> out;
  for (std::uint64_t m = 0; m * 10 < chips.size() * std::uint64_t{bitTime}; ++m)
    out.push_back(chips[m * 10 / bitTime] == '1');
  return out;
}

std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The nibbles of a stream where channel k gets levels[k] (shorter lists hold their last level).
std::vector<std::uint8_t> Nibbles(const std::array<std::vector<int>, 4>& levels) {
  std::size_t n = 0;
  for (const auto& l : levels) n = std::max(n, l.size());
  std::vector<std::uint8_t> out(n);
  for (std::size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) {
      const auto& l = levels[k];
      if (!l.empty() && l[std::min(i, l.size() - 1)]) out[i] |= static_cast<std::uint8_t>(1 << k);
    }
  return out;
}

// One channel's samples through SliceSamples, counted as the drain does.
void Play(Acquisition& acq, int channel, const std::vector<int>& levels) {
  for (int level : levels) {
    acq.SliceSamples(channel, level);
    ++acq.SampleCount;
  }
}

class SlicerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A table of cases runs SetUp again for each case: each starts from empty tables.
    rf = RFDescriptions{};
    acq.RunDescriptionTable.assign(kMaxDescriptions, TRXREC{});
    acq.RunDescriptionCount = 0;
    host.samples = &acq.SampleCount;
    dir = fs::temp_directory_path() /
          ("slicer_test_" + std::to_string(::getpid()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Receivers RX0..RX3; descriptions by channel, attached in order, then a run start.
  void Attach(const std::array<std::vector<TRXREC>, 4>& byChannel) {
    std::vector<AttributionColumn> columns;
    for (int k = 0; k < 4; ++k) {
      if (byChannel[k].empty()) continue;
      AttributionColumn c{true, "RX" + std::to_string(k), "ASK", {}};
      for (const TRXREC& r : byChannel[k]) {
        int i = 0;
        while (i < rf.RFDescriptionCount &&
               rf.RFDescriptionTable[i].DescriptionName != r.DescriptionName)
          ++i;
        if (i == rf.RFDescriptionCount) rf.RFDescriptionTable[rf.RFDescriptionCount++] = r;
        c.Frames.push_back(r.DescriptionName);
      }
      columns.push_back(c);
    }
    ASSERT_TRUE(acq.AttributeDescriptions({"RX0", "RX1", "RX2", "RX3"}, columns));
    acq.Reset();
  }

  TRXREC& Attached(int channel, int i) {
    return acq.RunDescriptionTable[acq.ChannelAttachments[channel].Descriptions[i]];
  }

  // Each attached record's capture state, symbols and run length, as lines.
  void AppendRecordStates(const std::array<std::vector<TRXREC>, 4>& descs,
                          std::vector<std::string>& lines) {
    for (int k = 1; k < 4; ++k)
      for (std::size_t i = 0; i < descs[k].size(); ++i) {
        const TRXREC& r = Attached(k, static_cast<int>(i));
        lines.push_back(r.DescriptionName + " " + std::to_string(r.CaptureState) + " " +
                        std::to_string(r.SymbolCount) + " " + r.Symbols + " " +
                        std::to_string(r.RunLength));
      }
  }

  std::string WriteBin(const std::vector<std::uint8_t>& nibbles, bool oddByte = false) {
    const std::string path = (dir / "acq.bin").string();
    std::ofstream out(path, std::ios::binary);
    for (std::uint8_t s : nibbles) {
      out.put(static_cast<char>(0xF0 | (s ^ 0x0F)));  // the first byte of a pair is not read
      out.put(static_cast<char>(s));
    }
    if (oddByte) out.put(static_cast<char>(0x0F));
    return path;
  }

  FakeHost host;
  RFDescriptions rf;
  Acquisition acq{host, rf};
  fs::path dir;
};

// A 4-chip preamble 1001 at 9600 baud: one chip lasts 5 samples (thresholds 3, 8, 13, 18, 23,
// 29, 34). The lead-in ends as "000000>"; the preamble matches at the edge of sample 70. One
// bit expected, so that the frame "00<" gives a row.
const TRXREC kShort = Description("P", 9600, 0, "1001", 1);
std::vector<int> Lead() {
  return Levels({{0, 50}, {1, 5}, {0, 10}, {1, 5}});
}

// ------------------------------------------------------------------------------------------
// The worked example at 9600 baud: preamble Ah, data 5A after 300 samples of level 0.

TEST_F(SlicerTest, ReplayOfAManchesterFrameCapturesItsChipsAndEndsWhenIdle) {
  const RFAnalysis a = AnalyseRFDescriptions({"Name:Example\xAC"
                                              "Preamble:Ah\xAC"
                                              "Baudrate:9600\xAC"
                                              "Coding:0\xAC"
                                              "Fields:Data;8;0;1;;Y;;;\xAC"},
                                             PwmChips{});
  ASSERT_TRUE(a.ok);
  ASSERT_EQ(a.table[0].PreambleChips, "10011001");
  Attach({{{}, {a.table[0]}, {}, {}}});
  TABLE_FIELD tables;
  Variables variables;
  const FrameDecoder decoder(tables, variables);
  host.decoder = &decoder;

  // Data 5A in Manchester standard (1 -> 10, 0 -> 01): 01 10 01 10 10 01 10 01.
  const std::vector<int> ch1 = Levels({{0, 300}}) +
                               ChipSamples(
                                   "10011001"
                                   "0110011010011001",
                                   52) +
                               Levels({{0, 100}});
  ASSERT_TRUE(acq.Replay(WriteBin(Nibbles({{{}, ch1, {}, {}}}))));

  // Chip k begins at sample 300 + ceil(5.2 k): the data's first chip (k = 8) at 342, the idle
  // level after the last chip (k = 24) at 425, which goes idle 34 samples later.
  ASSERT_EQ(host.decodes.size(), 1u);
  EXPECT_EQ(host.decodes[0].preamble, 342);
  EXPECT_EQ(host.decodes[0].sample, 459);
  EXPECT_EQ(host.decodes[0].symbols, "0110011010011001000000>");
  EXPECT_EQ(host.decodes[0].bits, "01011010SSS");
  EXPECT_EQ(host.decodes[0].hex, "5A[SSS]");
  // 23 symbols are 11 captured bits against 8 expected: kept (3 extra).
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_TRUE(host.rows[0].accepted);
  EXPECT_EQ(acq.Candidates[0].CapturedBits, 11);
  EXPECT_EQ(acq.SampleCount, static_cast<std::int64_t>(ch1.size()));
}

// ------------------------------------------------------------------------------------------
// The preamble hunt.

TEST_F(SlicerTest, APreambleMatchesInTheMiddleOfARunAndTheRestOfTheRunIsCaptured) {
  Attach({{{}, {kShort}, {}, {}}});
  // The window holds ">100" when the run "11" ends: its first 1 completes the preamble, its
  // second is the first captured symbol.
  Play(acq, 1, Levels({{0, 50}, {1, 5}, {0, 10}, {1, 10}, {0, 5}, {1, 2}, {0, 50}}));
  ASSERT_EQ(host.decodes.size(), 1u);
  EXPECT_EQ(host.decodes[0].preamble, 75);
  EXPECT_EQ(host.decodes[0].symbols, "10<");
  EXPECT_EQ(host.decodes[0].sample, 82);
}

TEST_F(SlicerTest, OnlyABiphaseSPreambleMatchesWithTheOtherPolarity) {
  struct Case {
    int coding;
    std::string chips;
    bool matched;
  };
  // The stream carries 00110011 after a high lead-in.
  const Case cases[] = {
      {2, "00110011", true},  {2, "11001100", true},  {0, "00110011", true},
      {0, "11001100", false}, {1, "11001100", false}, {3, "11001100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.coding) + " " + c.chips);
    SetUp();
    host.decodes.clear();
    TRXREC d = Description("B", 9600, c.coding, c.chips, 1);
    d.BitTime = 52;  // the same chip for every coding, PWM included
    for (int k = 0; k < 8; ++k) d.Threshold[k] = ThresholdSamples(52, k);
    Attach({{{}, {d}, {}, {}}});
    Play(acq, 1, Levels({{1, 50}, {0, 10}, {1, 10}, {0, 10}, {1, 10}, {0, 5}, {1, 2}, {0, 50}}));
    if (c.matched) {
      ASSERT_EQ(host.decodes.size(), 1u);
      EXPECT_EQ(host.decodes[0].symbols, "0<");
      EXPECT_EQ(host.decodes[0].preamble, 90);
    } else {
      EXPECT_TRUE(host.decodes.empty());
    }
    TearDown();
  }
}

TEST_F(SlicerTest, TheFirstRunOfAChannelCountsItsFirstSampleToo) {
  Attach({{{}, {kShort}, {}, {}}});
  // Three samples make one chip (threshold[0] is 3) only as the channel's first run.
  Play(acq, 1, Levels({{1, 3}, {0, 3}, {1, 1}}));
  acq.SyncRecords();
  EXPECT_EQ(Attached(1, 0).Symbols, "1<");
  EXPECT_EQ(Attached(1, 0).SymbolCount, 2);
}

// ------------------------------------------------------------------------------------------
// Frame ends, after the preamble matched at sample 70.

TEST_F(SlicerTest, AFrameEndsAtAGlitchAtTheSymbolCapOrWhenTheLineGoesIdle) {
  std::vector<Span> cap = {{0, 5}};
  std::string capSymbols = "0";
  for (int i = 0; i < 512; ++i) {
    cap.push_back({i % 2 == 0 ? 1 : 0, 10});
    capSymbols += i % 2 == 0 ? "11" : "00";
  }
  cap.push_back({1, 50});
  struct Case {
    const char* name;
    std::vector<Span> body;
    std::string symbols;
    std::int64_t sample;
  };
  const Case cases[] = {
      {"glitch", {{0, 10}, {1, 2}, {0, 50}}, "00<", 82},
      {"idle low", {{0, 10}, {1, 5}, {0, 60}}, "001000000>", 85 + 34},
      {"idle high", {{0, 10}, {1, 60}}, "00111111>", 80 + 34},
      // Nothing captured yet: the idle rule waits, the long run ends the frame at its edge.
      {"long run first", {{0, 60}, {1, 5}, {0, 50}}, "000000>", 130},
      // The 1024th symbol is the first of a run of two: the second still goes in.
      {"symbol cap", cap, capSymbols, 70 + 5 + 512 * 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    host.decodes.clear();
    Attach({{{}, {kShort}, {}, {}}});
    std::vector<int> levels = Lead();
    for (const Span& r : c.body) levels.insert(levels.end(), r.samples, r.level);
    Play(acq, 1, levels);
    ASSERT_FALSE(host.decodes.empty());
    EXPECT_EQ(host.decodes[0].preamble, 70);
    EXPECT_EQ(host.decodes[0].symbols, c.symbols);
    EXPECT_EQ(host.decodes[0].sample, c.sample);
    acq.SyncRecords();
    EXPECT_EQ(Attached(1, 0).CaptureState, 0);  // hunting again
    TearDown();
  }
}

// ------------------------------------------------------------------------------------------
// The choice among the candidates of one sample.

TEST_F(SlicerTest, TheCandidateWithTheExpectedBitsOrTheFewestExtraBitsIsChosen) {
  struct Case {
    std::vector<int> captured;  // as counted against 64 expected bits, in attachment order
    int chosen;                 // -1: none
  };
  const Case cases[] = {
      {{66, 64, 63}, 1}, {{64, 66, 63}, 0}, {{66, 65}, 1}, {{63}, -1},
      {{65, 65}, 0},     {{75}, -1},        {{74}, 0},     {{63, 70, 66}, 2},
  };
  // 128 data chips then a glitch: 129 symbols, 64 bits captured by every description.
  std::vector<int> frame = Lead();
  for (int i = 0; i < 128; ++i) frame.insert(frame.end(), 5, i % 2);
  frame = frame + Levels({{0, 2}, {1, 50}});
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.captured));
    SetUp();
    host.rows.clear();
    std::vector<TRXREC> descs;
    for (std::size_t i = 0; i < c.captured.size(); ++i) {
      TRXREC d = kShort;
      d.DescriptionName = "D" + std::to_string(i);
      d.ExpectedBits = 64 - (c.captured[i] - 64);  // the same excess as that many bits
      descs.push_back(d);
    }
    Attach({{{}, descs, {}, {}}});
    Play(acq, 1, frame);
    if (c.chosen < 0) {
      EXPECT_TRUE(host.rows.empty());
    } else {
      ASSERT_EQ(host.rows.size(), 1u);
      EXPECT_EQ(host.rows[0].desc, "D" + std::to_string(c.chosen));
      EXPECT_TRUE(host.rows[0].accepted);
      EXPECT_EQ(acq.CurrentCandidate, c.chosen);
    }
    TearDown();
  }
}

TEST_F(SlicerTest, WithNoCandidateTakenTheErrorRowCarriesTheLastDescriptionDecoded) {
  // A captures too few bits; B never sees its preamble but is decoded in the same sample.
  TRXREC a = kShort;
  a.DescriptionName = "A";
  a.ExpectedBits = 64;
  const TRXREC b = Description("B", 9600, 0, "11110000", 8);
  const std::vector<int> stream = Lead() + Levels({{0, 10}, {1, 2}, {0, 50}});
  for (bool always : {true, false}) {
    SCOPED_TRACE(always);
    SetUp();
    host.events.clear();
    host.rows.clear();
    host.decodes.clear();
    Attach({{{}, {a, b}, {}, {}}});
    acq.AlwaysHexa = always;
    Play(acq, 1, stream);
    ASSERT_EQ(host.decodes.size(), 2u);
    EXPECT_EQ(host.decodes[0].desc, "A");
    EXPECT_EQ(host.decodes[1].desc, "B");
    EXPECT_EQ(host.decodes[1].sample, host.decodes[0].sample);
    EXPECT_EQ(host.decodes[1].symbols, ">100100<");  // B's hunting window
    if (always) {
      ASSERT_EQ(host.rows.size(), 1u);
      EXPECT_EQ(host.rows[0].text,
                "Channel=\"1\" Desc=\"B\" Hex=\">100100<X\" "
                "Error=\"(No corresponding description)\" ");
      EXPECT_FALSE(host.rows[0].accepted);
      EXPECT_EQ(host.events[host.events.size() - 2], "chosen B");
    } else {
      EXPECT_TRUE(host.rows.empty());
    }
    acq.SyncRecords();
    EXPECT_EQ(Attached(1, 1).Symbols, "");  // B starts hunting afresh
    TearDown();
  }
}

TEST_F(SlicerTest, RefusedFramesAreNoCandidatesAndLeaveNoRow) {
  Attach({{{}, {kShort}, {}, {}}});
  acq.AlwaysHexa = true;
  host.accept = [](const TRXREC&) { return false; };
  Play(acq, 1, Lead() + Levels({{0, 10}, {1, 2}, {0, 50}}));
  EXPECT_EQ(host.decodes.size(), 1u);
  EXPECT_TRUE(host.rows.empty());
}

// ------------------------------------------------------------------------------------------
// The live drain.

TEST_F(SlicerTest, TriggerModeHoldsTheSelectedChannelsAtZeroWhileRxPin2IsLow) {
  // The filter's history shows the two raw levels each channel got from one byte.
  struct Case {
    bool trigger;
    std::uint8_t byte;
    std::array<int, 4> history;  // per channel: first sample * 2 + second
  };
  const Case cases[] = {
      // 1010 0110: RxPin2 low; channel 2 selected sees 0, 0; channels 1 and 3 their bits.
      {true, 0xA6, {0, 3, 0, 1}},
      {true, 0xEE, {0, 3, 0, 3}},
      // RxPin2 high: every receiver gets its own bits; channel 0 is never sliced.
      {true, 0xA7, {0, 3, 2, 1}},
      {false, 0xA6, {0, 3, 2, 1}},
      {false, 0x01, {2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    acq.Reset();
    acq.AcquisitionFilter = true;
    acq.TriggerMode = c.trigger;
    acq.TriggerMask = 0x0A;  // 0x0E without channel 2
    acq.ChannelAttachments[0].Activity = 0;
    bool given = false;
    ASSERT_TRUE(acq.DrainLive([&] { return given ? -1 : (given = true, c.byte); }));
    EXPECT_EQ(acq.FilterHistory, c.history);
    EXPECT_EQ(acq.SampleCount, 2);
    EXPECT_EQ(acq.TriggerHigh, (c.byte & 1) != 0);
    if (c.trigger) {
      EXPECT_EQ(acq.TriggerLevel, (c.byte & 1) != 0);
      EXPECT_EQ(acq.ChannelAttachments[0].Activity, (c.byte & 1) ? 100 : 0);
    }
  }
}

std::function<int()> Bytes(const std::vector<std::uint8_t>& nibbles, std::size_t& taken) {
  return [&nibbles, &taken]() -> int {
    if (2 * taken >= nibbles.size()) return -1;
    const std::size_t i = 2 * taken++;
    const int second = i + 1 < nibbles.size() ? nibbles[i + 1] : nibbles[i];
    return nibbles[i] | (second << 4);
  };
}

TEST_F(SlicerTest, AStopDuringTheDrainEndsItAtOnceWithoutALaterRow) {
  Attach({{{}, {kShort}, {}, {}}});
  const std::vector<int> frame = Lead() + Levels({{0, 10}, {1, 2}, {0, 50}});
  const std::vector<std::uint8_t> nibbles = Nibbles({{{}, frame + frame + frame, {}, {}}});
  bool stopped = false;
  host.onRow = [&] { stopped = true; };
  host.onYield = [&] { return !stopped; };
  acq.DrainBlocks = 7;
  std::size_t taken = 0;
  EXPECT_FALSE(acq.DrainLive(Bytes(nibbles, taken)));
  EXPECT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(taken, 42u);  // the row came at sample 82, the yield right after it
  EXPECT_EQ(acq.DrainBlocks, 7);
}

TEST_F(SlicerTest, ARunRestartedInsideARowEndsTheDrainOfTheOldRun) {
  TRXREC wide = kShort;
  wide.ExpectedBits = 8;
  Attach({{{}, {wide, Description("Q", 9600, 0, "1001", 1)}, {wide}, {}}});
  const std::vector<int> frame = Lead() + Levels({{0, 10}, {1, 2}, {0, 50}});
  const std::vector<std::uint8_t> nibbles = Nibbles({{{}, frame + frame, frame + frame, {}}});
  host.onRow = [&] { Attach({{{}, {kShort}, {}, {}}}); };  // a nested START
  std::size_t taken = 0;
  EXPECT_FALSE(acq.DrainLive(Bytes(nibbles, taken)));
  EXPECT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(acq.SampleCount, 0);  // nothing of the old run was counted into the new one
}

TEST_F(SlicerTest, TheDrainYieldsEvery1024BytesAndCountsItsBlocks) {
  host.lse = true;
  acq.Reset();
  int left = 50000;  // 100,000 samples: one gauge scroll and one LSE row
  ASSERT_TRUE(acq.DrainLive([&] { return left-- > 0 ? 0x11 : -1; }));
  EXPECT_EQ(host.yields, 48);
  EXPECT_EQ(acq.DrainBlocks, 48);
  EXPECT_EQ(host.scrolls, 1);
  EXPECT_EQ(host.lseRows, 1);
  EXPECT_EQ(host.lseSamples.size(), 100000u);  // channel 0 goes to the sensor alone
  left = 1500;
  ASSERT_TRUE(acq.DrainLive([&] { return left-- > 0 ? 0 : -1; }));
  EXPECT_EQ(acq.DrainBlocks, 1);
  EXPECT_EQ(acq.DrainBlocksMax, 48);
}

// Bytes the ring lost before the drain got to them: the clock and the supervision's ticks go
// on over them, and a frame under way at the gap is dropped, not finished with the bytes after
// it.
TEST_F(SlicerTest, BytesLostFromTheLiveStreamCountOnTheClockAndNoFrameSpansTheGap) {
  Attach({{{}, {kShort}, {}, {}}});
  host.supervising = true;
  std::vector<std::int64_t> ticks;
  host.onTick = [&] { ticks.push_back(acq.SampleCount); };
  // The preamble matched and "00" captured before the gap; after it, the "1" and the glitch that
  // would end that frame, then a whole frame.
  const std::vector<std::uint8_t> before = Nibbles({{{}, Lead() + Levels({{0, 10}}), {}, {}}});
  const std::vector<std::uint8_t> after = Nibbles(
      {{{}, Levels({{1, 2}, {0, 50}}) + Lead() + Levels({{0, 10}, {1, 2}, {0, 50}}), {}, {}}});
  ASSERT_EQ(before.size() % 2 + after.size() % 2, 0u);
  constexpr std::uint64_t kLost = 1234;
  std::size_t part = 0;
  ASSERT_TRUE(acq.DrainLive([&](std::uint8_t* out, std::size_t max, std::uint64_t& lost) {
    const std::vector<std::uint8_t>* nibbles = part == 0 ? &before : part == 1 ? &after : nullptr;
    lost = part == 1 ? kLost : 0;
    ++part;
    if (!nibbles) return std::size_t{0};
    EXPECT_GE(max, nibbles->size() / 2);
    for (std::size_t i = 0; i < nibbles->size() / 2; ++i)
      out[i] = static_cast<std::uint8_t>((*nibbles)[2 * i] | (*nibbles)[2 * i + 1] << 4);
    return nibbles->size() / 2;
  }));
  const std::int64_t gap = static_cast<std::int64_t>(before.size());
  const std::int64_t resumed = gap + 2 * static_cast<std::int64_t>(kLost);
  EXPECT_EQ(host.losses, (std::vector<std::pair<std::int64_t, std::int64_t>>{{gap, 2 * kLost}}));
  EXPECT_EQ(acq.SampleCount, resumed + static_cast<std::int64_t>(after.size()));
  // Only the whole frame: at the sample a drain without a gap gives it, counted from the gap's
  // end.
  ASSERT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(host.rows[0].sample, resumed + 52 + 82);
  std::vector<std::int64_t> every;
  for (std::int64_t t = 100; t <= acq.SampleCount; t += 100) every.push_back(t);
  EXPECT_EQ(ticks, every);
}

// ------------------------------------------------------------------------------------------
// Replay.

TEST_F(SlicerTest, AReplayCountsFromZeroAndLeavesAnOddLastByteUnused) {
  host.supervising = true;
  host.lse = true;
  acq.Reset();
  acq.SampleCount = 12345;
  acq.AcquisitionFilter = true;
  std::vector<std::uint8_t> nibbles(200000, 0);
  nibbles.back() = 0x0F;
  ASSERT_TRUE(acq.Replay(WriteBin(nibbles, /*oddByte=*/true)));
  EXPECT_EQ(acq.SampleCount, 200000);
  // The odd 0x0F never came; channel 0 went to the sensor.
  EXPECT_EQ(acq.FilterHistory, (std::array<int, 4>{0, 1, 1, 1}));
  EXPECT_EQ(host.lseSamples.size(), 200000u);
  EXPECT_EQ(host.scrolls, 2);
  EXPECT_EQ(host.ticks, 2000);
  EXPECT_FALSE(acq.TriggerHigh);
}

// Only a regular file is replayed: the open of a FIFO would wait for a writer for ever.
TEST_F(SlicerTest, AReplayFileThatCannotBeOpenedReplaysNothing) {
  const std::string fifo = (dir / "fifo.bin").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  fs::create_directory(dir / "folder.bin");
  for (const std::string& path : {(dir / "missing.bin").string(), fifo,
                                  (dir / "folder.bin").string(), std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    FifoRescue rescue(fifo);
    host.log.clear();
    acq.SampleCount = 77;
    EXPECT_FALSE(acq.Replay(path));
    EXPECT_EQ(acq.SampleCount, 77);
    EXPECT_EQ(host.log,
              std::vector<std::string>{"ERROR : cannot open the acquisitions file '" + path + "'"});
    EXPECT_FALSE(rescue.Rescued());
  }
}

TEST_F(SlicerTest, AStopDuringAReplayEndsIt) {
  Attach({{{}, {kShort}, {}, {}}});
  const std::vector<int> frame = Lead() + Levels({{0, 10}, {1, 2}, {0, 50}});
  host.onYield = [&] { return host.rows.empty(); };
  ASSERT_TRUE(acq.Replay(WriteBin(Nibbles({{{}, frame + frame, {}, {}}}))));
  EXPECT_EQ(host.rows.size(), 1u);
  EXPECT_EQ(acq.SampleCount, 82);  // the sample of the row was not counted
}

// ------------------------------------------------------------------------------------------
// The filter and the LSE sensor.

TEST_F(SlicerTest, TheFilterGivesTheMajorityOfTheLastThreeLevels) {
  Attach({{{}, {kShort}, {}, {}}});
  acq.AcquisitionFilter = true;
  const std::vector<int> raw = {1, 0, 1, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0};
  const std::string filtered = "0011100000111";
  std::string seen;
  for (int level : raw) {
    acq.SliceSamples(1, level);
    acq.SyncRecords();
    seen += static_cast<char>(Attached(1, 0).LastLevel);
  }
  EXPECT_EQ(seen, filtered);
}

TEST_F(SlicerTest, ThePreambleTakesTheSensorStateFromWhereItBegan) {
  host.lse = true;
  host.lsePosition = 5;
  host.lseOffset = 3;
  Attach({{{}, {kShort}, {}, {}}});
  acq.SliceSamples(0, 1);
  EXPECT_EQ(host.lseSamples, std::vector<int>{1});
  Play(acq, 1, Lead() + Levels({{0, 10}, {1, 2}, {0, 50}}));
  // 5 - (52 us x 4 chips in samples: 20) - 3 wraps to 2030.
  const TRXREC& r = Attached(1, 0);
  EXPECT_EQ(r.LseCAngle, 2030.0);
  EXPECT_EQ(r.LseCSpeed, 4060.0);
  EXPECT_EQ(r.LseASpeed, 6090.0);
  EXPECT_FALSE(r.LseRotation);
}

// ------------------------------------------------------------------------------------------
// Attribution.

class AttributionTest : public SlicerTest {
 protected:
  void SetUp() override {
    SlicerTest::SetUp();
    for (const char* name : {" Alpha ", "Beta", "Gamma"})
      rf.RFDescriptionTable[rf.RFDescriptionCount++] = Description(name, 9600, 0, "1001", 8);
  }
  bool Attribute(const std::vector<AttributionColumn>& columns) {
    return acq.AttributeDescriptions({"not connected", "RF 433", "RF 433", "RF 868"}, columns);
  }
};

TEST_F(AttributionTest, ColumnsGoToTheFirstFreeChannelOfTheirReceiver) {
  rf.RFDescriptionTable[1].Symbols = "stale";
  rf.RFDescriptionTable[1].CaptureState = 1;
  ASSERT_TRUE(Attribute({
      {true, "RF 433", "FSK", {"Alpha", " Beta", "Alpha"}},
      {false, "RF 868", "ASK", {"Gamma"}},
      {true, "RF 433", "ASK", {"Beta"}},
  }));
  EXPECT_EQ(host.log, (std::vector<std::string>{
                          "----- Attribution for 'RF 433' (FSK)-----",
                          "Receiver found on channel 1",
                          "Alpha",
                          " Beta",
                          "----- Attribution for 'RF 433' (ASK)-----",
                          "Receiver found on channel 2",
                          "Beta",
                      }));
  EXPECT_EQ(acq.RunDescriptionCount, 3);
  EXPECT_EQ(acq.ChannelAttachments[1].DescriptionCount, 2);
  EXPECT_EQ(acq.ChannelAttachments[1].Fsk, 1);
  EXPECT_EQ(acq.ChannelAttachments[2].DescriptionCount, 1);
  EXPECT_EQ(acq.ChannelAttachments[2].Fsk, 0);
  EXPECT_FALSE(acq.HoldsDescriptions(0));
  EXPECT_FALSE(acq.HoldsDescriptions(3));
  EXPECT_EQ(acq.ReceiverNames[3], "RF 868");
  // Two independent copies of Beta, both hunting from the start.
  TRXREC& b1 = Attached(1, 1);
  TRXREC& b2 = Attached(2, 0);
  EXPECT_NE(&b1, &b2);
  for (const TRXREC* b : {&b1, &b2}) {
    EXPECT_EQ(b->DescriptionName, "Beta");
    EXPECT_EQ(b->CaptureState, 0);
    EXPECT_EQ(b->LastLevel, -1);
    EXPECT_EQ(b->Symbols, "");
  }
}

TEST_F(AttributionTest, AFailureIsLoggedAndAttachesNothing) {
  std::vector<std::string> many;
  for (int i = 0; i < 17; ++i) {
    const std::string name = "D" + std::to_string(i);
    rf.RFDescriptionTable[rf.RFDescriptionCount++] = Description(name, 9600, 0, "1001", 8);
    many.push_back(name);
  }
  struct Case {
    AttributionColumn column;
    std::string error;
  };
  const Case cases[] = {
      {{true, "RF 315", "ASK", {"Alpha"}}, "ERROR : the corresponding receiver is missing."},
      {{true, "not connected", "ASK", {"Alpha"}}, "ERROR : the corresponding receiver is missing."},
      {{true, "RF 868", "ASK", {"Beta", "Delta"}}, "ERROR : 'Delta ' description not found !"},
      {{true, "RF 868", "ASK", many}, "ERROR : the maximum of Frame Descriptions is 16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    host.log.clear();
    EXPECT_FALSE(Attribute({{true, "RF 433", "ASK", {"Gamma"}}, c.column}));
    EXPECT_EQ(host.log.back(), c.error);
    EXPECT_EQ(acq.RunDescriptionCount, 0);
    for (int k = 0; k < 4; ++k) EXPECT_FALSE(acq.HoldsDescriptions(k));
  }
}

// ------------------------------------------------------------------------------------------
// The slicer against the plain one (common/plain_slicer.h) on a long stream of telegrams, noise,
// glitches and idle lines.

// Telegrams of the given descriptions (either polarity), data of random chips, noise runs,
// glitches and long idle levels, with a run length jitter of one sample.
std::vector<int> Traffic(std::mt19937& rng, const std::vector<TRXREC>& descs, int segments) {
  const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  std::vector<int> out;
  int level = 0;
  const auto put = [&](int lvl, int n) {
    out.insert(out.end(), static_cast<std::size_t>(std::max(n, 1)), lvl);
    level = lvl;
  };
  put(pick(2), 1 + pick(6));  // a short first run: the first sample counts in its length
  for (int seg = 0; seg < segments; ++seg) {
    switch (pick(6)) {
      case 0:
      case 1:
      case 2: {
        const TRXREC& d = descs[static_cast<std::size_t>(pick(static_cast<int>(descs.size())))];
        std::string chips = d.PreambleChips;
        if (pick(4) == 0)
          for (char& c : chips) c = c == '0' ? '1' : '0';
        // A long telegram of runs of one or two chips reaches the symbol cap.
        const bool longOne = pick(8) == 0;
        const int data = longOne ? 1100 : pick(90);
        for (int i = 0; i < data;) {
          const char c =
              longOne ? (chips.back() == '0' ? '1' : '0') : static_cast<char>('0' + pick(2));
          for (int n = longOne ? 1 + pick(2) : 1; n > 0; --n, ++i) chips += c;
        }
        std::size_t i = 0;
        while (i < chips.size()) {
          std::size_t j = i;
          while (j < chips.size() && chips[j] == chips[i]) ++j;
          const int n = static_cast<int>((j - i) * d.BitTime / 10) + pick(3) - 1;
          put(chips[i] - '0', n);
          if (!longOne && pick(40) == 0) put(1 - level, 1 + pick(2));  // a glitch
          i = j;
        }
        break;
      }
      case 3:
        for (int i = 0; i < 20; ++i) put(1 - level, 1 + pick(50));
        break;
      case 4:
        put(pick(2), 20 + pick(400));
        break;
      default:
        put(1 - level, 1 + pick(3));
        break;
    }
  }
  return out;
}

TEST_F(SlicerTest, GivesTheSameDecodesAndRowsAsAPlainSampleBySampleSlicer) {
  std::array<std::vector<TRXREC>, 4> descs;
  descs[1] = {Description("A", 9600, 0, "10011001", 8), Description("B", 9600, 0, "1001", 4),
              Description("C", 4800, 2, "11001100", 12), Description("D", 9600, 3, "100110", 6),
              Description("A2", 9600, 0, "10011001", 16)};
  descs[2] = {Description("E", 2400, 1, "0110011001100110", 16),
              Description("A", 9600, 0, "10011001", 8)};
  // A window longer than its pattern: the pattern can only match as the first symbols.
  TRXREC odd = Description("F", 9600, 0, "100", 2);
  odd.PreambleChipCount = 6;
  descs[2].push_back(odd);
  descs[3] = {Description("G", 19200, 2, "110010", 10)};

  for (int variant = 0; variant < 3; ++variant) {
    SCOPED_TRACE(variant);
    SetUp();
    std::mt19937 rng(1234u + static_cast<unsigned>(variant));
    std::array<std::vector<int>, 4> levels;
    for (int k = 1; k < 4; ++k) {
      std::vector<TRXREC> all;
      for (const auto& d : descs) all.insert(all.end(), d.begin(), d.end());
      levels[k] = Traffic(rng, all, 400);
    }
    const std::vector<std::uint8_t> nibbles = Nibbles(levels);
    // Accepts most frames, by their content, so that both sides accept the same ones.
    const auto accept = [](const TRXREC& r) {
      return std::hash<std::string>{}(r.Symbols) % 5 != 0;
    };

    FakeHost plainHost;
    std::array<std::vector<TRXREC>, 4> plainRecs = descs;
    PlainSlicer plain(plainHost, plainRecs);
    plainHost.samples = &plain.SampleCount;
    plainHost.accept = accept;
    plain.AlwaysHexa = variant != 1;
    plain.Filter = variant == 2;
    for (std::uint8_t s : nibbles) {
      for (int k = 0; k < 4; ++k) plain.Slice(k, (s >> k) & 1);
      ++plain.SampleCount;
    }

    host.events.clear();
    host.accept = accept;
    host.yields = 0;
    const int every = variant == 0 ? 1 : variant == 1 ? 7 : 64;
    host.SetSampleYieldEvery(every);
    Attach(descs);
    acq.AlwaysHexa = plain.AlwaysHexa;
    acq.AcquisitionFilter = plain.Filter;
    ASSERT_TRUE(acq.Replay(WriteBin(nibbles)));

    ASSERT_GT(plainHost.rows.size(), 100u);
    // Three channels hold descriptions: three yields a sample, one in every reaches the host.
    EXPECT_EQ(host.yields, static_cast<std::int64_t>(nibbles.size()) * 3 / every);
    ASSERT_EQ(host.events.size(), plainHost.events.size());
    for (std::size_t i = 0; i < host.events.size(); ++i)
      ASSERT_EQ(host.events[i], plainHost.events[i]) << "event " << i;
    for (int k = 0; k < 4; ++k)
      for (std::size_t i = 0; i < plainRecs[k].size(); ++i) {
        const TRXREC& want = plainRecs[k][i];
        const TRXREC& got = Attached(k, static_cast<int>(i));
        EXPECT_EQ(got.CaptureState, want.CaptureState);
        EXPECT_EQ(got.LastLevel, want.LastLevel);
        EXPECT_EQ(got.RunLength, want.RunLength);
        EXPECT_EQ(got.Symbols, want.Symbols);
        EXPECT_EQ(got.SymbolCount, want.SymbolCount);
        EXPECT_EQ(got.PreambleSample, want.PreambleSample);
      }
    TearDown();
  }
}

// Descriptions of every coding on channels 1 to 3, and traffic of all of them on each channel.
std::array<std::vector<TRXREC>, 4> MixedDescriptions() {
  std::array<std::vector<TRXREC>, 4> descs;
  descs[1] = {Description("A", 9600, 0, "10011001", 8), Description("C", 4800, 2, "11001100", 12)};
  descs[2] = {Description("E", 2400, 1, "0110011001100110", 16),
              Description("D", 9600, 3, "100110", 6)};
  descs[3] = {Description("G", 19200, 2, "110010", 10)};
  return descs;
}

std::array<std::vector<int>, 4> MixedTraffic(std::mt19937& rng,
                                             const std::array<std::vector<TRXREC>, 4>& descs,
                                             int segments) {
  std::vector<TRXREC> all;
  for (const auto& d : descs) all.insert(all.end(), d.begin(), d.end());
  std::array<std::vector<int>, 4> levels;
  for (int k = 1; k < 4; ++k) levels[k] = Traffic(rng, all, segments);
  return levels;
}

// The replay passes over quiet stretches and slices a changed sample on all channels at once:
// its yields, ticks and rows must still come at the samples where slicing every sample of every
// channel in turn gives them.
TEST_F(SlicerTest, AReplayYieldsTicksAndWritesRowsAtTheSamplesOfASampleBySampleSlice) {
  const std::array<std::vector<TRXREC>, 4> descs = MixedDescriptions();
  std::mt19937 rng(99);
  const std::array<std::vector<int>, 4> levels = MixedTraffic(rng, descs, 300);
  const std::vector<std::uint8_t> nibbles = Nibbles(levels);
  // A gauge scroll too, and a file of more than two of the replay's reads.
  ASSERT_GT(nibbles.size(), 300000u);

  // The events of one run, then the records' state.
  const auto run = [&](int every, bool replay) {
    SetUp();
    host = FakeHost{};
    host.samples = &acq.SampleCount;
    host.supervising = true;
    host.onYield = [this] {
      host.events.push_back("yield @" + std::to_string(acq.SampleCount));
      return true;
    };
    host.onTick = [this] { host.events.push_back("tick @" + std::to_string(acq.SampleCount)); };
    host.SetSampleYieldEvery(every);
    Attach(descs);
    if (replay) {
      EXPECT_TRUE(acq.Replay(WriteBin(nibbles)));
    } else {
      // What the replay does for every sample.
      for (std::uint8_t s : nibbles) {
        for (int k = 0; k < 4; ++k) acq.SliceSamples(k, (s >> k) & 1);
        if (++acq.SampleCount % 100 != 0) continue;
        if (acq.SampleCount % 100000 == 0) host.ScrollGauges();
        host.SupervisionTick();
      }
      acq.SyncRecords();
    }
    std::vector<std::string> events = host.events;
    AppendRecordStates(descs, events);
    events.push_back("scrolls " + std::to_string(host.scrolls));
    TearDown();
    return events;
  };
  for (const int every : {1, 7, 256}) {
    SCOPED_TRACE(every);
    const std::vector<std::string> want = run(every, false);
    const std::vector<std::string> got = run(every, true);
    ASSERT_GT(std::count_if(want.begin(), want.end(),
                            [](const std::string& e) { return e.rfind("row ", 0) == 0; }),
              20);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "event " << i;
  }
}

// The live drain by blocks passes over quiet stretches too: its yields, gauge scrolls, ticks,
// rows and TriggerHigh as seen from the host must be those of slicing every byte in turn,
// wherever the blocks end, across drains, with a stop at a yield, and in trigger mode and with
// the filter.
TEST_F(SlicerTest, ALiveDrainByBlocksYieldsAndWritesRowsAtTheSamplesOfAByteByByteDrain) {
  const std::array<std::vector<TRXREC>, 4> descs = MixedDescriptions();
  std::mt19937 rng(77);
  std::array<std::vector<int>, 4> levels = MixedTraffic(rng, descs, 500);
  // RxPin2 (channel 0, no descriptions) changes now and then, within bytes too.
  for (std::size_t i = 0; i < levels[1].size();) {
    const std::size_t n = 1 + rng() % 3000;
    levels[0].insert(levels[0].end(), n, static_cast<int>(rng() % 2));
    i += n;
  }
  std::vector<std::uint8_t> nibbles = Nibbles(levels);
  nibbles.resize(nibbles.size() / 2 * 2);
  ASSERT_GT(nibbles.size(), 200000u);  // two gauge scrolls
  std::vector<std::uint8_t> bytes(nibbles.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(nibbles[2 * i] | nibbles[2 * i + 1] << 4);
  constexpr std::size_t kDrain = 30000;  // bytes a drain finds waiting

  enum class Mode { kPlain, kTrigger, kFilter };
  struct Case {
    Mode mode;
    int every;          // sample yields reaching the host
    std::size_t block;  // bytes a read hands over; 0: by bytes
    int stopAtYield;    // the host yield that reports the run stopped; 0 none
  };
  // The events of one run, then the records' state; block ~0: the reference, byte by byte.
  const auto run = [&](const Case& c, bool reference) {
    SetUp();
    host = FakeHost{};
    host.samples = &acq.SampleCount;
    const auto at = [this] {
      return " @" + std::to_string(acq.SampleCount) + (acq.TriggerHigh ? " high" : " low");
    };
    host.onYield = [this, at, c] {
      host.events.push_back("yield" + at());
      return host.yields != c.stopAtYield;
    };
    host.onScroll = [this, at] { host.events.push_back("scroll" + at()); };
    host.onRow = [this, at] { host.events.push_back("row" + at()); };
    host.supervising = true;
    host.onTick = [this, at] { host.events.push_back("tick" + at()); };
    host.SetSampleYieldEvery(c.every);
    Attach(descs);
    acq.TriggerMode = c.mode == Mode::kTrigger;
    acq.TriggerMask = 0x0A;
    acq.AcquisitionFilter = c.mode == Mode::kFilter;
    bool stopped = false;
    for (std::size_t from = 0; from < bytes.size() && !stopped; from += kDrain) {
      const std::size_t to = std::min(bytes.size(), from + kDrain);
      if (reference) {
        // What the drain did for every byte.
        stopped = [&] {
          for (std::size_t i = from; i < to; ++i) {
            const unsigned b = bytes[i];
            acq.TriggerHigh = (b & 1u) != 0;
            const bool hold = acq.TriggerMode && (b & 1u) == 0;
            for (const unsigned nibble : {b & 0x0Fu, b >> 4}) {
              for (int k = acq.TriggerMode ? 1 : 0; k < 4; ++k)
                if (!acq.SliceSamples(k, ((hold ? nibble & acq.TriggerMask : nibble) >> k) & 1u))
                  return true;
              ++acq.SampleCount;
            }
            if (acq.SampleCount % 100000 == 0) host.ScrollGauges();
            if (acq.SampleCount % 100 == 0) host.SupervisionTick();
            if ((i - from + 1) % 1024 == 0 && !host.Yield()) return true;
          }
          acq.SyncRecords();
          return false;
        }();
      } else if (c.block == 0) {
        std::size_t i = from;
        stopped = !acq.DrainLive([&]() -> int { return i < to ? bytes[i++] : -1; });
      } else {
        std::size_t i = from;
        stopped = !acq.DrainLive([&](std::uint8_t* out, std::size_t max) -> std::size_t {
          const std::size_t n = std::min({max, c.block, to - i});
          std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i), n, out);
          i += n;
          return n;
        });
      }
    }
    std::vector<std::string> events = host.events;
    AppendRecordStates(descs, events);
    events.push_back("end" + at() + (stopped ? " stopped" : ""));
    TearDown();
    return events;
  };
  const Case cases[] = {
      {Mode::kPlain, 7, 0, 0},       {Mode::kPlain, 7, 7, 0},       {Mode::kPlain, 64, 1000, 0},
      {Mode::kPlain, 256, 4096, 0},  {Mode::kPlain, 256, 1000, 20}, {Mode::kPlain, 100000, 333, 0},
      {Mode::kTrigger, 64, 1000, 0}, {Mode::kFilter, 64, 1000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.mode) << " every " << c.every << " block "
                                    << c.block << " stop " << c.stopAtYield);
    const std::vector<std::string> want = run(c, true);
    const std::vector<std::string> got = run(c, false);
    ASSERT_GT(std::count_if(want.begin(), want.end(),
                            [](const std::string& e) { return e.rfind("row ", 0) == 0; }),
              c.stopAtYield == 0 ? 20 : 1);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << "event " << i;
  }
}

}  // namespace
