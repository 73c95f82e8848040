// The input of the text targets: lines, each one item or formula.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Splits at LF; a last line without LF counts too.
inline std::vector<std::string> Lines(std::string_view text, std::size_t maxLines = 400) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (pos < text.size() && out.size() < maxLines) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// The text that lines split at LF (a CR before the LF dropped, no line after a final LF, a final
// CR of a last line without LF dropped too) stand for, each line ended by LF.
inline std::string LfLinesText(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) plain += text[i];
  if (!text.empty() && text.back() != '\n') {
    if (text.back() == '\r') plain.pop_back();
    plain += '\n';
  }
  return plain;
}

inline std::string_view Text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
