// The data logger's run check: the constants loaded into the calculator's variables and each
// command line of the file split, checked and turned into a command with its channel.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugins/core/dtlg_file.h"

struct Variables;

namespace dtlg {

// One checked command line.
struct DtlgCommand {
  std::string Name;
  std::string Command;
  std::string Conversion;
  std::string Unit;
  int Channel = -1;  // -1: the command names no channel and no reading matches it
};

// The channel of a command: the one to three decimal digits after its first '@' ("(@104)" and
// "(@104,105)" give 104); -1 without '@'; nullopt when no digit follows the '@'.
std::optional<int> CommandChannel(std::string_view command);

// A measurement name goes into attribute names and into the row's ID (and so into a file name):
// letters, digits and '_' only, at least one.
bool ValidMeasurementName(std::string_view name);
// Why the name cannot be a measurement's (not valid as above, not an XML name, or the name of an
// attribute that every reading's row has, itself or with "U"), or "" when it can.
std::string MeasurementNameFault(std::string_view name);

// Slot 1 := "x", slots 2..7 := the constants, Count := 7. A value that is not a number leaves its
// slot's value as it was; the result is the slot of the last such constant, or 0.
int EvaluateConstants(const std::array<Constant, kConstantCount>& constants, Variables& vars);

// Checks the command lines (the L-key texts, in order): name, command, channel and unit. The
// conversion is left to each reading. The commands in order, or the log line of the first
// fault; commands is filled only on success.
std::optional<std::string> CheckCommands(const std::vector<std::string>& lines,
                                         std::vector<DtlgCommand>& commands);

}  // namespace dtlg
