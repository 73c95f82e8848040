/*
 * Drives a board's boot loader and checks the flash image it is given. An image is text lines: a
 * ";BEGIN name" marker, hex lines of four record bytes, and an ";END name" marker. CheckImage
 * validates that shape without touching a port. ProgramFlash parses every line first, then sends
 * each record as a B1 framed command, stopping at the first reply that is missing or refused.
 * SplitImageText turns raw text into the lines both of them take.
 */
#include "boardlink/boot_loader.h"

#include "boardlink/board_link.h"

namespace boardlink {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Also true for an empty prefix; a text shorter than the prefix fails the comparison.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Without the bytes <= 0x20 at its end.
std::string_view TrimEnd(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

}  // namespace

int BootVersion(platform::SerialPort* port) {
  return FramedCommand(port, 0xB2, 0x00, 0x00, 0x00, 0x00);
}

int StoreBoardId(platform::SerialPort* port, int boardId) {
  // The ID goes in the last parameter: StoreBoardId(port, 105) sends F5 B4 00 01 00 69 followed by
  // its check byte.
  return FramedCommand(port, 0xB4, 0x00, 0x01, 0x00, static_cast<std::uint8_t>(boardId));
}

int WriteFlashRecord(platform::SerialPort* port, const FlashRecord& record) {
  return FramedCommand(port, 0xB1, record[0], record[1], record[2], record[3]);
}

bool IsSkippedImageLine(std::string_view line) {
  // Comment lines, which include the ;BEGIN and ;END markers, are skipped. So is a line whose
  // first five characters are all blanks or control bytes, and so is an empty line.
  if (StartsWith(line, ";")) return true;
  for (const char c : line.substr(0, 5))
    if (static_cast<unsigned char>(c) > 0x20) return false;
  return true;
}

std::optional<FlashRecord> ParseImageLine(std::string_view line) {
  // Only the first eight characters are read and anything after them is ignored: "0A1B2C3D extra"
  // gives 0A 1B 2C 3D.
  if (line.size() < 8) return std::nullopt;
  FlashRecord record{};
  for (std::size_t k = 0; k < 4; ++k) {
    const int high = HexDigit(line[2 * k]);
    const int low = HexDigit(line[2 * k + 1]);
    // Any non-hex character among the eight rejects the whole line; upper and lower case digits
    // are both accepted.
    if (high < 0 || low < 0) return std::nullopt;
    record[k] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return record;
}

std::vector<std::string> SplitImageText(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The CR of a CRLF ending is dropped. A final newline adds no empty last line: "a\nb\n" gives
    // two lines, while "a\n\nb" gives three.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

int ProgramFlash(platform::SerialPort* port, const std::vector<std::string>& lines,
                 const std::function<void(int percent)>& progress) {
  std::vector<std::optional<FlashRecord>> records;
  // Because the whole image is parsed first, a bad line is reported before any record reaches the
  // flash.
  records.reserve(lines.size());
  for (const std::string& line : lines) {
    if (IsSkippedImageLine(line)) {
      // Skipped lines keep an empty slot, so record indices match line indices for the progress
      // count.
      records.emplace_back();
      continue;
    }
    const std::optional<FlashRecord> record = ParseImageLine(line);
    if (!record) return kProgramBadLine;
    records.push_back(record);
  }
  const std::size_t count = lines.size();
  for (std::size_t i = 0; i < count; ++i) {
    if (records[i]) {
      const int reply = WriteFlashRecord(port, *records[i]);
      // The reply byte -1 means no reply, 0 and 3 each return their own refusal code, and any
      // other value counts as accepted.
      if (reply < 0) return kProgramNoReply;
      if (reply == 0) return kProgramRefused;
      if (reply == 3) return kProgramRefusedThree;
    }
    // Progress peaks at (count-1)*100/count, for example 99 for 100 lines, and never reports 100.
    // With no lines, neither the loop nor the division runs.
    if (progress) progress(static_cast<int>(i * 100 / count));
  }
  return kProgramDone;
}

ImageCheck CheckImage(const std::vector<std::string>& lines) {
  using Fault = ImageCheck::Fault;
  ImageCheck check;
  // The markers: the first line and the last one that is not blank.
  std::size_t last = lines.size();
  while (last > 0 && TrimEnd(lines[last - 1]).empty()) --last;
  if (last == 0) {
    check.fault = Fault::Empty;
    return check;
  }
  // ";BEGIN" alone, or followed only by blanks, carries no name and is rejected.
  if (!StartsWith(lines[0], ";BEGIN") || TrimEnd(lines[0]).size() == 6) {
    check.fault = Fault::NoBegin;
    return check;
  }
  check.name = std::string(TrimEnd(std::string_view(lines[0]).substr(6)));
  const std::string_view end = TrimEnd(lines[last - 1]);
  // A single non-blank line cannot serve as both markers.
  if (last == 1 || !StartsWith(end, ";END ")) {
    check.fault = Fault::NoEnd;
    return check;
  }
  // The END's name must match the stored name byte for byte, after trailing blanks were trimmed
  // from both.
  if (end.substr(5) != check.name) {
    check.fault = Fault::OtherName;
    return check;
  }
  for (std::size_t i = 1; i + 1 < last; ++i) {
    if (IsSkippedImageLine(lines[i])) continue;
    if (!ParseImageLine(lines[i])) {
      check.fault = Fault::BadLine;
      // line is 1-based: a bad third line reports 3.
      check.line = static_cast<int>(i + 1);
      return check;
    }
    ++check.records;
  }
  // Placeholder is checked only after every record parsed, so a placeholder image with a bad line
  // reports BadLine instead.
  if (check.records == 0)
    check.fault = Fault::NoRecords;
  else if (StartsWith(check.name, "PLACEHOLDER"))
    check.fault = Fault::Placeholder;
  return check;
}

}  // namespace boardlink
