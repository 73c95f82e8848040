// The acquisition drain and the slicer: the Rx board's byte stream (live or replayed) split into
// samples, run lengths turned into chips, preambles hunted and frames captured, decoded and
// chosen. Everything outside (decoding, rows, the message loop, LSE, supervision) is reached
// through SlicerHost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "frames/core/rf_analysis.h"

inline constexpr int kChannelCount = 4;
inline constexpr int kDescriptionsPerChannel = 16;
inline constexpr int kLseHistorySize = 2048;

struct TChannelAttachment {
  int DescriptionCount = 0;
  std::array<int, kDescriptionsPerChannel> Descriptions{};  // slots of RunDescriptionTable
  int Activity = 0;                                         // lamp counter
  int Fsk = 0;
};

struct TCandidate {
  int ExpectedBits = 0;
  int CapturedBits = 0;
  std::string RowText;
  std::string DisplayText;
  TRXREC* Rec = nullptr;
};

// One column of the run configuration, copied by its window.
struct AttributionColumn {
  bool Checked = false;
  std::string Receiver;    // the receiver combo's text
  std::string Modulation;  // the modulation button's caption, "ASK" or "FSK"
  std::vector<std::string> Frames;
};

struct LseHistoryEntry {
  double CAngle = 0;
  double CSpeed = 0;
  double ASpeed = 0;
  bool Rotation = false;
};

class SlicerHost {
 public:
  virtual ~SlicerHost() = default;
  virtual void DecodeSymbols(TRXREC& rec) = 0;
  virtual bool DecodeFrame(TRXREC& rec, int channel) = 0;
  // Right before the row of a chosen candidate (or the Error row) is written: the place to
  // commit what only a written row may change.
  virtual void RowChosen(TRXREC& /*rec*/) {}
  virtual void WriteResultRow(int channel, TRXREC& rec, bool accepted) = 0;
  virtual void Log(const std::string& line) = 0;
  // Lets the message loop run once. False when the run was stopped or restarted meanwhile: the
  // drain or replay then returns at once without touching anything more.
  virtual bool Yield() = 0;
  virtual void ScrollGauges() = 0;

  // The slicer yields after every sample of a channel holding descriptions, 300,000 times a
  // second of stream: only every n-th of those reaches Yield (1, the default: every one). The
  // yield after 1024 bytes of a live drain always does.
  void SetSampleYieldEvery(int n) { sampleYieldEvery_ = n < 1 ? 1 : n; }
  int SampleYieldEvery() const { return sampleYieldEvery_; }

  virtual bool LsePresent() const { return false; }  // read by Acquisition::Reset
  virtual void LseSample(int /*level*/) {}
  virtual void WriteLseRow() {}
  virtual bool Supervising() const { return false; }
  virtual void SupervisionTick() {}
  // The live stream lost samples right after sample fromSample (the receive ring overflowed):
  // told once, before the run's clock goes on over them.
  virtual void SamplesLost(std::int64_t /*fromSample*/, std::int64_t /*samples*/) {}
  virtual int LseHistoryPosition() const { return 0; }
  virtual int LseOffset() const { return 0; }  // the run configuration's, in samples
  virtual LseHistoryEntry LseHistoryAt(int /*index*/) const { return {}; }

 private:
  int sampleYieldEvery_ = 1;
};

class Acquisition {
 public:
  // Descriptions are attached from the compiled ones, which stay the owner's.
  Acquisition(SlicerHost& host, const RFDescriptions& descriptions);
  ~Acquisition();
  Acquisition(const Acquisition&) = delete;
  Acquisition& operator=(const Acquisition&) = delete;

  // Run start, after the attribution: counters, filter and every attached description's decoder
  // state back to their start; reads the host's LsePresent.
  void Reset();

  // Attaches the descriptions of the checked columns to the channels whose receiver they name,
  // logging each step; false (logged, nothing attached) when the run must not start.
  bool AttributeDescriptions(const std::array<std::string, kChannelCount>& receiverNames,
                             const std::vector<AttributionColumn>& columns);
  void CopyDescription(int slot, int index);
  bool HoldsDescriptions(int channel) const;

  // Takes bytes until the source returns -1. False when a yield reported the run stopped.
  using ByteSource = std::function<int()>;
  bool DrainLive(const ByteSource& readByte);
  // The same by blocks: read(out, max) copies up to max bytes into out and gives how many, 0
  // when none are left. Never asks for bytes past the next yield after 1024 bytes.
  using BlockSource = std::function<std::size_t(std::uint8_t* out, std::size_t max)>;
  bool DrainLive(const BlockSource& read);
  // The same from a stream that may have lost bytes: read also sets lost to how many came
  // right before the bytes it gives (0 when none). Lost bytes still count on the run's clock
  // (two samples each) and the supervision's ticks; every channel's slicer starts afresh after
  // them, so that no frame is made of bytes from both sides of the gap; the host is told
  // (SamplesLost).
  using LossySource =
      std::function<std::size_t(std::uint8_t* out, std::size_t max, std::uint64_t& lost)>;
  bool DrainLive(const LossySource& read);
  // Slices a saved .bin acquisition; false (logged) when it cannot be opened.
  bool Replay(const std::string& path);
  // One sample of one channel; false when the yield after it reported the run stopped.
  bool SliceSamples(int channel, int level);

  // The run length, level and hunting window of every attached record are kept outside the
  // records between edges; this writes them in (done at the end of every drain and replay).
  void SyncRecords();

  std::int64_t SampleCount = 0;
  bool TriggerHigh = false;
  bool TriggerLevel = false;
  bool TriggerMode = false;
  std::uint8_t TriggerMask = 0x0E;
  bool AcquisitionFilter = false;
  std::array<int, kChannelCount> FilterHistory{};
  int DrainBlocks = 0;
  int DrainBlocksMax = 0;
  std::array<TChannelAttachment, kChannelCount> ChannelAttachments{};
  int CandidateCount = 0;
  std::array<TCandidate, kDescriptionsPerChannel> Candidates{};
  int CurrentCandidate = 0;
  bool AlwaysHexa = false;
  std::array<std::string, kChannelCount> ReceiverNames;
  // The run's copies of the attached descriptions, with their decoder state; some values stay
  // in a slot from one run to the next (CopyDescription).
  DescriptionTable RunDescriptionTable = DescriptionTable(kMaxDescriptions);
  int RunDescriptionCount = 0;

 private:
  const RFDescriptions& descriptions_;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
