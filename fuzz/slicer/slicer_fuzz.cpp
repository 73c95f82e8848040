// The slicer and the decoder on raw samples: descriptions compiled from the input's RF items, the
// rest of the input replayed as a .bin file by the fast replay, drained as live bytes, and fed
// sample by sample to the plain slicer of the tests. All three must decode the same frames into
// the same rows in the same order, tick the supervision at the same samples and leave every
// record in the same state.
//
// Input: a header of lines up to the first empty line, then the .bin bytes (pairs; the low nibble
// of the second byte is one sample, bit k the level of channel k).
//   line 1, first byte: bit 0 AlwaysHexa, bit 1 the filter, bit 2 content filter, bit 3 the ID
//     filter (only the IDs of line 1 after its first byte), bits 4..6 the yield step minus one.
//   each further line: a channel digit 0..3, then one RF item.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/calculator.h"
#include "common/fuzz_support.h"
#include "common/lines.h"
#include "common/plain_slicer.h"
#include "frames/core/item_string.h"
#include "run/core/alert_state.h"
#include "run/core/decoder.h"
#include "run/core/slicer.h"

namespace {

struct Options {
  bool alwaysHexa = false;
  bool filter = false;
  int yieldEvery = 1;
  DecodeSettings settings;
};

// A run's side of the slicer: a real decoder of its own, and every decode, choice and row logged.
class RecordingHost : public SlicerHost {
 public:
  RecordingHost(const Options& o, const TABLE_FIELD& tables) : decoder_(tables, variables_) {
    decoder_.Settings = o.settings;
    decoder_.AlertState = &alert_;
    alert_.Active = true;
    alert_.Field1 = "P";
    decoder_.TimePrefix = [this](const TRXREC* rec) {
      return "_RTime=\"" + std::to_string(*samples_) + "\" _PTime=\"" +
             std::to_string(rec ? rec->PreambleSample : -1) + "\" ";
    };
    decoder_.PerformanceCounter = [this] { return *samples_ * 10'000; };
    SetSampleYieldEvery(o.yieldEvery);
  }

  std::vector<std::string> events;
  const std::int64_t* samples_ = nullptr;  // the sample counter of the slicer it serves

  void DecodeSymbols(TRXREC& r) override {
    decoder_.DecodeSymbols(r);
    events.push_back("decode " + r.DescriptionName + " @" + std::to_string(*samples_) + " " +
                     r.Symbols + " " + r.Bits + " " + r.FrameHex);
  }
  bool DecodeFrame(TRXREC& r, int channel) override {
    const bool ok = decoder_.DecodeFrame(r, channel);
    events.push_back((ok ? "accept " : "refuse ") + r.RowText + " | " + r.DisplayText);
    return ok;
  }
  void RowChosen(TRXREC& r) override {
    decoder_.CommitRow(r);
    events.push_back("chosen " + r.DescriptionName + " " + alert_.LastId);
  }
  void WriteResultRow(int channel, TRXREC& r, bool accepted) override {
    events.push_back("row " + std::to_string(channel) + (accepted ? " " : " refused ") + r.RowText);
  }
  void Log(const std::string& line) override { log_.push_back(line); }
  bool Yield() override { return true; }
  void ScrollGauges() override {}
  // The supervision's ticks, every 100 samples live as replayed.
  bool Supervising() const override { return true; }
  void SupervisionTick() override { events.push_back("tick @" + std::to_string(*samples_)); }

 private:
  Variables variables_;
  FrameDecoder decoder_;
  TAlertState alert_;
  std::vector<std::string> log_;
};

void CheckSameEvents(const std::vector<std::string>& got, const std::vector<std::string>& want,
                     const char* what) {
  const std::size_t n = std::min(got.size(), want.size());
  for (std::size_t i = 0; i < n; ++i)
    FUZZ_CHECK(got[i] == want[i], std::string(what) + ", event " + std::to_string(i) + ":\n  " +
                                      got[i] + "\nplain:\n  " + want[i]);
  FUZZ_CHECK(got.size() == want.size(), std::string(what) + ": " + std::to_string(got.size()) +
                                            " events, plain " + std::to_string(want.size()));
}

void CheckSameRecords(const Acquisition& acq, const std::array<std::vector<TRXREC>, 4>& plain,
                      const char* what) {
  for (int k = 0; k < kChannelCount; ++k) {
    for (std::size_t i = 0; i < plain[k].size(); ++i) {
      const TRXREC& want = plain[k][i];
      const TRXREC& got = acq.RunDescriptionTable[static_cast<std::size_t>(
          acq.ChannelAttachments[k].Descriptions[i])];
      const std::string where = std::string(what) + ", record " + want.DescriptionName;
      FUZZ_CHECK(got.CaptureState == want.CaptureState, where);
      FUZZ_CHECK(got.LastLevel == want.LastLevel, where);
      FUZZ_CHECK(got.RunLength == want.RunLength, where);
      FUZZ_CHECK(got.Symbols == want.Symbols, where);
      FUZZ_CHECK(got.SymbolCount == want.SymbolCount, where);
      FUZZ_CHECK(got.PreambleSample == want.PreambleSample, where);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::WriteScratchFile("t1.txt", "zero\r\none\r\ntwo\r\n");
  if (::chdir(fuzz::ScratchFolder().c_str()) != 0) fuzz::Fail(__FILE__, __LINE__, "chdir");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::Text(data, size);
  const std::size_t split = input.find("\n\n");
  if (split == std::string_view::npos || split == 0) return 0;
  std::string head(input.substr(0, split));
  const std::string_view bin = input.substr(split + 2);
  // Table files only from the scratch folder.
  std::replace(head.begin(), head.end(), '/', '_');
  std::replace(head.begin(), head.end(), '\\', '_');
  const std::vector<std::string> lines =
      fuzz::Lines(head, 1 + kChannelCount * kDescriptionsPerChannel);

  if (lines.empty() || lines[0].empty()) return 0;  // no options line
  Options o;
  const unsigned flags = static_cast<unsigned char>(lines[0][0]);
  o.alwaysHexa = flags & 1u;
  o.filter = flags & 2u;
  o.settings.RejectBadContent = flags & 4u;
  o.settings.IdFilter = (flags & 8u) ? 1 : 0;
  SplitText(lines[0].substr(1), ' ', o.settings.IdFilterList);
  o.yieldEvery = 1 + static_cast<int>((flags >> 4) & 7u);
  o.settings.ReceiverNames = {"RX0", "RX1", "RX2", "RX3"};

  std::vector<std::string> items;
  std::vector<AttributionColumn> columns;
  for (int k = 0; k < kChannelCount; ++k)
    columns.push_back({false, "RX" + std::to_string(k), "ASK", {}});
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].empty() || lines[i][0] < '0' || lines[i][0] > '3') return 0;
    items.push_back(lines[i].substr(1));
    AttributionColumn& c = columns[static_cast<std::size_t>(lines[i][0] - '0')];
    c.Checked = true;
    c.Frames.push_back(GetItemField(items.back(), "Name"));
  }
  RFAnalysis analysis = AnalyseRFDescriptions(items, PwmChips{});
  if (!analysis.ok) return 0;
  RFDescriptions compiled;
  compiled.RFDescriptionTable = std::move(analysis.table);
  compiled.RFDescriptionCount = analysis.count;

