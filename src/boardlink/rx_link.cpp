/*
 * Switches the Rx board into its sample stream; the PC changes its own port speed only after the
 * FB reply arrives.
 */
#include "boardlink/rx_link.h"

#include "boardlink/board_link.h"

namespace boardlink {

std::string RxLink::StartSampleStream() {
  WriteByte(0x04);
  WriteByte(0x00);
  if (ReadByteTimeout() != 0xFB) return "Hardware command 0x04 not recognized";
  if (SetBaudRate(port_, 1000000)) return "Error to change the baudrate on this port";
  return {};
}

}  // namespace boardlink
