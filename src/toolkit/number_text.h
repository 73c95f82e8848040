// Locale-free number texts: '.' is the decimal separator whatever the process locale says.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// A floating-point text: optional sign, digits with '.', optional exponent; blanks around it
// are allowed. Infinity, NaN and anything else give nullopt.
std::optional<double> ParseFloat(std::string_view text);

// The general form of a number with 15 significant digits: fixed notation while the integer
// part has at most 15 digits and the magnitude is at least 0.00001, otherwise "1.5E-6" / "1E20".
std::string FormatFloatGeneral(double value);

}  // namespace toolkit