  const std::string path = fuzz::WriteScratchFile("acq.bin", bin);
  const std::size_t samples = bin.size() / 2;
  const auto sample = [&](std::size_t i) { return static_cast<unsigned>(bin[2 * i + 1]) & 15u; };

  // Runs the drain, the replay or the plain slicer from the run start's records.
  const auto attach = [&](Acquisition& acq) {
    const bool ok = acq.AttributeDescriptions(o.settings.ReceiverNames, columns);
    acq.Reset();
    acq.AlwaysHexa = o.alwaysHexa;
    acq.AcquisitionFilter = o.filter;
    return ok;
  };

  RecordingHost replayHost(o, analysis.tables);
  Acquisition replay(replayHost, compiled);
  replayHost.samples_ = &replay.SampleCount;
  if (!attach(replay)) return 0;
  std::array<std::vector<TRXREC>, 4> plainRecs;
  for (int k = 0; k < kChannelCount; ++k)
    for (int i = 0; i < replay.ChannelAttachments[k].DescriptionCount; ++i)
      plainRecs[k].push_back(replay.RunDescriptionTable[static_cast<std::size_t>(
          replay.ChannelAttachments[k].Descriptions[i])]);
  FUZZ_CHECK(replay.Replay(path), "the replay file did not open");
  FUZZ_CHECK(replay.SampleCount == static_cast<std::int64_t>(samples), "replayed samples");

  RecordingHost plainHost(o, analysis.tables);
  PlainSlicer plain(plainHost, plainRecs);
  plainHost.samples_ = &plain.SampleCount;
  plain.AlwaysHexa = o.alwaysHexa;
  plain.Filter = o.filter;
  for (std::size_t i = 0; i < samples; ++i) {
    for (int k = 0; k < kChannelCount; ++k) plain.Slice(k, (sample(i) >> k) & 1u);
    if (++plain.SampleCount % 100 == 0) plainHost.SupervisionTick();
  }
  CheckSameEvents(replayHost.events, plainHost.events, "replay");
  CheckSameRecords(replay, plainRecs, "replay");

  // The live drain (with slots of its own, fresh as the replay's were): two samples a byte, the
  // low nibble first; an odd last sample fed alone.
  RecordingHost drainHost(o, analysis.tables);
  Acquisition drain(drainHost, compiled);
  drainHost.samples_ = &drain.SampleCount;
  FUZZ_CHECK(attach(drain), "the second attribution failed");
  std::size_t next = 0;
  FUZZ_CHECK(drain.DrainLive([&]() -> int {
    if (next + 2 > samples) return -1;
    const unsigned b = sample(next) | sample(next + 1) << 4;
    next += 2;
    return static_cast<int>(b);
  }),
             "the drain stopped");
  if (next < samples) {
    for (int k = 0; k < kChannelCount; ++k) drain.SliceSamples(k, (sample(next) >> k) & 1u);
    ++drain.SampleCount;
    drain.SyncRecords();
  }
  CheckSameEvents(drainHost.events, plainHost.events, "drain");
  CheckSameRecords(drain, plainRecs, "drain");
  return 0;
}
