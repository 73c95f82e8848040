// Helpers for the system's 8-bit (Windows-1252) texts. Nothing here looks at the process locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// Removes leading and trailing bytes <= 0x20. 0xA0 and every other byte above 0x20 stay.
std::string_view TrimBlanks(std::string_view text);

// ASCII and Windows-1252 letter case folding, as the original's case-insensitive compares did.
unsigned char UpperByte(unsigned char c);
bool SameTextCI(std::string_view a, std::string_view b);
bool ContainsText(std::string_view haystack,
                  std::string_view needle);  // case-sensitive, like Pos()

// Integer reader of the configuration file: decimal text, or hexadecimal after "$" or "0x"/"0X",
// optionally signed. Anything else (empty, junk, out of 32-bit range) gives nullopt.
std::optional<std::int32_t> ParseInteger(std::string_view text);

std::string IntToText(std::int64_t value);

}  // namespace toolkit
