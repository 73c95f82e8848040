// The program's command line and title as the rest of the system reads them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace toolkit {

// The first command-line argument: a single word in which the switches are run together.
const std::string& FirstArgument();
void SetFirstArgument(std::string argument);
// True when the first argument contains sw anywhere ("+IPC", "+NRZ", ...).
bool HasSwitch(std::string_view sw);

// The number written right after the first sw of argument ("+SMALL350"), kept to min..max (a
// number too long for any integer counts as max); -1 when no digit follows sw or sw is absent.
int SwitchNumber(std::string_view argument, std::string_view sw, int min, int max);
// The receiver types "+REC" gives channels 1 to 4 ("+REC0302"): one hexadecimal digit each
// (0..15), -1 where the argument ends or another character stands.
std::array<int, 4> ReceiverTypeSwitch(std::string_view argument);

const std::string& ApplicationTitle();
void SetApplicationTitle(std::string title);

}  // namespace toolkit
