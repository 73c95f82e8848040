/*
 * Compiles the LF frame items of a configuration into a fixed table of frames, and turns a frame's
 * sent chips into the hex command text of the Tx board. LFConfig reads each item's fields, encodes
 * Content into chips, collects the '@' parameter tokens and resolves the bit-time code and carrier
 * index. It builds all of this in a new vector that is swapped in only when every item passes.
 * BuildFrameCommand works later from SendChips, which the run engine writes into an entry, and
 * packs those chips as nibbles into run-length pairs behind a fixed header.
 */
#include "frames/core/lf_analysis.h"

#include <utility>

#include "frames/core/chip_encoder.h"
#include "frames/core/item_string.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"

namespace {

// LFBitTimeCode matches these strings exactly, and a string's position plus one is its millisecond
// code, 1 to 4.
constexpr std::array<std::string_view, 4> kMsChoices = {"* 1ms/bit", "* 5ms/bit", "* 10ms/bit",
                                                        "* 50ms/bit"};
// Firmware values of the Tx board, by carrier index and by millisecond code.
constexpr std::array<std::string_view, 5> kCarrierCodes = {"04291500", "04281402", "05090500",
                                                           "04261302", "04251300"};
// Indexed by BitTimeCode - 1 for the millisecond codes. BuildFrameCommand writes the low byte
// after the carrier code and the high byte after the emissions and interframe bytes.
constexpr std::array<std::string_view, 4> kMsLowByte = {"E1", "81", "09", "49"};
constexpr std::array<std::string_view, 4> kMsHighByte = {"04", "14", "28", "C4"};

constexpr char kHex[] = "0123456789ABCDEF";

// Gives two uppercase hex digits of the low 8 bits: 200 gives "C8".
std::string Hex2(unsigned value) {
  return {kHex[(value >> 4) & 0xF], kHex[value & 0xF]};
}

// "(size)" of a parameter token: a positive number of data bits as its last part. A parameter
// never holds more bits than a frame can carry in chips.
bool ParseParamSize(std::string_view token, int& size) {
  const std::size_t open = token.find('(');
  const std::size_t close = token.find(')');
  // The token needs a '(' and a ')' that is its last character, with something between them:
  // "ID(32)" passes, while "ID()" and "ID(3)x" do not.
  if (open == std::string_view::npos || close != token.size() - 1 || close <= open + 1)
    return false;
  int value = 0;
  for (char c : token.substr(open + 1, close - open - 1)) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // The limit is checked at each digit, so a long digit run stops before int can overflow; the
    // limit is 4800 / 2 = 2400 bits.
    if (value > static_cast<int>(kLFMaxChips / 2)) return false;
  }
  if (value == 0) return false;
  size = value;
  return true;
}

}  // namespace

LFChoices DefaultLFChoices() {
  LFChoices c;
  c.Carriers = {"119.0", "121.9", "125.0", "128.2", "131.6"};
  return c;
}

std::uint8_t LFBitTimeCode(std::string_view baudrate) {
  for (std::size_t k = 0; k < kMsChoices.size(); ++k)
    if (baudrate == kMsChoices[k]) return static_cast<std::uint8_t>(k + 1);
  const auto baud = toolkit::ParseInteger(baudrate);
  if (!baud || *baud < kMinLFBaud || *baud > kMaxLFBaud) return 0;
  // Division truncates: "9600" gives 500000 / 9600 = 52. kMinLFBaud (1954) gives 255 and
  // kMaxLFBaud (100000) gives 5, so a numeric rate never lands on 1 to 4 and always fits a byte.
  return static_cast<std::uint8_t>(kLFBitClock / *baud);
}

std::uint8_t LFCarrierIndex(std::string_view freq, const std::vector<std::string>& carriers) {
  // The k < 255 bound keeps 255 free as the not-found value; when carriers repeat, the first match
  // wins.
  for (std::size_t k = 0; k < carriers.size() && k < 255; ++k)
    if (carriers[k] == freq) return static_cast<std::uint8_t>(k);
  return 255;
}

