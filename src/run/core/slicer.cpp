#include "run/core/slicer.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "toolkit/core/byte_string.h"
#include "toolkit/core/file_io.h"

namespace {

constexpr int kMaxSymbols = 1024;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();
constexpr std::uint8_t kMajority[8] = {0, 0, 0, 1, 0, 1, 1, 1};
constexpr const char* kNoDescription = "Error=\"(No corresponding description)\" ";

// Symbol characters as automaton inputs; anything else never appears in a window.
int SymbolClass(char c) {
  switch (c) {
    case '0':
      return 0;
    case '1':
      return 1;
    case '<':
      return 2;
    case '>':
      return 3;
    default:
      return -1;
  }
}

// A run's symbols by its code: 0 '<', 1..6 chips, 7 six chips and '>'.
constexpr int kRunChips[8] = {0, 1, 2, 3, 4, 5, 6, 6};
constexpr char kRunMark[8] = {'<', 0, 0, 0, 0, 0, 0, '>'};
constexpr int kRunSymbolCount[8] = {1, 1, 2, 3, 4, 5, 6, 7};
constexpr std::uint32_t kRunHits = 0x80000000u;
// The symbols of a run by its level and code, padded to eight.
constexpr char kRunText[2][8][8] = {
    {"<", "0", "00", "000", "0000", "00000", "000000", {'0', '0', '0', '0', '0', '0', '>', 0}},
    {"<", "1", "11", "111", "1111", "11111", "111111", {'1', '1', '1', '1', '1', '1', '>', 0}}};

// Matching automaton of a chip pattern: state = longest prefix of the pattern that ends the
// symbols seen, so a sliding-window compare costs one lookup per symbol. A run of one level
// gives up to six equal symbols, so the automaton also keeps, per state and level, the state
// after k of them and the first k that completes the pattern.
struct Automaton {
  int size = 0;                     // pattern length; 0: the pattern can never match
  std::vector<std::int32_t> next;   // [state * 4 + symbol class]
  std::vector<std::int32_t> after;  // [(state * 2 + level) * 7 + k], k = 0..6
  std::vector<std::int8_t> hit;     // [state * 2 + level]: first k completing it, 0 none
  // [(state * 2 + level) * 8 + run code]: the state after the whole run, or kRunHits when the
  // pattern completes within it.
  std::vector<std::uint32_t> run;

  explicit Automaton(const std::string& pattern = {}) {
    const int n = static_cast<int>(pattern.size());
    std::vector<int> cls(pattern.size());
    for (int j = 0; j < n; ++j)
      if ((cls[j] = SymbolClass(pattern[j])) < 0) return;
    if (n == 0) return;
    size = n;
    next.assign(static_cast<std::size_t>(n + 1) * 4, 0);
    next[cls[0]] = 1;
    int restart = 0;
    for (int j = 1; j <= n; ++j) {
      for (int c = 0; c < 4; ++c) next[j * 4 + c] = next[restart * 4 + c];
      if (j == n) break;
      next[j * 4 + cls[j]] = j + 1;
      restart = next[restart * 4 + cls[j]];
    }
    after.assign(static_cast<std::size_t>(n + 1) * 14, 0);
    hit.assign(static_cast<std::size_t>(n + 1) * 2, 0);
    for (int st = 0; st <= n; ++st) {
      for (int level = 0; level < 2; ++level) {
        int x = st;
        after[(st * 2 + level) * 7] = x;
        for (int k = 1; k <= 6; ++k) {
          x = next[x * 4 + level];
          after[(st * 2 + level) * 7 + k] = x;
          if (x == n && hit[st * 2 + level] == 0) hit[st * 2 + level] = static_cast<std::int8_t>(k);
        }
      }
    }
    run.assign(static_cast<std::size_t>(n + 1) * 16, 0);
    for (int st = 0; st <= n; ++st) {
      for (int level = 0; level < 2; ++level) {
        for (int code = 0; code < 8; ++code) {
          int x = st;
          bool matched = false;
          for (int k = 0; k < kRunChips[code] && !matched; ++k) matched = (x = Next(x, level)) == n;
          if (!matched && kRunMark[code] != 0)
            matched = (x = Next(x, SymbolClass(kRunMark[code]))) == n;
          run[static_cast<std::size_t>((st * 2 + level) * 8 + code)] =
              matched ? kRunHits : static_cast<std::uint32_t>(x);
        }
      }
    }
  }
  int Next(int state, int cls) const { return next[static_cast<std::size_t>(state * 4 + cls)]; }
};

// What a slot without a second automaton looks up: state 0, never a match.
constexpr std::uint32_t kNoRun[16] = {};

std::string Inverted(const std::string& chips) {
  std::string out = chips;
  for (char& c : out) {
    if (c == '0')
      c = '1';
    else if (c == '1')
      c = '0';
    else
      return {};
  }
  return out;
}

// Sets bit j of changes (cleared first) when pair j of the n from p changes, in its sample byte
// (the second), a level on the bits of sliced from the pair before it (p[-2], p[-1] for the
// first). Reads whole groups of 16 pairs: up to 30 bytes past the n pairs must be readable, and
// changes must hold (n + 63) / 64 words (the bits past n are not to be looked at).
void MarkChanges(const unsigned char* p, std::size_t n, unsigned sliced, std::uint64_t* changes) {
  static_assert(std::endian::native == std::endian::little);
#if defined(__SSE2__)
  const __m128i mask = _mm_set1_epi16(static_cast<short>(sliced << 8));
  const __m128i zero = _mm_setzero_si128();
  const auto same = [&](const unsigned char* q) {
    const __m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q - 2));
    return _mm_cmpeq_epi16(_mm_and_si128(_mm_xor_si128(now, before), mask), zero);
  };
  for (std::size_t j = 0; j < n; j += 16) {
    const unsigned equal = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_packs_epi16(same(p + 2 * j), same(p + 2 * j + 16))));
    const std::uint16_t bits = static_cast<std::uint16_t>(~equal);
    std::memcpy(reinterpret_cast<unsigned char*>(changes) + j / 8, &bits, sizeof bits);
  }
#else
  std::memset(changes, 0, (n + 63) / 64 * sizeof *changes);
  for (std::size_t j = 0; j < n; ++j)
    if (((p[2 * j + 1] ^ p[2 * j - 1]) & sliced) != 0)
      changes[j / 64] |= std::uint64_t{1} << (j % 64);
#endif
}

// The first pair from from on marked in changes, or limit if none before it.
std::size_t NextChange(const std::uint64_t* changes, std::size_t from, std::size_t limit) {
  std::size_t w = from / 64;
  std::uint64_t bits = changes[w] & (~std::uint64_t{0} << (from % 64));
  while (bits == 0) {
    if (++w * 64 >= limit) return limit;
    bits = changes[w];
  }
  return std::min(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)), limit);
}

