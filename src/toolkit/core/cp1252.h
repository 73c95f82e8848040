// The one Windows-1252 codec of the program: system texts are cp1252 bytes, widgets take UTF-16.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

std::u16string Cp1252ToUtf16(std::string_view bytes);
// Characters that cp1252 cannot hold become '?'.
std::string Utf16ToCp1252(std::u16string_view text);

}  // namespace toolkit
