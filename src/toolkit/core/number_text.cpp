/*
 * Turns text into doubles and doubles into text through std::from_chars and std::to_chars, with
 * '.' always the decimal separator. Formatting goes through SignificantDigits: RoundToSignificant
 * produces it, FixedNotation or ScientificNotation lays it out, and FormatFloatGeneral picks
 * between the two by the exponent.
 */
#include "toolkit/core/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "toolkit/core/byte_string.h"

namespace toolkit {

std::optional<double> ParseFloat(std::string_view text) {
  text = TrimBlanks(text);
  // std::from_chars takes no leading '+', so one is dropped here.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    const bool allowed =
        (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '-' || c == '+';
    if (!allowed) return std::nullopt;  // no "inf", "nan" or hexadecimal floats
  }
  double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used: "1.5.2" stops after "1.5" and fails here, and "1e400" fails as
  // out of range.
  if (ec != std::errc() || ptr != text.data() + text.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

SignificantDigits RoundToSignificant(long double value, int precision) {
  SignificantDigits d;
  char buf[80];
  // With precision - 1 digits after the point there are precision significant digits: 1234.5 at 3
  // gives "1.23e+03", so digits "123" and exponent 3.
  const auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  d.negative = !s.empty() && s.front() == '-';
  if (d.negative) s.remove_prefix(1);
  const std::size_t e = s.find('e');
  for (char c : s.substr(0, e))
    if (c != '.') d.digits += c;
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.exponent = std::atoi(std::string(s.substr(e + 1)).c_str());
  return d;
}

std::string FixedNotation(const SignificantDigits& d) {
  std::string out = d.negative ? "-" : "";
  if (d.exponent < 0) {
    out += "0.";
    // Example: digits "5" with exponent -2 give "0." plus one zero, "0.05".
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return out;
  }
  // Example: digits "1234" with exponent 1 give "12.34"; "7" with exponent 2 gives "700".
  const auto intDigits = static_cast<std::size_t>(d.exponent) + 1;
  if (d.digits.size() <= intDigits) {
    out += d.digits;
    out.append(intDigits - d.digits.size(), '0');
  } else {
    out += d.digits.substr(0, intDigits);
    out += '.';
    out += d.digits.substr(intDigits);
  }
  return out;
}

std::string ScientificNotation(const SignificantDigits& d, int minExponentDigits) {
  std::string out = d.negative ? "-" : "";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += 'E';
  if (d.exponent < 0) out += '-';
  const std::string magnitude = IntToText(std::abs(d.exponent));
  // Zeros pad the magnitude on its left, so exponent 5 with two digits gives "E05"; a positive
  // exponent carries no sign.
  if (static_cast<int>(magnitude.size()) < minExponentDigits)
    out.append(static_cast<std::size_t>(minExponentDigits) - magnitude.size(), '0');
  return out + magnitude;
}

std::string FormatFloatGeneral(double value) {
  // -0.0 compares equal to 0, so it gives "0" too.
  if (value == 0) return "0";
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  // Rounding can raise the exponent: 999999999999999.9 rounds to 1E15 and so goes to scientific
  // notation.
  const SignificantDigits d = RoundToSignificant(value, 15);
  // Fixed while the magnitude is at least 0.00001 and the integer part has at most 15 digits.
  return (d.exponent >= -5 && d.exponent < 15) ? FixedNotation(d) : ScientificNotation(d, 1);
}

}  // namespace toolkit
