// Decoding of the data acquisition unit's readings.
#include "plugins/core/dtlg_reading.h"

#include <charconv>
#include <cstdio>

#include "calc/calculator.h"
#include "frames/core/item_string.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/number_text.h"

namespace dtlg {

namespace {

// An optionally signed decimal integer, the whole text.
std::optional<std::int64_t> ParseDecimal(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;  // "+-1" is no number
  }
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

}  // namespace

DtlgReading DecodeReading(std::string_view reading, const std::vector<DtlgCommand>& commands,
                          Variables& vars) {
  DtlgReading out;
  if (reading.size() > kReadingMax) reading = reading.substr(0, kReadingMax);
  // Only the pieces matter: a CR or LF ends the reading rather than splitting it.
  const std::size_t eol = reading.find_first_of("\r\n");
  const std::vector<std::string> pieces = SplitText(reading.substr(0, eol), ',');
  if (pieces.size() < 3) return out;

  // Seconds as milliseconds: the unit gives three decimals; fewer are filled with zeros, digits
  // beyond the third dropped.
  std::string stamp(toolkit::TrimBlanks(pieces[1]));
  const std::size_t dot = stamp.find('.');
  std::string decimals = dot == std::string::npos ? std::string() : stamp.substr(dot + 1);
  if (stamp.find_first_of("0123456789") != std::string::npos &&
      decimals.find_first_not_of("0123456789") == std::string::npos) {
    decimals.resize(3, '0');
    stamp = stamp.substr(0, dot) + decimals;
  }
  const auto ms = ParseDecimal(stamp);
  const auto channel = ParseDecimal(toolkit::TrimBlanks(pieces[2]));
  const auto raw = toolkit::ParseFloat(pieces[0]);
  if (ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%06lld", static_cast<long long>(*ms));
    out.Time = text;
  }
  if (!channel) return out;
  out.Port = std::to_string(*channel);
  if (!ms || !raw) return out;
  for (const DtlgCommand& c : commands) {
    if (c.Channel != *channel) continue;
    vars.Value[1] = *raw;
    std::string value = c.Conversion;
    Evaluate(value, vars);
    out.Value = value;
    out.Name = c.Name;
    out.Unit = c.Unit;
    break;
  }
  return out;
}

std::optional<std::int64_t> ParsePointCount(std::string_view reply) {
  std::string_view text = toolkit::TrimBlanks(reply);
  text = text.substr(0, text.find('\n'));
  return ParseDecimal(toolkit::TrimBlanks(text));
}

DtlgRowParts RowParts(const DtlgReading& reading, std::string_view raw) {
  DtlgRowParts parts;
  auto add = [&](std::string name, std::string value) {
    parts.Attributes.emplace_back(std::move(name), std::move(value));
  };
  add("Channel", "Plugin");
  add("Desc", "Dtlg" + reading.Name);
  if (reading.Name != "-") {
    add("_DTime", reading.Time);
    add("Port", reading.Port);
    add(reading.Name, reading.Value);
    add(reading.Name + "U", reading.Unit);
    parts.Display = {reading.Name, reading.Value + reading.Unit};
  } else {
    std::string buffer(toolkit::TrimBlanks(raw.substr(0, kReadingMax)));
    // The row writer escapes what XML gives a meaning; control bytes, which XML cannot hold,
    // keep their place as '_'.
    for (char& b : buffer)
      if (static_cast<unsigned char>(b) < 0x20) b = '_';
    add("Port", reading.Port + "_Undefined");
    add("Buffer", buffer);
  }
  parts.IdText = "Dtlg" + reading.Name;
  return parts;
}

}  // namespace dtlg
