// The data logger on any .dtlg commands and any readings of the unit: the run check either
// passes every command line with a valid name, a channel and a unit that fits in a row, or names
// the first one at fault, and never refuses a conversion (one that does not evaluate is its
// readings' business); every reading then decodes into a row whose values keep it whole.
//
// Input: lines. The first holds the six constants, "name=value" separated by blanks; the lines
// up to an empty one are the command lines (0xAC between their pieces), the rest readings.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calculator.h"
#include "common/fuzz_support.h"
#include "common/lines.h"
#include "plugins/core/dtlg_check.h"
#include "plugins/core/dtlg_reading.h"
#include "toolkit/core/byte_string.h"

namespace {

// A row value: the row writer escapes its markup, and the reading's control bytes never reach it.
void CheckValue(const std::string& v, const std::string& what) {
  for (char c : v)
    FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20, what + " holds a control byte: " + v);
}

void CheckReading(const std::string& reading, const std::vector<dtlg::DtlgCommand>& commands,
                  Variables& vars) {
  const dtlg::DtlgReading r = dtlg::DecodeReading(reading, commands, vars);
  FUZZ_CHECK(r.Time == "-" || (r.Time.size() >= 6 &&
                               r.Time.find_first_not_of("-0123456789") == std::string::npos),
             "the time: " + r.Time);
  if (r.Time != "-") {
    // The time stamp is in seconds: the time is its value in milliseconds.
    std::string_view line(reading);
    line = line.substr(0, std::min(line.find_first_of("\r\n"), dtlg::kReadingMax));
    const std::size_t comma = line.find(',');
    const std::string stamp(
        toolkit::TrimBlanks(line.substr(comma + 1, line.find(',', comma + 1) - comma - 1)));
    const double seconds = std::strtod(stamp.c_str(), nullptr);
    const double ms = static_cast<double>(std::stoll(r.Time));
    // The time is the stamp's milliseconds cut, the double its value rounded: at a whole
    // millisecond (0.99999999999999999999 s, 999 ms against 1000) they stand one apart.
    const double rounding = std::fabs(seconds * 1000) * 1e-14 + 1e-9;
    if (std::fabs(seconds) < 1e12)
      FUZZ_CHECK(std::fabs(ms - seconds * 1000) < 1 + rounding,
                 stamp + " s taken as " + r.Time + " ms");
  }
  FUZZ_CHECK(r.Port == "-" || r.Port.find_first_not_of("-0123456789") == std::string::npos,
             "the port: " + r.Port);
  if (r.Name != "-") {
    FUZZ_CHECK(dtlg::ValidMeasurementName(r.Name), r.Name);
    bool known = false;
    for (const dtlg::DtlgCommand& c : commands) known = known || c.Name == r.Name;
    FUZZ_CHECK(known, "a reading named after no command: " + r.Name);
  }
  const dtlg::DtlgRowParts parts = dtlg::RowParts(r, reading);
  for (const auto& [name, value] : parts.Attributes) {
    FUZZ_CHECK(!name.empty() && name.find_first_of("\" =<>&") == std::string::npos,
               "an attribute name: " + name);
    CheckValue(value, name);
  }
  CheckValue(parts.Display.second, "the display");
  FUZZ_CHECK(parts.IdText.find_first_of("\"/\\") == std::string::npos, parts.IdText);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = fuzz::Lines(fuzz::Text(data, size), 60);
  if (lines.empty()) return 0;
  std::array<dtlg::Constant, dtlg::kConstantCount> constants;
  std::size_t pos = 0;
  for (dtlg::Constant& c : constants) {
    if (pos >= lines[0].size()) break;
    std::size_t end = lines[0].find(' ', pos);
    if (end == std::string::npos) end = lines[0].size();
    const std::string pair = lines[0].substr(pos, end - pos);
    pos = end + 1;
    const std::size_t eq = pair.find('=');
    c.Name = pair.substr(0, eq);
    c.Value = eq == std::string::npos ? "" : pair.substr(eq + 1);
  }
  Variables vars;
  const int failed = dtlg::EvaluateConstants(constants, vars);
  FUZZ_CHECK(failed == 0 || (failed >= 2 && failed <= dtlg::kConstantCount + 1), "the slot");
  FUZZ_CHECK(vars.Count == dtlg::kConstantCount + 1 && vars.Name[1] == "x", "the table");

  std::size_t i = 1;
  std::vector<std::string> commandLines;
  for (; i < lines.size() && !lines[i].empty(); ++i) commandLines.push_back(lines[i]);
  std::vector<dtlg::DtlgCommand> commands;
  const std::optional<std::string> fault = dtlg::CheckCommands(commandLines, commands);
  if (fault) {
    FUZZ_CHECK(fault->rfind("ERROR with ", 0) == 0 && commands.empty(), *fault);
    FUZZ_CHECK(fault->rfind("ERROR with Conversion", 0) != 0, "a conversion refused: " + *fault);
    return 0;
  }
  FUZZ_CHECK(commands.size() == commandLines.size(), "a command lost");
  for (const dtlg::DtlgCommand& c : commands) {
    FUZZ_CHECK(dtlg::ValidMeasurementName(c.Name), "the name " + c.Name);
    FUZZ_CHECK(dtlg::CommandChannel(c.Command) == c.Channel, "the channel of " + c.Command);
    CheckValue(c.Unit, "the unit");
  }
  for (++i; i < lines.size(); ++i) CheckReading(lines[i], commands, vars);
  // A point count reads back as the number written.
  const std::int64_t n = static_cast<std::int64_t>(size) * 1000003 - 500;
  FUZZ_CHECK(dtlg::ParsePointCount(" +" + std::to_string(n) + "\n") == n || n < 0, "the count");
  for (const std::string& line : lines) dtlg::ParsePointCount(line);
  return 0;
}
