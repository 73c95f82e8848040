// The port that one board's link owns, and the byte primitives every exchange with that board
// is built from. Null (closed) until a connection hands it the port it identified the board on;
// closed again by the link's owner or when the link goes.
#pragma once

#include <cstdint>
#include <span>

namespace platform {
class SerialPort;
}

namespace boardlink {

class LinkPort {
 public:
  LinkPort() = default;
  ~LinkPort();
  LinkPort(const LinkPort&) = delete;
  LinkPort& operator=(const LinkPort&) = delete;

  // The port, null while closed. Readers on another thread (the reception tick) take it here
  // and use it only while the link is not closed.
  platform::SerialPort* Port() const { return port_; }
  bool IsOpen() const { return port_ != nullptr; }
  // Holds port from now on (null: closed); a port held before is closed first.
  void Attach(platform::SerialPort* port);
  // Drops pending output, lowers DTR and RTS and closes the port; nothing when closed.
  void Close();

  // With the port closed, writes do nothing and reads return -1 at once.
  void Write(std::span<const std::uint8_t> bytes);
  void WriteByte(std::uint8_t b);
  // One non-blocking read: the byte or -1.
  int ReadByte();
  // Up to 50 reads 2 ms apart: the byte or -1.
  int ReadByteTimeout();
  // Discards pending input.
  void Drain();
  // RTS low, 10 ms, RTS high: resets what the board is doing.
  void PulseRts();
  // The register command 0C 80 rr vv and its two reply bytes (see board_link.h).
  void WriteRegister(int reg, int value);

 protected:
  platform::SerialPort* port_ = nullptr;
};

}  // namespace boardlink
