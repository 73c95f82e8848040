/*
 * Implements the update's plain rules with the standard library only. MakeUpdateNames derives
 * every path from the running program's path. ModeFromSetting and CheckDue decide whether a
 * start-up check runs, comparing day numbers from DayNumber. SplitLines, ParseSize, IsHexDigest
 * and HistoryMarkup read the downloaded text files.
 */
#include "maintenance/update_rules.h"

#include <cctype>
#include <cstdio>

#include "toolkit/core/byte_string.h"

namespace {

// Days since the civil epoch for a proleptic Gregorian date (no time zone, no DST involved).
long DayNumber(int y, int m, int d) {
  // January and February count in the previous year, so the leap day falls at the end of a
  // March-based year.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  // Day of the March-based year: 1 March (m=3) gives (0+2)/5+0 = 0, and 1 January (m=1) gives
  // (1530+2)/5+0 = 306.
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe;
}

// Reads exactly count digits at pos; false when the text is too short or a character is not a
// digit.
bool Digits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
  if (text.size() < pos + count) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

UpdateNames MakeUpdateNames(const std::string& programPath) {
  UpdateNames n;
  const auto slash = programPath.rfind('/');
  // Without a '/', the folder is ".", so a bare name gives "./name".
  n.folder = slash == std::string::npos ? "." : programPath.substr(0, slash);
  std::string file = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
  // Only the file's own name marks the new copy: a folder may well be called "x(2)".
  for (std::string_view mark : {"(2)", "(copie)"}) {
    // Only the first mark found is removed, and "(2)" is looked for before "(copie)".
    if (const auto at = file.find(mark); at != std::string::npos) {
      file.erase(at, mark.size());
      n.isNewCopy = true;
      break;
    }
  }
  n.fileName = file;
  const auto dot = file.rfind('.');
  // A leading dot is no extension: ".cfg" keeps the name ".cfg", while "a.exe" gives "a" and
  // ".exe".
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : file.substr(dot);
  n.name = file.substr(0, file.size() - ext.size());
  n.program = n.folder + "/" + file;
  n.newCopy = n.folder + "/" + n.name + "(2)" + ext;
  n.settings = n.folder + "/" + n.name + ".upd";
  return n;
}

int ModeFromSetting(int stored) {
  return stored > 3 ? 4 : 1;
}

bool CheckDue(std::string_view dateVerif, int mode, const std::tm& now) {
  if (mode == 4) return false;
  int y = 0, m = 0, d = 0;
  // The separators at positions 4 and 7 are not checked, and day 31 passes for any month; a text
  // that does not parse makes the check due.
  if (!Digits(dateVerif, 0, 4, y) || !Digits(dateVerif, 5, 2, m) || !Digits(dateVerif, 8, 2, d) ||
      m < 1 || m > 12 || d < 1 || d > 31)
    return true;
  // A check stored at 2016-04-30 23h59 and a current time of 2016-05-01 00h01 give 1, so the check
  // is due; the same day gives 0, and a future date gives a negative value.
  return DayNumber(now.tm_year + 1900, now.tm_mon + 1, now.tm_mday) - DayNumber(y, m, d) > 0;
}

std::string FormatUpdateDate(const std::tm& t) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02dh%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min);
  return buf;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    // When start passes the last LF the loop ends, so an empty text gives no lines.
    start = end + 1;
  }
  return lines;
}

std::optional<std::int64_t> ParseSize(std::string_view text) {
  text = toolkit::TrimBlanks(text);
  // At most 18 digits keeps v below 10^18, under the int64 maximum, so the loop cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}

bool IsHexDigest(std::string_view text) {
  // Only the first 64 characters are tested; any text after them is allowed.
  if (text.size() < 64) return false;
  for (std::size_t i = 0; i < 64; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

std::vector<HistoryLine> HistoryMarkup(const std::vector<std::string>& lines) {
  std::vector<HistoryLine> out;
  bool blue = false, red = false;
  HistoryColour colour = HistoryColour::Black;
  for (const std::string& raw : lines) {
    HistoryLine line;
    line.text = raw;
    // Compared as unsigned char because char may be signed.
    if (!line.text.empty() && static_cast<unsigned char>(line.text[0]) == 0xA4) {
      blue = !blue;
      colour = blue ? HistoryColour::Blue : HistoryColour::Black;
      line.text.erase(0, 1);
    }
    if (!line.text.empty() && line.text[0] == '$') {
      red = !red;
      colour = red ? HistoryColour::Red : HistoryColour::Black;
      line.text.erase(0, 1);
    }
    line.colour = colour;
    // Weight is judged after the markers are removed; an empty line is never bold.
    line.bold = !line.text.empty() && line.text[0] != ' ';
    out.push_back(std::move(line));
  }
  return out;
}
