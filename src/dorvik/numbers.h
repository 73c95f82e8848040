// Number texts of the INI values, independent of the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dorvik {

// Leading decimal number the way the C library's integer conversion reads it: blanks, an
// optional sign, digits up to the first non-digit; 0 when there is none. Kept to the 32-bit
// range (saturated) and returned as its unsigned 32-bit pattern, so "-1" gives 0xFFFFFFFF.
std::uint32_t LeadingInteger(std::string_view text);

// True when the text begins (after blanks and a sign) with a decimal digit.
bool BeginsWithInteger(std::string_view text);

// The C library's decimal conversion with '.' whatever the locale; 0.0 without a number.
double ParseDouble(const std::string& text);

// "%.2f" with '.' whatever the locale.
std::string FormatFixed2(double value);

// "%d" and "%u".
std::string FormatInt(std::int64_t value);

}  // namespace dorvik
