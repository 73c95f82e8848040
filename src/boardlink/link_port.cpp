/*
 * Forwards each LinkPort call to the board_link and platform byte functions on the held port, so a
 * closed link passes them a null port. The port is closed whenever another one replaces it and
 * when the link is destroyed.
 */
#include "boardlink/link_port.h"

#include "boardlink/board_link.h"
#include "platform/serial_port.h"

namespace boardlink {

LinkPort::~LinkPort() {
  Close();
}

void LinkPort::Attach(platform::SerialPort* port) {
  // Attaching the port already held must not close it.
  if (port == port_) return;
  Close();
  port_ = port;
}

void LinkPort::Close() {
  FlushPort(port_);
  ClosePort(port_);
}

void LinkPort::Write(std::span<const std::uint8_t> bytes) {
  WriteBytes(port_, bytes.data(), bytes.size());
}

void LinkPort::WriteByte(std::uint8_t b) {
  boardlink::WriteByte(port_, b);
}

int LinkPort::ReadByte() {
  return boardlink::ReadByte(port_);
}

int LinkPort::ReadByteTimeout() {
  return platform::ReadByteTimeout(port_);
}

void LinkPort::Drain() {
  platform::DrainInput(port_);
}

void LinkPort::PulseRts() {
  boardlink::PulseRts(port_);
}

void LinkPort::WriteRegister(int reg, int value) {
  boardlink::WriteRegister(port_, reg, value);
}

}  // namespace boardlink
