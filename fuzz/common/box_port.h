// The pseudo-terminal of a target opened as the box's port, as the program opens a board's; the
// code's wait for a reply is wait (what the board does while the code waits).
#pragma once

#include "boardlink/board_link.h"
#include "common/fuzz_support.h"
#include "common/pty_port.h"
#include "platform/serial_port.h"

namespace fuzz {

inline platform::SerialPort* OpenBoxPort(PtyPort*& pty, platform::ReplyWait wait) {
  platform::SetReplyWait(wait);
  pty = new PtyPort;
  platform::SerialPort* port = boardlink::OpenBoxPort(pty->ComNumber());
  if (!port) Fail(__FILE__, __LINE__, "the pseudo-terminal does not open as a box port");
  return port;
}

}  // namespace fuzz
