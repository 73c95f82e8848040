/*
 * Turns a frame's hexadecimal text into the bytes a check runs over, then computes sums and CRCs
 * over them. A data text first has any bracketed bit group replaced by one hex digit. A mask then
 * picks whole digits (byte mode) or single bits (2-bit mode) and packs them into bytes. The
 * Crc8/Crc16 forms rebuild the caller's table for poly on every call, while the FromTable forms
 * reuse a table already built. The parsing helpers read CRC parameters typed as decimal or
 * 'h'-suffixed hexadecimal.
 */
#include "frames/core/verification.h"

#include <charconv>

#include "toolkit/core/byte_string.h"

namespace verification {
namespace {

// -1 marks a character that is not a hexadecimal digit; callers treat it as unreadable.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

std::string ApplyBracketGroup(std::string_view data) {
  const std::size_t open = data.find('[');
  if (open == std::string_view::npos) return std::string(data);
  // Missing bit characters stay '0' and act as low bits: "AB[1]" reads as 1000 and gives "AB8",
  // and "AB[]" gives "AB0".
  char bits[4] = {'0', '0', '0', '0'};
  std::size_t n = 0;
  for (std::size_t i = open + 1; i < data.size() && n < 4; ++i) {
    const char c = data[i];
    if (c == 'M' || c == 'S' || c == ']') break;
    bits[n++] = c;
  }
  int value = 0;
  for (char b : bits) {
    // Any character other than '0' or '1' among the four leaves the whole text unchanged.
    if (b != '0' && b != '1') return std::string(data);
    value = value * 2 + (b - '0');
  }
  std::string out(data.substr(0, open));
  out += kHexDigits[value];
  return out;
}

bool ApplyMask(std::string_view mask, std::string_view dataText, std::vector<std::uint8_t>& out,
               std::string* used) {
  const std::string data = ApplyBracketGroup(dataText);
  // Digits past the shorter of mask and data are ignored.
  const std::size_t n = std::min(data.size(), mask.size());
  out.clear();
  std::string kept;
  bool ok = true;
  for (std::size_t p = 0; p < n; ++p) {
    const int m = HexValue(mask[p]);
    // A zero mask digit skips its data digit without reading it, so that digit may be any
    // character.
    if (m == 0) continue;
    const int d = HexValue(data[p]);
    if (m < 0 || d < 0) {
      ok = false;
      // On a bad digit, out keeps the bytes packed so far and used still receives those digits.
      break;
    }
    const int v = d & m;
    // An even count of kept digits starts a new byte with this digit in the high nibble. Mask
    // "0FF" over data "A5C": 'A' is skipped, 5 pushes 0x50, C makes it 0x5C, and used is "5C".
    if (kept.size() % 2 == 0)
      out.push_back(static_cast<std::uint8_t>(v << 4));
    else
      out.back() = static_cast<std::uint8_t>(out.back() + v);
    kept += kHexDigits[v];
  }
  // A lone final digit already sits in the high nibble of the last byte, so used gets the matching
  // '0'.
  if (kept.size() % 2 == 1) kept += '0';
  if (used) *used = kept;
  return ok;
}

bool ApplyMask2Bits(std::string_view mask, std::string_view dataText,
                    std::vector<std::uint8_t>& out) {
  const std::string data = ApplyBracketGroup(dataText);
  const std::size_t n = std::min(data.size(), mask.size());
  out.clear();
  std::string bits;
  for (std::size_t p = 0; p < n; ++p) {
    const int m = HexValue(mask[p]);
    // A non-hex mask digit fails at once, even at a position whose data digit would not be read.
    if (m < 0) return false;
    int first, count;  // which of the digit's bits D1..D4 are kept
    // first counts from the digit's most significant bit as 0; mask digits other than these seven
    // skip the position.
    switch (m) {
      case 0x1:
        first = 3, count = 1;
        break;
      case 0x3:
        first = 2, count = 2;
        break;
      case 0x7:
        first = 1, count = 3;
        break;
      case 0x8:
        first = 0, count = 1;
        break;
      case 0xC:
        first = 0, count = 2;
        break;
      case 0xE:
        first = 0, count = 3;
        break;
      case 0xF:
        first = 0, count = 4;
        break;
      default:
        continue;
    }
    const int d = HexValue(data[p]);
    if (d < 0) return false;
    for (int b = first; b < first + count; ++b) bits += ((d >> (3 - b)) & 1) ? '1' : '0';
  }
  // The pad bit goes in front, then bits are read in pairs. Mask "C1" over "B7" keeps 1,0 from B
  // and 1 from 7, so "101" becomes "0101", giving bytes 1 and 1.
  if (bits.size() % 2 == 1) bits.insert(bits.begin(), '0');
  for (std::size_t i = 0; i < bits.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>((bits[i] - '0') * 2 + (bits[i + 1] - '0')));
  return true;
}

int ChecksumAdd(std::span<const std::uint8_t> data, bool invert) {
  int sum = 0;
  for (std::uint8_t b : data) sum += b;
  // The sum is not reduced to a byte, and invert flips only its low 8 bits: 0xF0 + 0x20 gives
  // 0x110, which inverts to 0x1EF.
  return invert ? sum ^ 0xFF : sum;
}

int ChecksumXor(std::span<const std::uint8_t> data, bool invert) {
  int x = 0;
  for (std::uint8_t b : data) x ^= b;
  return invert ? x ^ 0xFF : x;
}

void BuildCrc8Table(int poly, std::array<std::uint8_t, 256>& table) {
  for (int i = 0; i < 256; ++i) {
    unsigned b = static_cast<unsigned>(i);
    // Each entry is byte i shifted MSB-first through the polynomial eight times; bits above 8 are
    // dropped by the cast.
    for (int k = 0; k < 8; ++k) b = (b & 0x80) ? (b << 1) ^ static_cast<unsigned>(poly) : b << 1;
    table[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b);
  }
}

void BuildCrc16Table(int poly, std::array<std::uint16_t, 256>& table) {
  for (int i = 0; i < 256; ++i) {
    unsigned b = static_cast<unsigned>(i) << 8;
    // The same for 16 bits, with i in the high byte and bits above 16 dropped by the cast.
    for (int k = 0; k < 8; ++k) b = (b & 0x8000) ? (b << 1) ^ static_cast<unsigned>(poly) : b << 1;
    table[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(b);
  }
}

std::uint8_t Crc8(std::span<const std::uint8_t> data, bool crcB, int poly, int init, int xorout,
                  std::array<std::uint8_t, 256>& table) {
  BuildCrc8Table(poly, table);
  return Crc8FromTable(data, crcB, init, xorout, table);
}

std::uint8_t Crc8FromTable(std::span<const std::uint8_t> data, bool crcB, int init, int xorout,
                           const std::array<std::uint8_t, 256>& table) {
  std::uint8_t r = static_cast<std::uint8_t>(init);
  // table[init] is init shifted through a zero register, so CRC-b starts from that value instead
  // of init.
  if (crcB) r = table[r];
  for (std::uint8_t d : data) r = table[static_cast<std::uint8_t>(r ^ d)];
  return static_cast<std::uint8_t>(r ^ static_cast<std::uint8_t>(xorout));
}

std::uint16_t Crc16(std::span<const std::uint8_t> data, bool crcB, int poly, int init, int xorout,
                    std::array<std::uint16_t, 256>& table) {
  BuildCrc16Table(poly, table);
  return Crc16FromTable(data, crcB, init, xorout, table);
}

std::uint16_t Crc16FromTable(std::span<const std::uint8_t> data, bool crcB, int init, int xorout,
                             const std::array<std::uint16_t, 256>& table) {
  std::uint16_t r = static_cast<std::uint16_t>(init);
  // Only the low byte of init is fed through the table here; its high byte is not kept.
  if (crcB) r = table[static_cast<std::uint8_t>(init)];
  for (std::uint8_t d : data)
    r = static_cast<std::uint16_t>(table[static_cast<std::uint8_t>((r >> 8) ^ d)] ^ (r << 8));
  return static_cast<std::uint16_t>(r ^ static_cast<std::uint16_t>(xorout));
}

std::optional<int> ParseCrcNumber(std::string_view text) {
  text = toolkit::TrimBlanks(text);
  int base = 10;
  // Only a final lower-case 'h' selects base 16: "1021h" gives 4129, "1021" gives 1021, and "h"
  // alone leaves nothing and is refused.
  if (!text.empty() && text.back() == 'h') {
    text.remove_suffix(1);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  const char* begin = text.data();
  const char* end = text.data() + text.size();
  if (base == 16) {
    std::uint32_t v = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, v, 16);
    // The whole text must be digits of the base, and the unsigned read also refuses any sign.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return static_cast<int>(v);
  }
  // A leading '+' is skipped for decimal. A lone "+" leaves nothing and is refused, while a
  // leading '-' is read as a negative number.
  if (*begin == '+') ++begin;
  int v = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, v, 10);
  if (begin == end || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

std::string CrcNumberShownText(std::string_view text) {
  text = toolkit::TrimBlanks(text);
  if (!text.empty() && text.back() == 'h') text.remove_suffix(1);
  return std::string(text);
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  // Only the space character is removed; tabs and other blanks stay.
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

}  // namespace verification
