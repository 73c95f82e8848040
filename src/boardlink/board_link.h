// The byte commands that the PC sends to the box's two boards outside the LF frames, and the
// identification of a board by them. Qt-free: the hardware window, the maintenance tests, the
// LF activity monitor and the library build all talk to the boards through these.
//
// Every byte is written on its own and flushed; a reply byte is awaited at most about 100 ms
// (-1 when none came).
//
//   framed command   F5 cc <10 ms> p1 p2 p3 p4 ck    one reply byte
//                    ck = FF - ((F5 + cc + p1 + p2 + p3 + p4) & FF)
//     F5 B8 00 01 00 00 51    -> the board ID: Tx 105 (69h), Rx 150 (96h)
//     F5 B2 00 00 00 00 58    -> the first version number
//   version query    07 00                  -> F8, the second and the third version number
//   register write   0C 80 rr vv (at once)  -> two bytes, discarded
//   register read    0C 00 rr 00 (at once)  -> two bytes, the second is the register's value
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {
class SerialPort;
}

// A port as the boards' exchanges take it: null when closed.
using PortHandle = platform::SerialPort*;

namespace boardlink {

inline constexpr int kTxBoardId = 105;
inline constexpr int kRxBoardId = 150;

// The opening every board exchange starts with: 115200 baud with RTS and DTR low, 50 ms, the
// pending output dropped, RTS and DTR raised, 50 ms. Null when the port cannot be opened.
platform::SerialPort* OpenBoxPort(int comNumber);
// Drops pending output, lowers DTR and RTS, closes the port and nulls it; nothing when null.
void ClosePort(platform::SerialPort*& port);

// A closed (null) port takes the writes and answers nothing.
void WriteByte(platform::SerialPort* port, std::uint8_t b);
void WriteBytes(platform::SerialPort* port, const std::uint8_t* bytes, std::size_t count);
// One non-blocking read: the byte, or -1.
int ReadByte(platform::SerialPort* port);
// Drops pending output; received bytes stay.
void FlushPort(platform::SerialPort* port);
// RTS low, 10 ms, RTS high.
void PulseRts(platform::SerialPort* port);
// True when the rate is refused (or the port is closed).
bool SetBaudRate(platform::SerialPort* port, int baud);

std::uint8_t FramedCheckByte(std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                             std::uint8_t p3, std::uint8_t p4);
// The reply byte, or -1.
int FramedCommand(platform::SerialPort* port, std::uint8_t command, std::uint8_t p1,
                  std::uint8_t p2, std::uint8_t p3, std::uint8_t p4);

void WriteRegister(platform::SerialPort* port, int reg, int value);
// The register's value, or -1 without a second reply byte.
int ReadRegister(platform::SerialPort* port, int reg);

// The version query's reply; it ends at the first byte that is wrong or missing.
struct VersionReply {
  bool marked = false;  // the first byte was F8
  int minor = -1;       // -1: not received
  int build = -1;
};
VersionReply QueryVersion(platform::SerialPort* port);

// The first step of an identification that failed.
enum class IdentifyFault {
  None,
  NoId,           // B8 unanswered
  WrongId,        // B8 answered with another board's ID
  NoMajor,        // B2 unanswered
  NoVersionMark,  // the version query's first byte is not F8
  NoMinor,
  NoBuild,
};

// The test of one port asks the ID first; the search over all ports asks the version first.
enum class IdentifyOrder { IdFirst, VersionFirst };

struct BoardIdentity {
  IdentifyFault fault = IdentifyFault::None;
  // Each number as it came, -1 when its step was not reached or got no byte.
  int id = -1;
  int major = -1;
  int minor = -1;
  int build = -1;
};

// B8 and B2 in the given order, then the version query, stopping at the first failing step.
BoardIdentity IdentifyBoard(platform::SerialPort* port, int boardId, IdentifyOrder order);

}  // namespace boardlink
