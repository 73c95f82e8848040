/*
 * Keeps the first command-line argument and the application title in function-local statics, and
 * reads switches out of the argument by plain substring search.
 */
#include "toolkit/core/program_args.h"

#include <algorithm>
#include <charconv>

namespace toolkit {
namespace {
// Built on first use, so a call from another file's static initialiser finds it already
// constructed.
std::string& FirstArg() {
  static std::string arg;
  return arg;
}
std::string& Title() {
  static std::string title;
  return title;
}
}  // namespace

const std::string& FirstArgument() {
  return FirstArg();
}
void SetFirstArgument(std::string argument) {
  FirstArg() = std::move(argument);
}
bool HasSwitch(std::string_view sw) {
  // The search is case-sensitive and unanchored, so "+SMALL" is also found in "+SMALL350".
  return FirstArg().find(sw) != std::string::npos;
}
int SwitchNumber(std::string_view argument, std::string_view sw, int min, int max) {
  const auto at = argument.find(sw);
  if (at == std::string_view::npos) return -1;
  const char* first = argument.data() + at + sw.size();
  const char* last = argument.data() + argument.size();
  const char* end = first;
  while (end != last && *end >= '0' && *end <= '9') ++end;
  if (end == first) return -1;
  long long value = 0;
  // Only unsigned digits are read, and min must not exceed max, as std::clamp requires. Example:
  // "+SMALL350" with 100..300 gives 300.
  if (std::from_chars(first, end, value).ec == std::errc::result_out_of_range) value = max;
  return static_cast<int>(std::clamp<long long>(value, min, max));
}

std::array<int, 4> ReceiverTypeSwitch(std::string_view argument) {
  std::array<int, 4> types{-1, -1, -1, -1};
  const std::size_t at = argument.find("+REC");
  if (at == std::string_view::npos) return types;
  // Only the first "+REC" counts. A non-hex character leaves -1, but the later positions are still
  // read, so "+REC3+NR" gives 3, -1, -1, -1.
  for (std::size_t k = 0; k < types.size() && at + 4 + k < argument.size(); ++k) {
    const char d = argument[at + 4 + k];
    if (d >= '0' && d <= '9') types[k] = d - '0';
    if (d >= 'A' && d <= 'F') types[k] = d - 'A' + 10;
    if (d >= 'a' && d <= 'f') types[k] = d - 'a' + 10;
  }
  return types;
}

const std::string& ApplicationTitle() {
  return Title();
}
void SetApplicationTitle(std::string title) {
  Title() = std::move(title);
}

}  // namespace toolkit
