// The LF frame analysis on any items (one a line) and the Tx frame command of every frame: a
// table is replaced only by a wholly valid list, and a command is either refused with a reason or
// a hexadecimal text of the Tx board's form.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "frames/core/lf_analysis.h"

namespace {

// The data chips of a frame with each parameter sent as zeros of its size (one chip without).
std::string SendChipsOf(const TLFEMI& e) {
  std::string out;
  std::size_t pos = 0;
  while (pos < e.Chips.size()) {
    std::size_t end = e.Chips.find(' ', pos);
    if (end == std::string::npos) end = e.Chips.size();
    const std::string piece = e.Chips.substr(pos, end - pos);
    pos = end + 1;
    if (piece.empty()) continue;
    if (piece.front() == '@') {
      int size = 1;
      for (int k = 0; k < e.ParamCount; ++k)
        if (e.ParamToken[k] == piece.substr(1) && e.ParamSize[k] > 0) size = e.ParamSize[k];
      out.append(static_cast<std::size_t>(size), '0');
    } else {
      out += piece;
    }
  }
  return out;
}

void CheckCommand(const TLFEMI& e) {
  const LFFrameCommand c = BuildFrameCommand(e);
  FUZZ_CHECK(c.Text.empty() != c.Fault.empty(), "a command with and without a fault");
  if (c.Text.empty()) return;
  FUZZ_CHECK(c.Text.rfind("03", 0) == 0 && c.Text.size() % 2 == 0, c.Text);
  FUZZ_CHECK(c.Text.find_first_not_of("0123456789ABCDEF") == std::string::npos, c.Text);
  // Header 03, carrier code (8), bit time (2), emissions and interframe (4), high byte (2),
  // the pair count (2), then the pairs.
  const std::size_t pairs = std::stoul(c.Text.substr(18, 2), nullptr, 16);
  FUZZ_CHECK(c.Text.size() == 20 + 2 * pairs && pairs <= kLFMaxCommandPairs, c.Text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> items = fuzz::Lines(fuzz::Text(data, size), 320);
  const LFChoices choices = DefaultLFChoices();
  TLFFrameTable table;
  std::vector<std::string> log;
  const bool ok = table.LFConfig(items, choices, log);
  FUZZ_CHECK(log.size() >= 2, "a log without its result");
  FUZZ_CHECK(table.LFFrameCount() == (ok ? static_cast<int>(items.size()) : 0), "frame count");
  FUZZ_CHECK(table.LFFrameEntryAt(table.LFFrameCount()) == nullptr, "an entry past the count");
  if (!ok) return 0;
  for (int i = 0; i < table.LFFrameCount(); ++i) {
    TLFEMI& e = *table.LFFrameEntryAt(i);
    FUZZ_CHECK(e.Chips.size() <= kLFMaxChips && e.ParamCount <= kLFMaxParams, e.FrameName);
    // A carrier frame never uses its Freq; a data frame needs one of the carriers.
    FUZZ_CHECK(!e.IsData || e.CarrierIndex < choices.Carriers.size(), e.FrameName);
    e.SendChips = SendChipsOf(e);
    CheckCommand(e);
  }
  // A list with one faulty item more leaves the table as it was.
  std::vector<std::string> worse = items;
  worse.emplace_back("Name:\xAC");
  std::vector<std::string> log2;
  FUZZ_CHECK(!table.LFConfig(worse, choices, log2), "a frame without content accepted");
  FUZZ_CHECK(table.LFFrameCount() == static_cast<int>(items.size()), "the table was replaced");
  return 0;
}