std::string ParseFrameParameters(TLFEMI& frame) {
  frame.ParamCount = 0;
  std::vector<std::string> pieces;
  SplitText(frame.Chips, ' ', pieces);
  for (const std::string& piece : pieces) {
    const std::string_view token = toolkit::TrimBlanks(piece);
    if (token.empty() || token.front() != '@') continue;
    const std::string_view t = token.substr(1);
    // Either parenthesis makes the token sized, so "@ID)" goes to ParseParamSize and is refused
    // there.
    const bool sized =
        t.find('(') != std::string_view::npos || t.find(')') != std::string_view::npos;
    int size = -1;
    // A script replaces every token, the ones beyond the third too: each size must be sound.
    if (sized && !ParseParamSize(t, size))
      return "Syntax error in parameter size of @" + std::string(t);
    // Tokens past the third have still been checked above, but they are not stored.
    if (frame.ParamCount == kLFMaxParams) continue;
    const int k = frame.ParamCount++;
    frame.ParamToken[k] = std::string(t);
    frame.ParamSize[k] = size;
    frame.ParamName[k] = std::string(sized ? t.substr(0, t.find('(')) : t);
  }
  return {};
}

LFFrameCommand BuildFrameCommand(const TLFEMI& frame) {
  if (frame.CarrierIndex >= kCarrierCodes.size()) return {{}, "No carrier code for its Freq"};
  std::string chips = frame.SendChips;
  for (char c : chips)
    if (c != '0' && c != '1') return {{}, "Sent chips hold other characters than 0 and 1"};
  while (chips.size() % 4 != 0) chips += '0';

  std::string pairs;
  int pairCount = 0;
  int count = 0;
  // last starts at -1, which no nibble equals, so the first nibble always opens a run.
  int last = -1;
  auto flush = [&] {
    if (count == 0) return;
    pairs += kHex[count & 0xF];  // 16 is written 0
    pairs += kHex[last];
    ++pairCount;
  };
  for (std::size_t at = 0; at < chips.size(); at += 4) {
    const int nibble = (chips[at] - '0') << 3 | (chips[at + 1] - '0') << 2 |
                       (chips[at + 2] - '0') << 1 | (chips[at + 3] - '0');
    // A run holds at most 16 equal nibbles, and a longer run continues in a new pair. Chips
    // "11111111" give the nibbles F and F, and so the single pair "2F".
    if (nibble == last && count < 16) {
      ++count;
    } else {
      flush();
      last = nibble;
      count = 1;
    }
  }
  flush();
  if (pairCount > kLFMaxCommandPairs)
    return {{},
            "Frame too long for the Tx board, " + toolkit::IntToText(pairCount) +
                " run-length pairs (" + toolkit::IntToText(kLFMaxCommandPairs) + " maximum)"};

  const int code = frame.BitTimeCode;
  const bool ms = code >= 1 && code <= static_cast<int>(kMsLowByte.size());
  // The command is laid out as "03", the carrier code, the low byte, "01", "00", the high byte,
  // the pair count in two hex digits, then the pairs. For the numeric code 52 the low byte is "34"
  // and the high byte is "01".
  std::string text = "03";
  text += kCarrierCodes[frame.CarrierIndex];
  text += ms ? std::string(kMsLowByte[code - 1]) : Hex2(code);
  text += "01";  // number of emissions and interframe: set by the run engine
  text += "00";
  text += ms ? kMsHighByte[code - 1] : "01";
  // pairCount is at most 82 by this point, so it always fits two hex digits.
  text += Hex2(static_cast<unsigned>(pairCount));
  text += pairs;
  return {std::move(text), {}};
}

TLFFrameTable::TLFFrameTable() : entries_(kLFFrameTableSize) {}

TLFEMI* TLFFrameTable::LFFrameEntryAt(int i) {
  return i >= 0 && i < count_ ? &entries_[static_cast<std::size_t>(i)] : nullptr;
}

