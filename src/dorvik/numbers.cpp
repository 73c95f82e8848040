/*
 * Converts between decimal text and numbers without consulting the process locale. The two integer
 * readers share SkipBlanksAndSign, so they agree on where the digits begin. LeadingInteger
 * saturates to the 32-bit range. Doubles are parsed through a cached "C" locale object and
 * formatted with std::to_chars.
 */
#include "numbers.h"

#include <locale.h>
#include <stdlib.h>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>

namespace dorvik {
namespace {

bool IsCBlank(char c) {
  // Blanks are the space and '\t' through '\r', the same set that isspace uses in the C locale.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

size_t SkipBlanksAndSign(std::string_view text, bool* negative) {
  size_t i = 0;
  while (i < text.size() && IsCBlank(text[i])) ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    *negative = text[i] == '-';
    ++i;
  }
  return i;
}

locale_t CLocale() {
  // Created once, on the first call, and never freed. If newlocale fails, this stays null and
  // ParseDouble returns 0.0.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

std::uint32_t LeadingInteger(std::string_view text) {
  bool negative = false;
  size_t i = SkipBlanksAndSign(text, &negative);
  // Enough to hold the whole 32-bit range of either sign; more digits only saturate.
  constexpr std::int64_t kLimit = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    magnitude = magnitude * 10 + (text[i] - '0');
    // The cap at 2^32 stops long digit runs from overflowing the multiply, and 2^32 already lies
    // past both clamp bounds below. For "-99999999999", magnitude caps at 4294967296 and the value
    // clamps to INT32_MIN, returned as 0x80000000.
    if (magnitude > kLimit) magnitude = kLimit;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value < std::numeric_limits<std::int32_t>::min())
    value = std::numeric_limits<std::int32_t>::min();
  // "5000000000" clamps to 0xFFFFFFFF. "-1" stays -1, and the cast turns it into 0xFFFFFFFF.
  if (value > std::numeric_limits<std::uint32_t>::max())
    value = std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(value);
}

bool BeginsWithInteger(std::string_view text) {
  bool negative = false;
  size_t i = SkipBlanksAndSign(text, &negative);
  return i < text.size() && IsDigit(text[i]);
}

double ParseDouble(const std::string& text) {
  locale_t c = CLocale();
  if (c == static_cast<locale_t>(nullptr)) return 0.0;
  return strtod_l(text.c_str(), nullptr, c);
}

std::string FormatFixed2(double value) {
  // The longest fixed text of a double is about 310 characters.
  char buffer[400];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return std::string(buffer, result.ptr);
}

std::string FormatInt(std::int64_t value) {
  char buffer[24];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace dorvik
