/*
 * Turns texts from a peer into checked values: a pointer-sized number written only in decimal
 * digits, an ID list reduced to upper-case hexadecimal digits, blanks and commas, and the quoted
 * ID inside a row.
 */
#include "app/ipc_texts.h"

#include <algorithm>
#include <charconv>

namespace ipc {

std::optional<std::uintptr_t> ParseAddress(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // Any non-digit refuses the whole text, so "12a" or "-5" gives nothing rather than part of a
  // number.
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::uintptr_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too wide for uintptr_t makes from_chars report an error, so it is refused too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string IdListText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ' ' || c == ',') out += c;
  }
  return out;
}

std::optional<std::string> RowId(std::string_view row) {
  const auto at = row.find("ID=");
  if (at == std::string_view::npos) return std::nullopt;
  // at + 4 steps past "ID=" and its opening quote: in `x ID="7F"` start is 7 and the ID is 7F; min
  // keeps start inside a row that ends right after "ID=".
  const std::size_t start = std::min(at + 4, row.size());
  return std::string(row.substr(start, row.find('"', start) - start));
}

}  // namespace ipc
