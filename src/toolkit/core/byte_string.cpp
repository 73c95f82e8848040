/*
 * Byte-level helpers for cp1252 texts: blank trimming, case folding, and integer reading and
 * writing. UpperByte folds one byte, and SameTextCI compares through it byte by byte. ParseInteger
 * reads a sign, then an optional base prefix, then digits, and checks the result against the
 * 32-bit range.
 */
#include "toolkit/core/byte_string.h"

#include <charconv>

namespace toolkit {

std::string_view TrimBlanks(std::string_view text) {
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  return text.substr(b, e - b);
}

unsigned char UpperByte(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // cp1252 letters: à..þ except ÷, and the three letter pairs of the 0x80 row, ÿ.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  switch (c) {
    case 0x9A:
      return 0x8A;
    case 0x9C:
      return 0x8C;
    case 0x9E:
      return 0x8E;
    case 0xFF:
      return 0x9F;
    default:
      return c;
  }
}

bool SameTextCI(std::string_view a, std::string_view b) {
  // Folding maps one byte to one byte, so texts of different lengths can never match.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperByte(static_cast<unsigned char>(a[i])) != UpperByte(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

bool ContainsText(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // The sign comes before the base prefix: "-$10" is -16, while "$-10" fails because from_chars
  // reading an unsigned value takes no sign.
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The end check refuses trailing bytes, so "12a" and "12 " both fail. Nothing is trimmed here.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  std::int64_t signedValue;
  if (base == 16) {
    // Hexadecimal fills the 32 bits: $FFFFFFFF is -1.
    if (value > 0xFFFFFFFFull) return std::nullopt;
    // The sign is applied after the 32 bits have been taken as signed, so "$FFFFFFFF" is -1 and
    // "-$FFFFFFFF" is 1.
    signedValue = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  } else {
    // 0x80000000 passes so that "-2147483648" can be read. "2147483648" also passes here but is
    // refused by the range check below.
    if (value > 0x80000000ull) return std::nullopt;
    signedValue = static_cast<std::int64_t>(value);
  }
  if (negative) signedValue = -signedValue;
  if (signedValue < INT32_MIN || signedValue > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(signedValue);
}

std::string IntToText(std::int64_t value) {
  // An int64 needs at most 20 characters, its sign included, so the conversion always fits in the
  // buffer.
  char buf[24];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, ptr);
}

}  // namespace toolkit
