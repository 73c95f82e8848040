// The receiver types that the Tx board's converter tells apart, each by the range of readings
// its plug gives: what the simulator sets on a channel for a type name or a reading.
#pragma once

#include <array>
#include <string_view>

namespace boxsim {

// The reading of one receiver: a type name ("RF 433.92MHz", in any case) gives the middle of
// its range, a decimal number 0..1023 itself; anything else throws std::invalid_argument.
int ReceiverLevel(std::string_view nameOrReading);

// Up to four receivers separated by commas, channel 0 (the external input) first; a channel
// left out or left empty has nothing plugged in (reading 0). Throws std::invalid_argument.
std::array<int, 4> ReceiverLevels(std::string_view list);

}  // namespace boxsim
