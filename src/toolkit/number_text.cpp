/*
 * Turns numbers into text and back with '.' as the separator. ParseFloat accepts only a plain
 * finite decimal, and FormatFloatGeneral rounds to 15 significant digits and picks fixed or E
 * notation.
 */
#include "toolkit/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "toolkit/byte_string.h"

namespace toolkit {

std::optional<double> ParseFloat(std::string_view text) {
  text = TrimBlanks(text);
  // Only one leading '+' is dropped, as from_chars takes no plus sign.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    const bool allowed =
        (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
    if (!allowed) return std::nullopt;  // no "inf", "nan" or hexadecimal floats
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed and the value finite: 1.2.3 stops after 1.2 and 1e400 is out
  // of range, so both give nullopt.
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

std::string FormatFloatGeneral(double value) {
  if (value == 0) return "0";
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  // 15 significant digits as d.dddddddddddddde±x
  char buf[64];
  // Precision 14 after the point gives 15 significant digits: 1234.5 comes out as
  // 1.23450000000000e+03.
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, 14);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  const bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e))
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const int exponent = std::atoi(std::string(s.substr(e + 1)).c_str());

  std::string out = negative ? "-" : "";
  const double magnitude = std::fabs(value);
  if (exponent < 15 && magnitude >= 0.00001) {
    if (exponent < 0) {
      // 0.00012 has exponent -4, so three zeros follow the point, giving 0.00012.
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      // With exponent 3 the integer part has 4 digits, so 12345 becomes 1234.5; digits 1 with
      // exponent 2 become 100.
      const auto intDigits = static_cast<std::size_t>(exponent) + 1;
      if (digits.size() <= intDigits) {
        out += digits;
        out.append(intDigits - digits.size(), '0');
      } else {
        out += digits.substr(0, intDigits);
        out += '.';
        out += digits.substr(intDigits);
      }
    }
  } else {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'E';
    out += IntToText(exponent);
  }
  return out;
}

}  // namespace toolkit
