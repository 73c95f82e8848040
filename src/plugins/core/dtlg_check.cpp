// The data logger's run check.
#include "plugins/core/dtlg_check.h"

#include <algorithm>

#include "calc/calculator.h"
#include "frames/core/item_string.h"
#include "frames/core/row_names.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/number_text.h"

namespace dtlg {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string Numbered(const char* field, std::size_t i) {
  return std::string("ERROR with ") + field + " field in command " + std::to_string(i + 1);
}

}  // namespace

// Digits are read only right after the first '@', and at most three of them. "(@104,105)" stops at
// the comma and gives 104, and "@1234" gives 123. A command without '@' gives -1, the same value
// as DtlgCommand's default.
std::optional<int> CommandChannel(std::string_view command) {
  const std::size_t at = command.find('@');
  if (at == std::string_view::npos) return -1;
  int channel = 0, digits = 0;
  for (std::size_t i = at + 1; i < command.size() && digits < 3 && IsDigit(command[i]); ++i) {
    channel = channel * 10 + (command[i] - '0');
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  return channel;
}

// Only the ASCII ranges pass, so any byte of 0x80 or above makes the name invalid.
bool ValidMeasurementName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
  });
}

std::string MeasurementNameFault(std::string_view name) {
  if (!ValidMeasurementName(name)) return "letters, digits and '_' only, at least one";
  // The attributes of a reading's row besides the measurement's two.
  static const std::initializer_list<std::string_view> kFixed = {
      "_RTime", "_ATime", "_PTime", "Channel", "Desc", "_DTime", "Port"};
  // A reading's row carries both the name and the name with "U" as attributes. Both must therefore
  // be free, and a fault in the second is labelled as the unit attribute's.
  std::string why = AttributeNameFault(name, kFixed);
  if (why.empty()) {
    why = AttributeNameFault(std::string(name) + "U", kFixed);
    if (!why.empty()) why = "its unit attribute " + why;
  }
  return why;
}

// Slot 0 is left alone. Slot 1 is "x", which DecodeReading fills with each raw reading. The six
// constants go to slots 2 to 7, so Count is 7, the last slot used. If the constants in slots 3 and
// 6 fail to parse, the result is 6.
int EvaluateConstants(const std::array<Constant, kConstantCount>& constants, Variables& vars) {
  int failed = 0;
  vars.Name[1] = "x";
  for (int r = 0; r < kConstantCount; ++r) {
    const int slot = r + 2;
    vars.Name[slot] = constants[r].Name;
    vars.Text[slot] = constants[r].Value;
    if (const auto v = toolkit::ParseFloat(constants[r].Value))
      vars.Value[slot] = *v;
    else
      failed = slot;
  }
  vars.Count = kConstantCount + 1;
  return failed;
}

std::optional<std::string> CheckCommands(const std::vector<std::string>& lines,
                                         std::vector<DtlgCommand>& commands) {
  std::vector<DtlgCommand> checked;
  checked.reserve(lines.size());
  // The first fault returns at once. Commands are gathered in checked and moved out only after
  // every line passes, so the caller's vector is untouched on failure.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::string> pieces = SplitText(lines[i], kItemEnd);
    if (pieces.empty()) return Numbered("Name", i) + " (the line is empty)";
    if (pieces[0].empty()) return Numbered("Name", i) + " (the name is empty)";
    // This check is repeated inside MeasurementNameFault. It runs first so that a bad character
    // gets this shorter message.
    if (!ValidMeasurementName(pieces[0]))
      return Numbered("Name", i) + " (a name is letters, digits and '_' only)";
    const std::string why = MeasurementNameFault(pieces[0]);
    if (!why.empty()) return Numbered("Name", i) + " (" + why + ")";
    DtlgCommand c;
    c.Name = pieces[0];
    // An empty command would be a write of nothing: the unit would never be configured.
    if (pieces.size() < 2 || toolkit::TrimBlanks(pieces[1]).empty()) return Numbered("Command", i);
    c.Command = pieces[1];
    const std::optional<int> channel = CommandChannel(c.Command);
    // A '@' with no digit is a fault. No '@' at all passes, with channel -1.
    if (!channel) return Numbered("Command", i) + " (no channel number after '@')";
    c.Channel = *channel;
    if (pieces.size() > 2) c.Conversion = pieces[2];
    if (pieces.size() > 3) c.Unit = pieces[3];
    // The unit is a row value in double quotes.
    if (std::any_of(c.Unit.begin(), c.Unit.end(),
                    [](char b) { return b == '"' || static_cast<unsigned char>(b) <= 0x20; }))
      return Numbered("Unit", i);
    // The conversion is not checked: one that does not evaluate gives the calculator's error
    // text as its channel's value, and the other channels' readings are kept.
    checked.push_back(std::move(c));
  }
  commands = std::move(checked);
  return std::nullopt;
}

}  // namespace dtlg
