// The Admin password file: one line holding a salted one-way hash (yescrypt); a line in the
// older per-character-shift form is still read.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The protected line of a password, with a fresh random salt; nullopt when hashing failed.
std::optional<std::string> ProtectPassword(std::string_view password);
// True when typed matches the stored line (protected or older form). An empty typed text and
// an empty line are never accepted.
bool PasswordMatches(std::string_view typed, std::string_view storedLine);
// The older form of a password (each code raised by a fixed amount), as earlier versions wrote.
std::string OlderFormOf(std::string_view password);
