// The texts of the GPIB plug-ins.
#include "plugins/druck_text.h"

#include <charconv>

namespace plugins {

namespace {

// Each bus field has its own range; for Secondary, 0 stands alone and the rest must lie in
// 96..126, so 50 is refused.
bool InRange(int v, GpibField field) {
  switch (field) {
    case GpibField::Board:
      return v >= 0 && v <= 15;
    case GpibField::Primary:
      return v >= 0 && v <= 30;
    case GpibField::Secondary:
      return v == 0 || (v >= 96 && v <= 126);  // 0 is none
  }
  return false;
}

}  // namespace

std::optional<int> ParseGpibField(const std::string& text, GpibField field) {
  // Bytes up to 0x20 (blanks and control bytes) are trimmed from both ends first, so " 7\r" reads
  // as 7; text that is all blank gives nothing.
  std::size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
  if (b == e) return std::nullopt;
  int v = 0;
  // std::from_chars takes no '+', and end must reach the trimmed end: "3a" stops at 'a' and is
  // refused, and "16" for a board parses but fails InRange.
  const auto [end, ec] = std::from_chars(text.data() + b, text.data() + e, v);
  if (ec != std::errc() || end != text.data() + e || !InRange(v, field)) return std::nullopt;
  return v;
}

std::string GpibFieldName(GpibField field) {
  switch (field) {
    case GpibField::Board:
      return "board";
    case GpibField::Primary:
      return "primary address";
    case GpibField::Secondary:
      return "secondary address";
  }
  return {};
}

std::string GpibFieldRange(GpibField field) {
  switch (field) {
    case GpibField::Board:
      return "0 to 15";
    case GpibField::Primary:
      return "0 to 30";
    case GpibField::Secondary:
      return "0 (none) or 96 to 126";
  }
  return {};
}

std::string DruckValue(const std::string& reply) {
  const std::string line = reply.substr(0, reply.find('\r'));
  // A line of 11 characters or fewer gives an empty value; a 20-character line gives its last 9.
  return line.size() > 11 ? line.substr(11) : std::string();
}

std::string DruckUnitName(const std::string& unit) {
  // Matching ignores case, so "Kpa" gives "kPa"; a unit that matches no entry comes back as
  // received, its case kept.
  std::string upper = unit;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  static const char* const names[][2] = {
      {"BAR", "bar"}, {"MBAR", "mbar"}, {"KPA", "kPa"}, {"PA", "pa"}, {"PSI", "psi"}};
  for (const auto& n : names)
    if (upper == n[0]) return n[1];
  return unit;
}

std::string DruckRangeSuffix(const std::string& range) {
  // "bara" is tested before "barg", and both tests are case-sensitive.
  if (range.find("bara") != std::string::npos) return "_a";
  if (range.find("barg") != std::string::npos) return "_g";
  return range;
}

std::vector<std::string> IdentificationPieces(const std::string& reply, std::size_t skip) {
  std::vector<std::string> pieces;
  const std::string text = reply.size() > skip ? reply.substr(skip) : std::string();
  std::size_t i = 0;
  // Worked case with skip 4 on the reply *IDNa,"b,c" d,,e: the pieces are a, then b,c (the quoted
  // text with its comma, " d" after it dropped), then e; the empty piece between the two commas is
  // left out.
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::string piece;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i];
      // A quote that is never closed takes the rest of the text as its piece.
      const std::size_t close = text.find(quote, i + 1);
      const std::size_t stop = close == std::string::npos ? text.size() : close;
      piece = text.substr(i + 1, stop - i - 1);
      i = close == std::string::npos ? text.size() : close + 1;
      // Up to the next separator.
      while (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n') ++i;
    } else {
      const std::size_t stop = text.find_first_of(",\r\n", i);
      // Only leading spaces are skipped; an unquoted piece keeps any trailing blanks.
      piece = text.substr(i, stop == std::string::npos ? std::string::npos : stop - i);
      i = stop == std::string::npos ? text.size() : stop;
    }
    if (!piece.empty()) pieces.push_back(piece);
    if (i < text.size()) ++i;  // the separator
  }
  return pieces;
}

}  // namespace plugins
