// The program's first argument, in which the switches stand together: a switch is there when its
// text is anywhere in it; the digits right after "+SMALL" give a height kept to 100..4000 (-1
// when none follow); the four characters after "+REC" each give a receiver type 0..15 when they
// are hexadecimal digits, and leave the channel as it was measured otherwise.
//
// Input: the first argument.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fuzz_support.h"
#include "toolkit/core/program_args.h"

namespace {

constexpr std::string_view kSwitches[] = {
    "+IPC",  "+SIMU", "+NRZ",        "+SMALL", "+EMUL",       "+DEBUG", "+REC",
    "+COM1", "+LOS",  "+ENDURANCES", "+EV3",   "+ALERTDEBUG", "+DRUCK", "+DTLG"};

int Hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string argument(reinterpret_cast<const char*>(data), size);
  toolkit::SetFirstArgument(argument);
  FUZZ_CHECK(toolkit::FirstArgument() == argument, "the argument is kept otherwise");
  for (std::string_view sw : kSwitches)
    FUZZ_CHECK(toolkit::HasSwitch(sw) == (argument.find(sw) != std::string::npos), std::string(sw));

  const int height = toolkit::SwitchNumber(argument, "+SMALL", 100, 4000);
  const std::size_t at = argument.find("+SMALL");
  std::string digits;
  for (std::size_t i = at == std::string::npos ? argument.size() : at + 6;
       i < argument.size() && argument[i] >= '0' && argument[i] <= '9'; ++i)
    digits += argument[i];
  if (digits.empty()) {
    FUZZ_CHECK(height == -1, "a height without digits");
  } else {
    // The value's order of magnitude, whatever its length: leading zeros do not count.
    const std::size_t first = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string significant = digits.substr(first);
    const long long value = significant.size() > 4 ? 4001 : std::stoll("0" + significant);
    FUZZ_CHECK(height == std::clamp<long long>(value, 100, 4000), digits);
  }

  const std::array<int, 4> types = toolkit::ReceiverTypeSwitch(argument);
  const std::size_t rec = argument.find("+REC");
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t p = rec == std::string::npos ? argument.size() : rec + 4 + k;
    const int want = p < argument.size() ? Hex(argument[p]) : -1;
    FUZZ_CHECK(types[k] == want, "channel " + std::to_string(k + 1));
  }
  return 0;
}
