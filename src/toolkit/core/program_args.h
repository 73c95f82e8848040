// The program's command line and title as the rest of the system reads them.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// The first command-line argument: a single word in which the switches are run together.
const std::string& FirstArgument();
void SetFirstArgument(std::string argument);
// True when the first argument contains sw anywhere ("+IPC", "+NRZ", ...).
bool HasSwitch(std::string_view sw);

const std::string& ApplicationTitle();
void SetApplicationTitle(std::string title);

}  // namespace toolkit
