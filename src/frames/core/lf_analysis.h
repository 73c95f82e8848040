// The LF frame table: the LF frame items of the LF configuration compiled for the run engine, and
// the Tx frame command text that makes the Tx board emit one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kLFFrameTableSize = 300;
inline constexpr int kLFMaxParams = 3;
// Chips of one frame, blanks and parameter tokens included.
inline constexpr std::size_t kLFMaxChips = 4800;
// Run-length pairs the Tx frame command holds.
inline constexpr int kLFMaxCommandPairs = 82;

// One compiled LF frame.
struct TLFEMI {
  std::string FrameName;
  // 1..4 = 1, 5, 10, 50 ms per bit; otherwise the divider 500000 / baud rate.
  std::uint8_t BitTimeCode = 0;
  std::uint8_t Inverted = 0;
  // Position among the carriers 119.0, 121.9, 125.0, 128.2, 131.6 kHz.
  std::uint8_t CarrierIndex = 255;
  std::uint8_t IsData = 0;
  int ParamCount = 0;
  std::array<std::string, kLFMaxParams> ParamName;
  // As written, without its '@' ("ID(32)"): the chips hold it as "@" + token.
  std::array<std::string, kLFMaxParams> ParamToken;
  // Data bits of the parameter, -1 without "(size)".
  std::array<int, kLFMaxParams> ParamSize{-1, -1, -1};
  std::string Chips;
  // Written by the run engine.
  std::string SendChips;
  std::string CommandText;
  std::array<std::string, kLFMaxParams> ParamValue;
};

// The carrier choices the analysis checks against.
struct LFChoices {
  std::vector<std::string> Carriers;
};
// The five carriers, which the LF frame editor offers (cboFreq) and LFConfig checks against.
LFChoices DefaultLFChoices();

// A numeric Baudrate gives the divider 500000 / baud rate, which the frame command carries in
// one byte; 1 to 4 there are the millisecond codes, so the divider is 5 to 255.
inline constexpr int kLFBitClock = 500000;
inline constexpr int kMinLFBaud = kLFBitClock / 256 + 1;  // divider 255
inline constexpr int kMaxLFBaud = kLFBitClock / 5;        // divider 5

// The bit-time code of a Baudrate: 1 to 4 for the millisecond choices, the divider for a number
// of bauds from kMinLFBaud to kMaxLFBaud; 0 for anything else.
std::uint8_t LFBitTimeCode(std::string_view baudrate);
// Position of freq among the carrier choices; 255 when it is none of them.
std::uint8_t LFCarrierIndex(std::string_view freq, const std::vector<std::string>& carriers);

// Fills the parameter fields of frame from its Chips with its first 3 parameter tokens; further
// tokens are not parameters of the frame. Returns the fault text, empty when the tokens are
// sound: a token's "(size)" that is not a positive number is not.
std::string ParseFrameParameters(TLFEMI& frame);

struct LFFrameCommand {
  std::string Text;   // the command text; empty when refused
  std::string Fault;  // why it was refused; empty on success
};
// The Tx frame command text of frame from its SendChips. Refused when the frame has no carrier
// code, when SendChips holds anything but '0' and '1', or when it needs more run-length pairs
// than the command holds.
LFFrameCommand BuildFrameCommand(const TLFEMI& frame);

// The 300 entries of the LF frame table; the first LFFrameCount() are the frames of the last
// successful analysis.
class TLFFrameTable {
 public:
  TLFFrameTable();

  int LFFrameCount() const { return count_; }
  // nullptr unless 0 <= i < LFFrameCount().
  TLFEMI* LFFrameEntryAt(int i);
  const TLFEMI* LFFrameEntryAt(int i) const;
  // The Tx frame command text of entry frameIndex from its SendChips. Empty when the entry
  // cannot be sent (no such entry, or refused as above): the reason is logged and the caller
  // must send nothing.
  std::string BuildFrameCommand(int frameIndex) const;

  // Analyses the frame items in order into a new table that replaces this one only when every
  // item is valid. Appends the progress and the one fault line to log.
  bool LFConfig(const std::vector<std::string>& items, const LFChoices& choices,
                std::vector<std::string>& log);

 private:
  std::vector<TLFEMI> entries_;
  int count_ = 0;
};