const TLFEMI* TLFFrameTable::LFFrameEntryAt(int i) const {
  return i >= 0 && i < count_ ? &entries_[static_cast<std::size_t>(i)] : nullptr;
}

std::string TLFFrameTable::BuildFrameCommand(int frameIndex) const {
  const TLFEMI* entry = LFFrameEntryAt(frameIndex);
  if (!entry) {
    LogAdd("Error in BuildFrameCommand : no LF frame " + toolkit::IntToText(frameIndex));
    return {};
  }
  LFFrameCommand command = ::BuildFrameCommand(*entry);
  if (!command.Fault.empty())
    LogAdd("Error in BuildFrameCommand, frame '" + entry->FrameName + "' : " + command.Fault);
  return std::move(command.Text);
}

bool TLFFrameTable::LFConfig(const std::vector<std::string>& items, const LFChoices& choices,
                             std::vector<std::string>& log) {
  log.emplace_back("----- LF Frames analysis -----");
  if (items.size() > static_cast<std::size_t>(kLFFrameTableSize)) {
    log.push_back("Error in LFConfig : Number of LF frames must be <=" +
                  toolkit::IntToText(kLFFrameTableSize) + ", the configuration holds " +
                  toolkit::IntToText(static_cast<std::int64_t>(items.size())));
    return false;
  }
  // Built apart from entries_ so that a fault returns with the table and count_ left as they were.
  std::vector<TLFEMI> fresh(kLFFrameTableSize);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    const std::string name = GetItemField(item, "Name");
    auto fault = [&](const std::string& text) {
      log.push_back("Error in LFConfig, frame '" + name + "' : " + text);
      return false;
    };
    if (name.empty()) return fault("Name field is NULL");
    const std::string content = GetItemField(item, "Content");
    const std::string baudrate = GetItemField(item, "Baudrate");
    const std::string freq = GetItemField(item, "Freq");
    const std::string coding = GetItemField(item, "Coding");
    const std::string data = GetItemField(item, "Data");

    TLFEMI& e = fresh[i];
    e.FrameName = name;
    if (data == "1") {
      // A content of blanks would give a frame without a single chip.
      if (toolkit::TrimBlanks(content).empty()) return fault("Content field is NULL");
      e.Inverted = coding == "1" ? 1 : 0;
      std::string chips = EncodeFrameText(content, e.Inverted);
      // A first character above '@' is taken as the encoder's error text rather than as chips.
      if (!chips.empty() && static_cast<unsigned char>(chips.front()) > '@')
        return fault("Syntax error in content field");
      if (chips.size() > kLFMaxChips) return fault("Error, Field too long");
      e.Chips = std::move(chips);
      if (std::string bad = ParseFrameParameters(e); !bad.empty()) return fault(bad);
      e.BitTimeCode = LFBitTimeCode(baudrate);
      if (e.BitTimeCode == 0)
        return fault("Baudrate field is not valid (" + toolkit::IntToText(kMinLFBaud) + " to " +
                     toolkit::IntToText(kMaxLFBaud) + " bauds, or a ms/bit choice)");
      e.IsData = 1;
    } else {
      // A carrier-only frame has no chips and no parameters, and its BitTimeCode stays 0.
      e.IsData = 0;
      e.ParamCount = 0;
    }
    e.CarrierIndex = LFCarrierIndex(freq, choices.Carriers);
    // Without its carrier code a data frame's command would reach the board malformed; a
    // carrier is sent without one.
    if (e.IsData && e.CarrierIndex >= kCarrierCodes.size()) return fault("Freq field is not valid");
    // The values last sent from the manual panel stay with their frame.
    if (i < static_cast<std::size_t>(count_) && entries_[i].FrameName == name)
      e.ParamValue = entries_[i].ParamValue;
  }
  entries_.swap(fresh);
  count_ = static_cast<int>(items.size());
  log.emplace_back("----- Script analysis -----");
  return true;
}
