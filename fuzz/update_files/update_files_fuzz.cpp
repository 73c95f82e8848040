// The files the update downloads, on any bytes: the version file's lines (its size line read as
// a number exactly when it is one, its history lines shown with their markers taken off), and
// the digest file's test for a digest.
//
// Input: a first byte 0 takes the rest as a digest file, any other as a version file.
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "maintenance/update_rules.h"
#include "toolkit/core/byte_string.h"

namespace {

void CheckSize(std::string_view line) {
  const auto size = ParseSize(line);
  const std::string_view digits = toolkit::TrimBlanks(line);
  const bool number = !digits.empty() && digits.size() <= 18 &&
                      digits.find_first_not_of("0123456789") == std::string_view::npos;
  FUZZ_CHECK(size.has_value() == number, std::string(line));
  if (!size) return;
  std::int64_t want = -1;
  std::from_chars(digits.data(), digits.data() + digits.size(), want);
  FUZZ_CHECK(*size == want && *size >= 0, std::string(line));
}

void CheckHistory(const std::vector<std::string>& lines) {
  const std::vector<HistoryLine> shown = HistoryMarkup(lines);
  FUZZ_CHECK(shown.size() == lines.size(), "a history line lost or added");
  HistoryColour colour = HistoryColour::Black;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& raw = lines[i];
    const HistoryLine& line = shown[i];
    // At most the two markers come off, blue's first.
    const std::size_t cut = raw.size() - line.text.size();
    FUZZ_CHECK(cut <= 2 && raw.compare(cut, std::string::npos, line.text) == 0, raw);
    const std::string markers = raw.substr(0, cut);
    FUZZ_CHECK(markers.empty() || markers == "\xA4" || markers == "$" || markers == "\xA4$", raw);
    // A line without a marker keeps the colour before it; a marker never gives the same one twice
    // in a row for the same toggle.
    if (markers.empty()) FUZZ_CHECK(line.colour == colour, "a colour changed without a marker");
    if (markers == "$") FUZZ_CHECK(line.colour != HistoryColour::Blue, "red toggled into blue");
    if (markers == "\xA4") FUZZ_CHECK(line.colour != HistoryColour::Red, "blue toggled into red");
    FUZZ_CHECK(line.bold == (!line.text.empty() && line.text[0] != ' '), "bold");
    colour = line.colour;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string text(fuzz::Text(data + 1, size - 1));
  if (data[0] == 0) {
    bool digest = text.size() >= 64;
    for (std::size_t i = 0; digest && i < 64; ++i)
      digest = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    FUZZ_CHECK(IsHexDigest(text) == digest, text.substr(0, 64));
    return 0;
  }
  const std::vector<std::string> lines = SplitLines(text);
  std::string joined;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find('\n') == std::string::npos, "a line holds a line feed");
    joined += line + '\n';
  }
  FUZZ_CHECK(joined == fuzz::LfLinesText(text), "the lines do not make the text again");
  if (lines.size() >= 3) CheckSize(lines[2]);
  CheckHistory(
      std::vector<std::string>(lines.size() > 3 ? lines.begin() + 3 : lines.end(), lines.end()));
  return 0;
}
