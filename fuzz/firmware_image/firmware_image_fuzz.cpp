// The firmware image file on any text: its lines join back into the text, a data line's record
// is its first eight characters read as hexadecimal, and the image check agrees with the lines:
// an image it passes has its markers, a name and only data lines the programming can send.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boardlink/boot_loader.h"
#include "common/fuzz_support.h"
#include "common/lines.h"

namespace {

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void CheckLine(std::string_view line) {
  const std::optional<boardlink::FlashRecord> record = boardlink::ParseImageLine(line);
  bool hex = line.size() >= 8;
  for (std::size_t i = 0; hex && i < 8; ++i) hex = Hex(line[i]) >= 0;
  FUZZ_CHECK(record.has_value() == hex, std::string(line.substr(0, 8)));
  if (!record) return;
  for (std::size_t k = 0; k < 4; ++k)
    FUZZ_CHECK((*record)[k] == Hex(line[2 * k]) * 16 + Hex(line[2 * k + 1]),
               "byte " + std::to_string(k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::Text(data, size);
  const std::vector<std::string> lines = boardlink::SplitImageText(text);

  // The lines and their ends make the text again: LF between lines (a CR before it dropped), a
  // final LF ending the last one.
  std::string joined;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find('\n') == std::string::npos, "a line holds a line feed");
    joined += line;
    joined += '\n';
  }
  FUZZ_CHECK(joined == fuzz::LfLinesText(text), "the lines do not make the text again");

  for (std::size_t i = 0; i < lines.size() && i < 200; ++i) CheckLine(lines[i]);

  using Fault = boardlink::ImageCheck::Fault;
  const boardlink::ImageCheck check = boardlink::CheckImage(lines);
  FUZZ_CHECK((check.fault == Fault::BadLine) == (check.line > 0), "a bad line's number");
  if (check.fault == Fault::BadLine) {
    FUZZ_CHECK(check.line >= 2 && static_cast<std::size_t>(check.line) < lines.size(), "line");
    const std::string& bad = lines[static_cast<std::size_t>(check.line - 1)];
    FUZZ_CHECK(!boardlink::IsSkippedImageLine(bad) && !boardlink::ParseImageLine(bad), bad);
  }
  if (check.fault == Fault::None || check.fault == Fault::Placeholder) {
    FUZZ_CHECK(lines.front().starts_with(";BEGIN") && !check.name.empty(), "the first marker");
    FUZZ_CHECK(check.records > 0, "an image without records passed");
    FUZZ_CHECK((check.fault == Fault::Placeholder) == check.name.starts_with("PLACEHOLDER"),
               check.name);
    // Every line the programming does not pass over is a record it can send.
    int records = 0;
    for (const std::string& line : lines) {
      if (boardlink::IsSkippedImageLine(line)) continue;
      FUZZ_CHECK(boardlink::ParseImageLine(line).has_value(), "an unsendable line passed: " + line);
      ++records;
    }
    FUZZ_CHECK(records == check.records, "the record count");
  }
  return 0;
}