// A run of length samples: 0 for '<', 1..6 chips, 7 for six chips and '>'.
std::uint8_t RunSymbols(const std::array<int, 7>& t, std::int64_t length) {
  if (length < t[0]) return 0;
  for (int k = 1; k <= 6; ++k)
    if (length < t[k]) return static_cast<std::uint8_t>(k);
  return 7;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

struct Acquisition::Impl {
  // The run codes of one set of thresholds: slots of one baud rate and coding share them.
  struct Thresholds {
    std::array<int, 7> threshold{};
    int longest = 0;  // a run at least this long is six chips and '>'
    // The codes of runs by their length, for at least the lengths of noise.
    std::vector<std::uint8_t> codes;
    std::uint8_t Code(std::int64_t length) const {
      return length >= longest ? 7 : RunSymbols(threshold, length);
    }
  };

  struct Channel;
  // One attached description: its record and what the slicer derives from it. What an edge
  // looks at comes first.
  struct Slot {
    // Hunting a window as long as its pattern (CaptureState 0): a completed pattern is a
    // match, so whole runs go through the automata's run tables.
    bool fast = false;
    bool capture = false;                 // CaptureState 1
    std::uint8_t group = 0;               // its channel's Thresholds
    const std::uint8_t* codes = nullptr;  // its Thresholds' codes
    std::int64_t codeCount = 0;
    int state = 0;
    int stateInv = 0;
    // The record's SymbolCount (written in by Materialise).
    int count = 0;
    int window = 0;  // PreambleChipCount
    const std::uint32_t* runFwd = kNoRun;
    const std::uint32_t* runInv = kNoRun;
    TRXREC* rec = nullptr;
    std::array<int, 7> threshold{};
    int patternSize = 0;  // length of PreambleChips
    bool pwm = false;
    bool whole = false;        // the window is as long as the pattern
    int* capturing = nullptr;  // its channel's count
    Automaton fwd;
    Automaton inv;  // Biphase-S received with the other polarity
    const Channel* channel = nullptr;
    // A capture's symbols, written into the record by Materialise. A frame ends once it holds
    // kMaxSymbols; the run that gets it there adds at most seven, and CaptureRun writes eight.
    std::array<char, kMaxSymbols + 16> captured{};
  };

  // All descriptions of a channel see the same runs, so the run is counted once per channel.
  struct Channel {
    std::vector<Slot> slots;
    // The latest runs, newest last: a hunting window is written into its record only when
    // needed, from the last of them. As many as the longest window has symbols.
    struct Run {
      std::int64_t length;
      int level;
    };
    std::vector<Run> runs;
    std::uint64_t runMask = 0;
    std::uint64_t runCount = 0;
    std::vector<Thresholds> groups;
    int capturing = 0;  // slots in CaptureState 1
    int last = -1;      // level of the current run, -1 before the first sample
    std::int64_t runLength = 0;
    std::int64_t nextIdle = kNever;  // run length at which a capture goes idle
  };

  Impl(Acquisition& o, SlicerHost& h) : owner(o), host(h) {}

  Acquisition& owner;
  SlicerHost& host;
  std::array<Channel, kChannelCount> channels;
  std::array<Channel*, kChannelCount> attached{};  // the channels with descriptions, in order
  int attachedCount = 0;
  bool lsePresent = false;
  std::uint64_t generation = 0;  // changes at every run start: a nested restart stops us

  void Build();
  static void StartRecord(TRXREC& rec);
  void ResetHunt(Slot& s);

  bool Slice(int channel, int level);
  bool SliceChanges(unsigned nibble, unsigned changed, std::int64_t skipped, std::int64_t& quiet);
  bool Edge(Channel& ch, int channel, int level);
  bool EdgeRest(Channel& ch, int channel, Slot* s, int runLevel, std::int64_t length, bool fed,
                bool endOfFrame);
  static int RunCode(const Channel& ch, const Slot& s, std::int64_t length) {
    return length < s.codeCount ? s.codes[length] : ch.groups[s.group].Code(length);
  }
  bool Idle(Channel& ch, int channel);
  void Feed(Slot& s, char c, bool& endOfFrame);
  void FeedRun(Slot& s, char c, int chips, char mark, bool& endOfFrame);
  void FeedRunSlow(Slot& s, char c, int chips, char mark, bool& endOfFrame);
  bool FeedRunFast(Slot& s, int level, int code);
  static void CaptureRun(Slot& s, int level, int code, bool& endOfFrame);
  static void Capture(Slot& s, char c, int chips, char mark, bool& endOfFrame);
  void Match(Slot& s);
  bool EndFrame(Slot& s, int channel);
  bool Choose(Channel& ch, int channel);
  void PlanIdle(Channel& ch);
  void Materialise(Slot& s);
  void SyncRecords();
  void Lengthen(std::int64_t samples);
  // Every channel's slicer back to its run start, captures dropped.
  void Restart();
  // Bytes lost from the live stream right before the next one: told, counted on the clock with
  // their ticks, the slicers started afresh; false when the run was stopped or restarted
  // meanwhile.
  bool Lose(std::uint64_t bytes);
  bool SampleYield() {
    if (--untilYield > 0) return true;
    untilYield = host.SampleYieldEvery();
    return host.Yield();
  }
  int untilYield = 1;  // sample yields left before one reaches the host
  // Samples whose yields all stay short of the host, holding channels yielding after each.
  // (By constant divisors: this runs after every sliced sample.)
  std::int64_t YieldRoom(int holding) const {
    const std::int64_t left = untilYield - 1;
    switch (holding) {
      case 0:
        return kNever;
      case 1:
        return left;
      case 2:
        return left / 2;
      case 3:
        return left / 3;
      case 4:
        return left / 4;
      default:
        return left / holding;
    }
  }
  std::int64_t Quiet(unsigned nibble) const;
  // Passes over n samples that change nothing: they lengthen the runs later (skipped) and take
  // their yields, holding channels yielding after each.
  void Pass(std::int64_t n, int holding, std::int64_t& quiet, std::int64_t& skipped,
            std::int64_t& room) {
    quiet -= n;
    skipped += n;
    untilYield -= static_cast<int>(n) * holding;
    room -= n;
    owner.CandidateCount = 0;
  }
};

void Acquisition::Impl::Lengthen(std::int64_t samples) {
  for (int k = 0; k < attachedCount; ++k)
    attached[static_cast<std::size_t>(k)]->runLength += samples;
}

void Acquisition::Impl::Restart() {
  owner.FilterHistory.fill(0);
  owner.CandidateCount = 0;
  for (int k = 0; k < attachedCount; ++k) {
    Channel& ch = *attached[static_cast<std::size_t>(k)];
    for (Slot& s : ch.slots) {
      StartRecord(*s.rec);
      ResetHunt(s);
    }
    ch.capturing = 0;
    ch.last = -1;
    ch.runLength = 0;
    ch.runCount = 0;
    ch.nextIdle = kNever;
  }
}

bool Acquisition::Impl::Lose(std::uint64_t bytes) {
  const std::uint64_t run = generation;
  // A capture under way would end in bytes of another time: a torn frame, no row.
  Restart();
  const std::int64_t from = owner.SampleCount;
  const std::int64_t end = from + 2 * static_cast<std::int64_t>(bytes);
  host.SamplesLost(from, end - from);
  if (generation != run) return false;
  // The lost stretch is time that passed: its ticks come at their samples (the multiples of 100
  // after from, rounded down also for a clock below 0).
  std::int64_t next = (from / 100 - (from % 100 < 0 ? 1 : 0) + 1) * 100;
  for (; next <= end; next += 100) {
    owner.SampleCount = next;
    if (!host.Supervising()) continue;
    host.SupervisionTick();
    if (generation != run) return false;
  }
  owner.SampleCount = end;
  return true;
}

// How many samples equal to nibble may follow without the slicer: none while a filter history
// still moves or before a channel's first sample; else until the first capture would go idle.
std::int64_t Acquisition::Impl::Quiet(unsigned nibble) const {
  if (owner.AcquisitionFilter) {
    for (int k = lsePresent ? 1 : 0; k < kChannelCount; ++k)
      if (owner.FilterHistory[k] != (((nibble >> k) & 1u) ? 7 : 0)) return 0;
  }
  std::int64_t quiet = kNever;
  for (int k = 0; k < attachedCount; ++k) {
    const Channel& ch = *attached[static_cast<std::size_t>(k)];
    if (ch.last < 0) return 0;
    quiet = std::min(quiet, ch.nextIdle - ch.runLength - 1);
  }
  return quiet;
}

void Acquisition::Impl::StartRecord(TRXREC& rec) {
  rec.CaptureState = 0;
  rec.LastLevel = -1;
  rec.RunLength = 0;
  rec.Symbols.clear();
  rec.SymbolCount = 0;
}

void Acquisition::Impl::ResetHunt(Slot& s) {
  s.state = 0;
  s.stateInv = 0;
  s.count = 0;
  s.fast = s.whole && s.rec->CaptureState == 0;
  s.capture = s.rec->CaptureState == 1;
}

void Acquisition::Impl::Build() {
  ++generation;
  untilYield = host.SampleYieldEvery();
  attachedCount = 0;
  for (int k = 0; k < kChannelCount; ++k) {
    Channel& ch = channels[k];
    ch = Channel{};
    const TChannelAttachment& a = owner.ChannelAttachments[k];
    const int count = std::clamp(a.DescriptionCount, 0, kDescriptionsPerChannel);
    for (int i = 0; i < count; ++i) {
      const int index = a.Descriptions[i];
      if (index < 0 || index >= static_cast<int>(owner.RunDescriptionTable.size())) continue;
      Slot s;
      s.rec = &owner.RunDescriptionTable[static_cast<std::size_t>(index)];
      const TRXREC& r = *s.rec;
      for (int t = 0; t < 7; ++t) s.threshold[t] = r.Threshold[t];
      std::size_t g = 0;
      while (g < ch.groups.size() && ch.groups[g].threshold != s.threshold) ++g;
      if (g == ch.groups.size()) {
        Thresholds& th = ch.groups.emplace_back();
        th.threshold = s.threshold;
        th.longest = std::max(0, *std::max_element(s.threshold.begin(), s.threshold.end()));
        th.codes.resize(static_cast<std::size_t>(std::clamp(th.longest, 256, 1 << 20)));
        for (std::size_t len = 0; len < th.codes.size(); ++len)
          th.codes[len] = RunSymbols(s.threshold, static_cast<std::int64_t>(len));
      }
      s.group = static_cast<std::uint8_t>(g);
      s.window = r.PreambleChipCount;
      s.count = r.SymbolCount;
      if (r.CaptureState == 1) {  // not after StartRecord; kept within the capture's room
        s.count = static_cast<int>(std::min<std::size_t>(r.Symbols.size(), kMaxSymbols - 1));
        std::memcpy(s.captured.data(), r.Symbols.data(), static_cast<std::size_t>(s.count));
      }
      s.patternSize = static_cast<int>(r.PreambleChips.size());
      s.pwm = r.CodingIndex == 3;
      const bool biphase = r.CodingIndex == 2;
      // The window is compared whole: a pattern of another length than the window can match
      // only as the first symbols hunted, and never for Biphase-S.
      const bool possible = s.window > 0 && r.CodingIndex <= 3 && s.patternSize <= s.window &&
                            (!biphase || s.patternSize == s.window);
      if (possible) {
        s.fwd = Automaton(r.PreambleChips);
        if (biphase) s.inv = Automaton(Inverted(r.PreambleChips));
      }
      s.whole = s.fwd.size > 0 && s.patternSize == s.window;
      s.fast = s.whole && r.CaptureState == 0;
      s.capture = r.CaptureState == 1;
      s.capturing = &ch.capturing;
      if (r.CaptureState == 1) ++ch.capturing;
      ch.slots.push_back(std::move(s));
    }
    if (!ch.slots.empty()) attached[static_cast<std::size_t>(attachedCount++)] = &ch;
    std::uint64_t size = 1;
    for (const Slot& s : ch.slots)
      while (size < static_cast<std::uint64_t>(std::max(s.window, 1))) size <<= 1;
    ch.runs.assign(size, Channel::Run{0, 0});
    ch.runMask = size - 1;
    for (Slot& s : ch.slots) {
      s.channel = &ch;
      s.codes = ch.groups[s.group].codes.data();
      s.codeCount = static_cast<std::int64_t>(ch.groups[s.group].codes.size());
      if (s.fwd.size > 0) s.runFwd = s.fwd.run.data();
      if (s.inv.size > 0) s.runInv = s.inv.run.data();
    }
  }
}

void Acquisition::Impl::PlanIdle(Channel& ch) {
  ch.nextIdle = kNever;
  if (ch.capturing == 0) return;
  for (const Slot& s : ch.slots)
    if (s.capture && s.count > 0)
      ch.nextIdle = std::min(ch.nextIdle, std::max<std::int64_t>(s.threshold[6], ch.runLength + 1));
}

void Acquisition::Impl::Materialise(Slot& s) {
  TRXREC& r = *s.rec;
  r.SymbolCount = s.count;
  if (s.capture) {
    r.Symbols.assign(s.captured.data(), static_cast<std::size_t>(s.count));
    return;
  }
  // The window is the last SymbolCount symbols: no more runs than that are needed, and the
  // channel keeps as many runs as the window has symbols.
  std::size_t left = static_cast<std::size_t>(std::max(r.SymbolCount, 0));
  r.Symbols.assign(left, '0');
  const Channel& ch = *s.channel;
  for (std::uint64_t p = ch.runCount; left > 0 && p > 0;) {
    const Channel::Run run = ch.runs[--p & ch.runMask];
    const int code = RunCode(ch, s, run.length);
    if (kRunMark[code] != 0) r.Symbols[--left] = kRunMark[code];
    for (std::size_t j = std::min<std::size_t>(static_cast<std::size_t>(kRunChips[code]), left);
         j > 0; --j)
      r.Symbols[--left] = run.level ? '1' : '0';
  }
  if (left > 0) r.Symbols.erase(0, left);
}

void Acquisition::Impl::SyncRecords() {
  for (Channel& ch : channels) {
    for (Slot& s : ch.slots) {
      s.rec->LastLevel = ch.last < 0 ? -1 : '0' + ch.last;
      s.rec->RunLength =
          static_cast<int>(std::min<std::int64_t>(ch.runLength, std::numeric_limits<int>::max()));
      Materialise(s);
    }
  }
}

void Acquisition::Impl::Match(Slot& s) {
  TRXREC& r = *s.rec;
  r.CaptureState = 1;
  ++*s.capturing;
  r.Symbols.clear();
  r.SymbolCount = 0;
  r.PreambleSample = owner.SampleCount;
  // The sensor state where the preamble began: its duration in samples back, less the offset.
  const std::int64_t preambleSamples =
      static_cast<std::int64_t>(r.BitTime) * r.PreambleChipCount * 10 / 100;
  std::int64_t index =
      (static_cast<std::int64_t>(host.LseHistoryPosition()) - preambleSamples - host.LseOffset()) %
      kLseHistorySize;
  if (index < 0) index += kLseHistorySize;
  const LseHistoryEntry e = host.LseHistoryAt(static_cast<int>(index));
  r.LseCAngle = e.CAngle;
  r.LseCSpeed = e.CSpeed;
  r.LseASpeed = e.ASpeed;
  r.LseRotation = e.Rotation;
  ResetHunt(s);
}

void Acquisition::Impl::Feed(Slot& s, char c, bool& endOfFrame) {
  if (s.capture) {
    s.captured[static_cast<std::size_t>(s.count++)] = c;
    if (s.count >= kMaxSymbols || c == '<' || c == '>') endOfFrame = true;
    return;
  }
  if (s.window <= 0) return;
  if (s.count < s.window) ++s.count;
  if (s.fwd.size == 0) return;
  const int cls = SymbolClass(c);
  s.state = s.fwd.next[static_cast<std::size_t>(s.state * 4 + cls)];
  bool hit = s.state == s.patternSize && s.count == s.patternSize;
  if (s.inv.size > 0) {
    s.stateInv = s.inv.next[static_cast<std::size_t>(s.stateInv * 4 + cls)];
    hit = hit || (s.stateInv == s.patternSize && s.count == s.patternSize);
  }
  if (hit) Match(s);
}

// The symbols of one run: chips times c, then the mark ('<', '>' or none). A hunting window as
// long as its pattern takes the whole run through the run tables.
void Acquisition::Impl::FeedRun(Slot& s, char c, int chips, char mark, bool& endOfFrame) {
  if (!s.fast) return FeedRunSlow(s, c, chips, mark, endOfFrame);
  if (chips > 0) {
    const std::size_t at = static_cast<std::size_t>(s.state * 2 + (c - '0'));
    int k = s.fwd.hit[at];
    std::size_t atInv = 0;
    if (s.inv.size > 0) {
      atInv = static_cast<std::size_t>(s.stateInv * 2 + (c - '0'));
      const int kInv = s.inv.hit[atInv];
      if (kInv != 0 && (k == 0 || kInv < k)) k = kInv;
    }
    if (k != 0 && k <= chips) {
      Match(s);  // the rest of the run is captured
      return FeedRunSlow(s, c, chips - k, mark, endOfFrame);
    }
    s.count = std::min(s.count + chips, s.window);
    s.state = s.fwd.after[at * 7 + static_cast<std::size_t>(chips)];
    if (s.inv.size > 0) s.stateInv = s.inv.after[atInv * 7 + static_cast<std::size_t>(chips)];
  }
  if (mark) {
    s.count = std::min(s.count + 1, s.window);
    const int cls = SymbolClass(mark);
    s.state = s.fwd.next[static_cast<std::size_t>(s.state * 4 + cls)];
    bool hit = s.state == s.patternSize;
    if (s.inv.size > 0) {
      s.stateInv = s.inv.next[static_cast<std::size_t>(s.stateInv * 4 + cls)];
      hit = hit || s.stateInv == s.patternSize;
    }
    if (hit) Match(s);
  }
}

// A capturing slot's run, as one copy of eight.
inline void Acquisition::Impl::CaptureRun(Slot& s, int level, int code, bool& endOfFrame) {
  std::memcpy(s.captured.data() + s.count, kRunText[level][code], 8);
  s.count += kRunSymbolCount[code];
  if (kRunMark[code] != 0 || s.count >= kMaxSymbols) endOfFrame = true;
}

// A capturing slot's symbols: chips times c, then the mark ('<', '>' or none).
void Acquisition::Impl::Capture(Slot& s, char c, int chips, char mark, bool& endOfFrame) {
  for (int i = 0; i < chips; ++i) s.captured[static_cast<std::size_t>(s.count++)] = c;
  if (mark) {
    s.captured[static_cast<std::size_t>(s.count++)] = mark;
    endOfFrame = true;
  }
  if (s.count >= kMaxSymbols) endOfFrame = true;
}

void Acquisition::Impl::FeedRunSlow(Slot& s, char c, int chips, char mark, bool& endOfFrame) {
  if (s.capture) return Capture(s, c, chips, mark, endOfFrame);
  for (int i = 0; i < chips; ++i) Feed(s, c, endOfFrame);
  if (mark) Feed(s, mark, endOfFrame);
}

bool Acquisition::Impl::EndFrame(Slot& s, int channel) {
  TRXREC& r = *s.rec;
  const std::uint64_t run = generation;
  Materialise(s);
  host.DecodeSymbols(r);
  owner.CurrentCandidate = owner.CandidateCount;
  const bool accepted = host.DecodeFrame(r, channel);
  if (generation != run) return false;
  if (accepted && owner.CandidateCount < kDescriptionsPerChannel) {
    TCandidate& c = owner.Candidates[static_cast<std::size_t>(owner.CandidateCount++)];
    c.ExpectedBits = r.ExpectedBits;
    c.CapturedBits = s.pwm ? r.SymbolCount / 3 : r.SymbolCount / 2;
    c.RowText = r.RowText;
    c.DisplayText = r.DisplayText;
    c.Rec = &r;
  }
  if (r.CaptureState == 1) --*s.capturing;
  r.CaptureState = 0;
  r.Symbols.clear();
  r.SymbolCount = 0;
  ResetHunt(s);
  return true;
}

bool Acquisition::Impl::Choose(Channel& ch, int channel) {
  int chosen = -1;
  int best = std::numeric_limits<int>::max();
  for (int i = 0; i < owner.CandidateCount; ++i) {
    const TCandidate& c = owner.Candidates[static_cast<std::size_t>(i)];
    const int excess = c.CapturedBits - c.ExpectedBits;
    if (excess == 0) {
      chosen = i;
      break;
    }
    if (excess >= 1 && excess <= 10 && excess < best) {
      best = excess;
      chosen = i;
    }
  }
  TRXREC* rec = nullptr;
  bool accepted = true;
  if (chosen >= 0) {
    owner.CurrentCandidate = chosen;
    rec = owner.Candidates[static_cast<std::size_t>(chosen)].Rec;
  } else if (owner.AlwaysHexa) {
    // The last description was decoded in this same sample: its row prefix is the fresh one.
    rec = ch.slots.back().rec;
    const int keep = std::clamp(rec->RowPrefixLength, 0, static_cast<int>(rec->RowText.size()));
    rec->RowText.resize(static_cast<std::size_t>(keep));
    rec->RowText += kNoDescription;
    accepted = false;
  } else {
    return true;
  }
  const std::uint64_t run = generation;
  host.RowChosen(*rec);
  if (generation != run) return false;
  host.WriteResultRow(channel, *rec, accepted);
  return generation == run;
}

// A hunting slot's run without a match: one look-up per automaton.
inline bool Acquisition::Impl::FeedRunFast(Slot& s, int level, int code) {
  const std::uint32_t fwd = s.runFwd[(s.state * 2 + level) * 8 + code];
  const std::uint32_t inv = s.runInv[(s.stateInv * 2 + level) * 8 + code];
  if (((fwd | inv) & kRunHits) != 0) return false;
  s.state = static_cast<int>(fwd);
  s.stateInv = static_cast<int>(inv);
  s.count = std::min(s.count + kRunSymbolCount[code], s.window);
  return true;
}

// The slots of an edge from s on, s already fed when fed.
bool Acquisition::Impl::EdgeRest(Channel& ch, int channel, Slot* s, int runLevel,
                                 std::int64_t length, bool fed, bool endOfFrame) {
  const char runChar = runLevel ? '1' : '0';
  for (Slot* const end = ch.slots.data() + ch.slots.size(); s != end; ++s, fed = false) {
    const int code = RunCode(ch, *s, length);
    if (fed) {
    } else if (s->fast) {
      if (!FeedRunFast(*s, runLevel, code))
        FeedRun(*s, runChar, kRunChips[code], kRunMark[code], endOfFrame);
    } else if (s->capture) {
      CaptureRun(*s, runLevel, code, endOfFrame);
    } else {
      FeedRunSlow(*s, runChar, kRunChips[code], kRunMark[code], endOfFrame);
    }
    if (endOfFrame && !EndFrame(*s, channel)) return false;
  }
  return true;
}

// Hunting slots without a match and captures that go on take the short way; from the first
// other slot on, EdgeRest.
inline bool Acquisition::Impl::Edge(Channel& ch, int channel, int level) {
  const int runLevel = ch.last;
  const std::int64_t length = ch.runLength;
  ch.runs[ch.runCount++ & ch.runMask] = {length, runLevel};
  Slot* s = ch.slots.data();
  for (Slot* const end = s + ch.slots.size(); s != end; ++s) {
    const int code = RunCode(ch, *s, length);
    if (s->fast) {
      if (FeedRunFast(*s, runLevel, code)) continue;
    } else if (s->capture) {
      bool endOfFrame = false;
      CaptureRun(*s, runLevel, code, endOfFrame);
      if (!endOfFrame) continue;
      if (!EdgeRest(ch, channel, s, runLevel, length, true, true)) return false;
      break;
    }
    if (!EdgeRest(ch, channel, s, runLevel, length, false, false)) return false;
    break;
  }
  ch.last = level;
  ch.runLength = 0;
  if (ch.capturing == 0)
    ch.nextIdle = kNever;
  else
    PlanIdle(ch);
  return owner.CandidateCount == 0 || Choose(ch, channel);
}

bool Acquisition::Impl::Idle(Channel& ch, int channel) {
  bool endOfFrame = false;
  for (Slot& s : ch.slots) {
    if (s.capture && s.count > 0 && ch.runLength >= s.threshold[6])
      CaptureRun(s, ch.last, 7, endOfFrame);
    if (endOfFrame && !EndFrame(s, channel)) return false;
  }
  PlanIdle(ch);
  return owner.CandidateCount == 0 || Choose(ch, channel);
}

inline bool Acquisition::Impl::Slice(int channel, int level) {
  if (channel == 0 && lsePresent) {
    host.LseSample(level);
    return true;
  }
  if (owner.AcquisitionFilter) {
    int& h = owner.FilterHistory[static_cast<std::size_t>(channel)];
    h = (h * 2 + level) & 7;
    level = kMajority[h];
  }
  owner.CandidateCount = 0;
  Channel& ch = channels[static_cast<std::size_t>(channel)];
  if (ch.slots.empty()) return true;
  if (level == ch.last || ch.last < 0) {
    ch.last = level;
    if (++ch.runLength >= ch.nextIdle && !Idle(ch, channel)) return false;
  } else if (!Edge(ch, channel, level)) {
    return false;
  }
  return SampleYield();
}

// A sample of the replay without filter and LSE, where the channels of changed change level,
// after skipped samples that only lengthened the runs: no capture goes idle on it and none of
// its yields reaches the host.
bool Acquisition::Impl::SliceChanges(unsigned nibble, unsigned changed, std::int64_t skipped,
                                     std::int64_t& quiet) {
  for (int k = 0; k < attachedCount; ++k)
    attached[static_cast<std::size_t>(k)]->runLength += skipped + 1;
  for (unsigned left = changed; left != 0; left &= left - 1) {
    const int k = std::countr_zero(left);
    Channel& ch = channels[static_cast<std::size_t>(k)];
    --ch.runLength;  // the run ended before this sample
    owner.CandidateCount = 0;
    if (!Edge(ch, k, static_cast<int>((nibble >> k) & 1u))) return false;
  }
  // What the last channel's slice leaves.
  if ((changed & (1u << (kChannelCount - 1))) == 0) owner.CandidateCount = 0;
  untilYield -= attachedCount;
  quiet = kNever;  // as Quiet gives it
  for (int k = 0; k < attachedCount; ++k) {
    const Channel& ch = *attached[static_cast<std::size_t>(k)];
    quiet = std::min(quiet, ch.nextIdle - ch.runLength - 1);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

Acquisition::Acquisition(SlicerHost& host, const RFDescriptions& descriptions)
    : descriptions_(descriptions), impl_(std::make_unique<Impl>(*this, host)) {}

Acquisition::~Acquisition() = default;

void Acquisition::Reset() {
  SampleCount = 0;
  TriggerHigh = false;
  FilterHistory.fill(0);
  DrainBlocks = 0;
  CandidateCount = 0;
  CurrentCandidate = 0;
  for (const TChannelAttachment& a : ChannelAttachments) {
    for (int i = 0; i < std::clamp(a.DescriptionCount, 0, kDescriptionsPerChannel); ++i) {
      const int index = a.Descriptions[i];
      if (index >= 0 && index < static_cast<int>(RunDescriptionTable.size()))
        Impl::StartRecord(RunDescriptionTable[static_cast<std::size_t>(index)]);
    }
  }
  impl_->lsePresent = impl_->host.LsePresent();
  impl_->Build();
}

void Acquisition::CopyDescription(int slot, int index) {
  if (slot < 0 || slot >= static_cast<int>(RunDescriptionTable.size()) || index < 0 ||
      index >= static_cast<int>(descriptions_.RFDescriptionTable.size()))
    return;
  TRXREC& to = RunDescriptionTable[static_cast<std::size_t>(slot)];
  // These stay as the slot holds them.
  const std::int64_t preambleSample = to.PreambleSample;
  const double cAngle = to.LseCAngle, cSpeed = to.LseCSpeed, aSpeed = to.LseASpeed;
  const bool rotation = to.LseRotation;
  std::array<std::string, kMaxFields> fieldText = std::move(to.FieldText);
  to = descriptions_.RFDescriptionTable[static_cast<std::size_t>(index)];
  to.PreambleSample = preambleSample;
  to.LseCAngle = cAngle;
  to.LseCSpeed = cSpeed;
  to.LseASpeed = aSpeed;
  to.LseRotation = rotation;
  to.FieldText = std::move(fieldText);
  // A run always starts hunting, whatever the source record went through.
  Impl::StartRecord(to);
}

bool Acquisition::AttributeDescriptions(const std::array<std::string, kChannelCount>& receiverNames,
                                        const std::vector<AttributionColumn>& columns) {
  SlicerHost& host = impl_->host;
  ReceiverNames = receiverNames;
  RunDescriptionCount = 0;
  for (TChannelAttachment& a : ChannelAttachments) {
    a.DescriptionCount = 0;
    a.Fsk = 0;
  }
  std::array<bool, kChannelCount> used{};
  const auto fail = [&](const std::string& line) {
    host.Log(line);
    RunDescriptionCount = 0;
    for (TChannelAttachment& a : ChannelAttachments) a.DescriptionCount = 0;
    impl_->Build();
    return false;
  };
  for (const AttributionColumn& col : columns) {
    if (!col.Checked) continue;
    host.Log("----- Attribution for '" + col.Receiver + "' (" + col.Modulation + ")-----");
    int k = 0;
    // A name beginning above 'Z' ("not connected") is no receiver.
    while (k < kChannelCount && (used[k] || ReceiverNames[k].empty() ||
                                 static_cast<unsigned char>(ReceiverNames[k][0]) > 'Z' ||
                                 ReceiverNames[k] != col.Receiver))
      ++k;
    if (k == kChannelCount) return fail("ERROR : the corresponding receiver is missing.");
    host.Log(std::string("Receiver found on channel ") + (k == 0 ? "EXT" : toolkit::IntToText(k)));
    TChannelAttachment& a = ChannelAttachments[k];
    a.Fsk = col.Modulation == "FSK" ? 1 : 0;
    for (const std::string& item : col.Frames) {
      const std::string_view name = toolkit::TrimBlanks(item);
      int index = 0;
      const int count = std::min<int>(descriptions_.RFDescriptionCount,
                                      static_cast<int>(descriptions_.RFDescriptionTable.size()));
      while (index < count &&
             toolkit::TrimBlanks(descriptions_.RFDescriptionTable[static_cast<std::size_t>(index)]
                                     .DescriptionName) != name)
        ++index;
      if (index == count) return fail("ERROR : '" + item + " ' description not found !");
      bool held = false;
      for (int i = 0; i < a.DescriptionCount; ++i)
        held =
            held ||
            toolkit::TrimBlanks(
                RunDescriptionTable[static_cast<std::size_t>(a.Descriptions[i])].DescriptionName) ==
                name;
      if (held) continue;
      if (a.DescriptionCount == kDescriptionsPerChannel)
        return fail("ERROR : the maximum of Frame Descriptions is " +
                    toolkit::IntToText(kDescriptionsPerChannel));
      host.Log(item);
      CopyDescription(RunDescriptionCount, index);
      a.Descriptions[static_cast<std::size_t>(a.DescriptionCount++)] = RunDescriptionCount;
      ++RunDescriptionCount;
    }
    used[k] = true;
  }
  impl_->Build();
  return true;
}

bool Acquisition::HoldsDescriptions(int channel) const {
  return channel >= 0 && channel < kChannelCount &&
         ChannelAttachments[static_cast<std::size_t>(channel)].DescriptionCount > 0;
}

bool Acquisition::SliceSamples(int channel, int level) {
  if (channel < 0 || channel >= kChannelCount) return true;
  return impl_->Slice(channel, level != 0 ? 1 : 0);
}

void Acquisition::SyncRecords() {
  impl_->SyncRecords();
}

bool Acquisition::DrainLive(const ByteSource& readByte) {
  // Blocks of one byte: the source is asked for a byte only once the one before is sliced.
  return DrainLive(BlockSource([&readByte](std::uint8_t* out, std::size_t) -> std::size_t {
    const int v = readByte();
    if (v < 0) return 0;
    *out = static_cast<std::uint8_t>(v);
    return 1;
  }));
}

bool Acquisition::DrainLive(const BlockSource& read) {
  return DrainLive(LossySource([&read](std::uint8_t* out, std::size_t max, std::uint64_t& lost) {
    lost = 0;
    return read(out, max);
  }));
}

bool Acquisition::DrainLive(const LossySource& read) {
  Impl& m = *impl_;
  const std::uint64_t run = m.generation;
  std::int64_t bytes = 0;
  // After every byte: the gauges every 100,000 samples, the supervision's tick every 100 (as
  // the replay has them, so that a replay of the run gives its time-outs again), the yield
  // every 1024 bytes.
  const auto byteEnd = [&] {
    if (SampleCount % 100 == 0) {
      if (SampleCount % 100000 == 0) {
        m.host.ScrollGauges();
        if (m.generation != run) return false;
        if (m.lsePresent) {
          m.host.WriteLseRow();
          if (m.generation != run) return false;
        }
      }
      if (m.host.Supervising()) {
        m.host.SupervisionTick();
        if (m.generation != run) return false;
      }
    }
    return ++bytes % 1024 != 0 || m.host.Yield();
  };
  // A byte sample by sample, on every path.
  const auto sliceByte = [&](unsigned b) {
    TriggerHigh = (b & 1u) != 0;
    if (!TriggerMode) {
      for (int k = 0; k < 4; ++k)
        if (!m.Slice(k, (b >> k) & 1u)) return false;
      ++SampleCount;
      for (int k = 0; k < 4; ++k)
        if (!m.Slice(k, (b >> (4 + k)) & 1u)) return false;
      ++SampleCount;
    } else {
      // RxPin2 high lets every receiver through; low holds the selected ones at 0.
      const bool high = (b & 1u) != 0;
      TriggerLevel = high;
      const unsigned first = high ? b : (b & TriggerMask);
      const unsigned second = high ? (b >> 4) : ((b >> 4) & TriggerMask);
      for (int k = 1; k < 4; ++k)
        if (!m.Slice(k, (first >> k) & 1u)) return false;
      ++SampleCount;
      for (int k = 1; k < 4; ++k)
        if (!m.Slice(k, (second >> k) & 1u)) return false;
      ++SampleCount;
      if (high) ChannelAttachments[0].Activity = 100;
    }
    return byteEnd();
  };
  // Without trigger mode, filter and LSE, the samples go through the replay's way: quiet
  // stretches passed over, a changed sample sliced on all channels at once (see Replay). The
  // byte's bit 0 is in TriggerHigh before anything that may reach the host.
  unsigned sliced = 0;
  int holding = 0;
  for (int k = 0; k < kChannelCount; ++k)
    if (!m.channels[k].slots.empty()) {
      sliced |= 1u << k;
      ++holding;
    }
  std::int64_t quiet = 0;
  std::int64_t skipped = 0;
  unsigned last = 0;
  bool started = false;
  constexpr std::size_t kBlock = 1024;
  constexpr std::size_t kFront = 16;
  std::vector<std::uint8_t> raw(kBlock);
  // The samples as the replay's pairs (sample second), the pair before the block's first in
  // front, room for MarkChanges to read past them.
  std::vector<unsigned char> buffer(kFront + 4 * kBlock + 32);
  unsigned char* const data = buffer.data() + kFront;
  std::vector<std::uint64_t> changes(2 * kBlock / 64 + 1);
  for (;;) {
    const std::size_t want = kBlock - static_cast<std::size_t>(bytes % kBlock);
    std::uint64_t lost = 0;
    const std::size_t n = std::min(read(raw.data(), want, lost), want);
    if (lost > 0) {
      m.Lengthen(skipped);
      skipped = 0;
      quiet = 0;  // the next sample goes to the slicer afresh
      started = false;
      if (!m.Lose(lost)) return false;
    }
    if (n == 0) break;
    if (TriggerMode || AcquisitionFilter || m.lsePresent) {
      m.Lengthen(skipped);
      skipped = 0;
      quiet = 0;  // the next fast block starts afresh
      for (std::size_t j = 0; j < n; ++j)
        if (!sliceByte(raw[j])) return false;
      continue;
    }
    for (std::size_t j = 0; j < n; ++j) {
      data[4 * j + 1] = raw[j] & 0x0Fu;
      data[4 * j + 3] = static_cast<unsigned char>(raw[j] >> 4);
    }
    const std::size_t samples = 2 * n;
    MarkChanges(data, samples, sliced, changes.data());
    const std::int64_t before = bytes;
    std::int64_t room = m.YieldRoom(holding);
    const auto pass = [&](std::int64_t k) { m.Pass(k, holding, quiet, skipped, room); };
    for (std::size_t i = 0; i < samples;) {
      // Up to the byte after which the supervision ticks (and every 1000th time the gauges
      // scroll), or the block's end (i is a byte's first sample).
      std::size_t end = samples;
      std::int64_t toTick = SampleCount % 100;
      if (toTick < 0) toTick += 100;
      toTick = 100 - toTick;
      if (toTick % 2 == 0 && toTick < static_cast<std::int64_t>(samples - i))
        end = i + static_cast<std::size_t>(toTick);
      while (i < end) {
        if (started && quiet > 0 && room > 0) {
          const std::size_t limit =
              i + static_cast<std::size_t>(std::min<std::int64_t>(room, end - i));
          const std::size_t next = NextChange(changes.data(), i, limit);
          if (next == limit || static_cast<std::int64_t>(next - i) >= quiet) {
            const std::int64_t passed = std::min(static_cast<std::int64_t>(limit - i), quiet);
            pass(passed);
            i += static_cast<std::size_t>(passed);
            SampleCount += passed;
            continue;
          }
          const std::int64_t passed = static_cast<std::int64_t>(next - i);
          pass(passed);
          i = next;
          SampleCount += passed;
          const unsigned s = data[2 * i + 1];
          TriggerHigh = (raw[i / 2] & 1u) != 0;
          if (!m.SliceChanges(s, (s ^ last) & sliced, skipped, quiet)) return false;
          skipped = 0;
          last = s;
          --room;
          ++i;
          ++SampleCount;
          continue;
        }
        const unsigned s = data[2 * i + 1];
        TriggerHigh = (raw[i / 2] & 1u) != 0;
        if (quiet > 0 && ((s ^ last) & sliced) == 0) {
          --quiet;
          ++skipped;
          CandidateCount = 0;
          for (int y = 0; y < holding; ++y)
            if (!m.SampleYield()) return false;
        } else {
          if (started && quiet > 0 && m.untilYield > holding) {
            if (!m.SliceChanges(s, (s ^ last) & sliced, skipped, quiet)) return false;
          } else {
            m.Lengthen(skipped);
            for (int k = 0; k < 4; ++k)
              if (!m.Slice(k, static_cast<int>((s >> k) & 1u))) return false;
            started = true;
            quiet = m.Quiet(s);
          }
          skipped = 0;
          last = s;
        }
        room = m.YieldRoom(holding);
        ++i;
        ++SampleCount;
      }
      // The byte that ends here.
      m.Lengthen(skipped);
      skipped = 0;
      TriggerHigh = (raw[end / 2 - 1] & 1u) != 0;
      bytes = before + static_cast<std::int64_t>(end / 2) - 1;
      if (!byteEnd()) return false;
    }
    std::memcpy(data - 2, data + 2 * (samples - 1), 2);
  }
  m.Lengthen(skipped);
  DrainBlocks = static_cast<int>(bytes / 1024);
  DrainBlocksMax = std::max(DrainBlocksMax, DrainBlocks);
  m.SyncRecords();
  return true;
}

bool Acquisition::Replay(const std::string& path) {
  Impl& m = *impl_;
  // Only a regular file: the open of a FIFO or a device would wait, on the GUI thread, for a
  // writer that may never come.
  toolkit::FileReadResult opened;
  const int fd = toolkit::OpenRegularFile(path, opened);
  std::unique_ptr<std::FILE, FileCloser> file(fd >= 0 ? ::fdopen(fd, "rb") : nullptr);
  if (!file) {
    if (fd >= 0) ::close(fd);
    m.host.Log("ERROR : cannot open the acquisitions file '" + path + "'");
    return false;
  }
  const std::uint64_t run = m.generation;
  SampleCount = 0;
  // Samples that change no level the slicer looks at and end no capture only lengthen the
  // runs (and count their yields): they are passed over together and added to the runs when
  // a sample needs the slicer again.
  unsigned sliced = 0;  // channels whose levels reach the slicer
  int holding = 0;      // channels that yield after their sample
  for (int k = 0; k < kChannelCount; ++k) {
    if (k == 0 && m.lsePresent) continue;
    if (AcquisitionFilter || !m.channels[k].slots.empty()) sliced |= 1u << k;
    if (!m.channels[k].slots.empty()) ++holding;
  }
  std::int64_t quiet = 0;    // samples that may still pass without the slicer
  std::int64_t skipped = 0;  // samples passed so, not yet added to the runs
  unsigned last = 0;
  std::int64_t toTick = 100;
  const auto yieldRoom = [&] { return m.YieldRoom(holding); };
  std::int64_t room = yieldRoom();
  // Moves on by n samples; false when the tick every 100 samples reported the run stopped.
  const auto advance = [&](std::size_t& i, std::int64_t n) {
    i += static_cast<std::size_t>(n);
    SampleCount += n;
    toTick -= n;
    if (toTick != 0) return true;
    toTick = 100;
    if (SampleCount % 100000 == 0) {
      m.host.ScrollGauges();
      if (m.generation != run) return false;
    }
    if (m.host.Supervising()) {
      m.host.SupervisionTick();
      if (m.generation != run) return false;
    }
    return true;
  };
  const auto pass = [&](std::int64_t n) { m.Pass(n, holding, quiet, skipped, room); };
  // A changed sample goes to all channels at once unless a filter, the LSE, a capture going
  // idle or a yield reaching the host has to see it channel by channel.
  const bool direct = !AcquisitionFilter && !m.lsePresent;
  bool started = false;  // every channel holding descriptions has seen a sample
  // Reads of 256 KB: a read is a costly call on some machines, and a block still fits the cache.
  constexpr std::size_t kBlock = 1 << 18;
  // The pair before the block's first (for MarkChanges) in front of the data, and room for
  // MarkChanges to read past it.
  constexpr std::size_t kFront = 16;
  std::vector<unsigned char> buffer(kFront + kBlock + 32);
  unsigned char* const data = buffer.data() + kFront;
  std::vector<std::uint64_t> changes(kBlock / 2 / 64 + 1);
  std::size_t held = 0;  // an odd byte left from the last read
  for (;;) {
    const std::size_t n = std::fread(data + held, 1, kBlock - held, file.get());
    if (n == 0) break;
    const std::size_t pairs = (held + n) / 2;
    MarkChanges(data, pairs, sliced, changes.data());
    for (std::size_t i = 0; i < pairs;) {
      if (direct && started && quiet > 0 && room > 0) {
        // Quiet samples up to the next change, the tick, the room of the yields or the quiet
        // bound, in one go. (The change is looked for short of the tick and the room only: the
        // quiet bound, the last to be known, is only compared, so the look need not wait.)
        const std::size_t limit =
            std::min(pairs, i + static_cast<std::size_t>(std::min(toTick, room)));
        const std::size_t next = NextChange(changes.data(), i, limit);
        if (next == limit || static_cast<std::int64_t>(next - i) >= quiet) {
          const std::int64_t passed = std::min(static_cast<std::int64_t>(limit - i), quiet);
          pass(passed);
          if (!advance(i, passed)) return true;
          continue;
        }
        const std::int64_t passed = static_cast<std::int64_t>(next - i);
        pass(passed);
        i = next;  // short of the tick
        SampleCount += passed;
        toTick -= passed;
        // The changed sample, with quiet and room left: no capture goes idle on it and none of
        // its yields reaches the host.
        const unsigned s = data[2 * i + 1] & 0x0Fu;
        if (!m.SliceChanges(s, (s ^ last) & sliced, skipped, quiet)) return true;
        skipped = 0;
        last = s;
        --room;  // its yields took one sample's room
        if (!advance(i, 1)) return true;
        continue;
      }
      std::int64_t passed = 1;
      const std::int64_t stretch = m.lsePresent ? 0 : std::min({quiet, toTick, room});
      bool differs = false;  // the sample at i is known to change a sliced level
      if (stretch > 0) {
        const std::size_t limit = std::min(pairs, i + static_cast<std::size_t>(stretch));
        const std::size_t next = NextChange(changes.data(), i, limit);
        passed = static_cast<std::int64_t>(next - i);
        differs = next < limit;
        if (passed > 0) {
          pass(passed);
          if (!advance(i, passed)) return true;
          // The changed sample goes to the slicer at once, without another look.
          if (!differs) continue;
        }
      }
      const unsigned s = data[2 * i + 1] & 0x0Fu;
      if (!differs && quiet > 0 && ((s ^ last) & sliced) == 0) {
        --quiet;
        ++skipped;
        CandidateCount = 0;
        if (m.lsePresent) m.host.LseSample(static_cast<int>(s & 1u));
        for (int y = 0; y < holding; ++y)
          if (!m.SampleYield()) return true;
      } else {
        if (direct && started && quiet > 0 && m.untilYield > holding) {
          if (!m.SliceChanges(s, (s ^ last) & sliced, skipped, quiet)) return true;
        } else {
          m.Lengthen(skipped);
          for (int k = 0; k < 4; ++k)
            if (!m.Slice(k, static_cast<int>((s >> k) & 1u))) return true;
          started = !m.lsePresent;
          quiet = m.Quiet(s);
        }
        skipped = 0;
        last = s;
      }
      room = yieldRoom();
      if (!advance(i, 1)) return true;
    }
    held = (held + n) % 2;
    if (pairs > 0) std::memcpy(data - 2, data + 2 * (pairs - 1), 2);
    if (held) data[0] = data[2 * pairs];
  }
  m.Lengthen(skipped);
  if (std::ferror(file.get()))
    m.host.Log("ERROR : cannot read the acquisitions file '" + path + "'");
  m.SyncRecords();
  return true;
}
