// Locale-free number texts: '.' is the decimal separator whatever the process locale says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// A floating-point text: optional sign, digits with '.', optional exponent; blanks around it
// are allowed. Infinity, NaN and anything else give nullopt.
std::optional<double> ParseFloat(std::string_view text);

// A number rounded to a count of significant digits: the digits without trailing zeros, the
// decimal exponent of the first digit, and the sign.
struct SignificantDigits {
  bool negative = false;
  std::string digits;
  int exponent = 0;
};
SignificantDigits RoundToSignificant(long double value, int precision);
// Those digits in fixed notation ("0.00123", "1500", "12.5").
std::string FixedNotation(const SignificantDigits& d);
// In scientific notation, d[.ddd]E[-]x, with at least minExponentDigits exponent digits.
std::string ScientificNotation(const SignificantDigits& d, int minExponentDigits);

// The general form of a number with 15 significant digits: fixed notation while the integer
// part has at most 15 digits and the magnitude is at least 0.00001, otherwise "1.5E-6" / "1E20".
std::string FormatFloatGeneral(double value);

}  // namespace toolkit
