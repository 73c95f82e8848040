// The Admin password file: one line holding a salted one-way hash (yescrypt); a line in the
// older per-character-shift form is still read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The protected line of a password, with a fresh random salt; nullopt when hashing failed.
std::optional<std::string> ProtectPassword(std::string_view password);
// The amount earlier versions added to each character code, unless the program's settings
// name another.
inline constexpr int kDefaultOlderShift = 16;
// True when a protected line is not one this program could have written: its settings field is
// malformed, or its cost lies more than kPasswordCostMargin steps above the program's own (each
// step doubles the memory and the time of a check). Such a line is never checked.
inline constexpr int kPasswordCostMargin = 2;
bool PasswordLineDamaged(std::string_view storedLine);
// True when typed matches the stored line (protected or older form). An empty typed text, an
// empty line and a damaged line are never accepted.
bool PasswordMatches(std::string_view typed, std::string_view storedLine,
                     int olderShift = kDefaultOlderShift);
// The older form of a password (each code raised by olderShift, modulo 256), as earlier
// versions wrote.
std::string OlderFormOf(std::string_view password, int olderShift = kDefaultOlderShift);
