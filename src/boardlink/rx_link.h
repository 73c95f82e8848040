// The byte exchanges with the Rx board (the RF receiver) beside the register commands: the
// speed switch into its sample stream.
//
//   04 00   -> FB   the board goes to 1,000,000 baud and streams two 4-channel samples a byte;
//                   the PC then sets its side of the port to the same rate
#pragma once

#include <string>

#include "boardlink/link_port.h"

namespace boardlink {

// The Rx board's link: it owns the Rx port.
class RxLink : public LinkPort {
 public:
  // The speed switch: empty once the board streams and the PC reads at its rate, else the log
  // line that says which step failed.
  std::string StartSampleStream();
};

}  // namespace boardlink
