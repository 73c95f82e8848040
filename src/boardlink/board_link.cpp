/*
 * Implements the board exchanges over a platform serial port. The thin wrappers let a null port
 * stand for a closed one. FramedCommand sends the F5 frame with its check byte, and the register
 * and version exchanges read a fixed number of reply bytes. IdentifyBoard runs the ID and
 * first-version framed commands as two lambdas in the requested order, stops at the first fault,
 * and only then sends the version query, copying every number it received into the result.
 */
#include "boardlink/board_link.h"

#include <chrono>
#include <thread>

#include "platform/serial_port.h"

namespace boardlink {
namespace {

// Blocks the calling thread; every exchange below is synchronous and pauses with it between steps.
void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

void WriteBytes(platform::SerialPort* port, const std::uint8_t* bytes, std::size_t count) {
  if (port && count > 0) port->Write(bytes, count);
}

int ReadByte(platform::SerialPort* port) {
  return port ? port->ReadByte() : -1;
}

void FlushPort(platform::SerialPort* port) {
  if (port) port->PurgeOutput();
}

void PulseRts(platform::SerialPort* port) {
  if (!port) return;
  port->SetRts(false);
  Sleep(10);
  port->SetRts(true);
}

bool SetBaudRate(platform::SerialPort* port, int baud) {
  return !port || !port->SetBaud(baud);
}

platform::SerialPort* OpenBoxPort(int comNumber) {
  platform::SerialPort* port = platform::SerialPort::Open(comNumber, 115200, 0, 0);
  if (!port) return nullptr;
  Sleep(50);
  port->PurgeOutput();
  port->SetDtr(true);
  port->SetRts(true);
  Sleep(50);
  return port;
}

// The handle is taken by reference so the caller's copy is nulled after the delete, and a second
// call then returns at once.
void ClosePort(platform::SerialPort*& port) {
  if (!port) return;
  port->PurgeOutput();
  port->SetDtr(false);
  port->SetRts(false);
  delete port;
  port = nullptr;
}

void WriteByte(platform::SerialPort* port, std::uint8_t b) {
  WriteBytes(port, &b, 1);
}

std::uint8_t FramedCheckByte(std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                             std::uint8_t p3, std::uint8_t p4) {
  // The sum is unsigned and only its low byte counts. For the ID request, F5h+B8h+00+01 = 1AEh,
  // whose low byte is AEh, and FFh-AEh = 51h is the check byte.
  const unsigned sum = 0xF5u + command + p1 + p2 + p3 + p4;
  return static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
}

int FramedCommand(platform::SerialPort* port, std::uint8_t command, std::uint8_t p1,
                  std::uint8_t p2, std::uint8_t p3, std::uint8_t p4) {
  WriteByte(port, 0xF5);
  WriteByte(port, command);
  // The 10 ms pause falls between the command byte and its four parameters, as the frame layout
  // requires.
  Sleep(10);
  for (std::uint8_t p : {p1, p2, p3, p4}) WriteByte(port, p);
  WriteByte(port, FramedCheckByte(command, p1, p2, p3, p4));
  return platform::ReadByteTimeout(port);
}

void WriteRegister(platform::SerialPort* port, int reg, int value) {
  const std::uint8_t bytes[4] = {0x0C, 0x80, static_cast<std::uint8_t>(reg),
                                 static_cast<std::uint8_t>(value)};
  WriteBytes(port, bytes, 4);
  // Both reply bytes are read and dropped, so they are not taken as the reply to the next command.
  platform::ReadByteTimeout(port);
  platform::ReadByteTimeout(port);
}

int ReadRegister(platform::SerialPort* port, int reg) {
  const std::uint8_t bytes[4] = {0x0C, 0x00, static_cast<std::uint8_t>(reg), 0x00};
  WriteBytes(port, bytes, 4);
  platform::ReadByteTimeout(port);
  // The first reply byte is discarded; a missing second byte gives -1 even when the first came.
  return platform::ReadByteTimeout(port);
}

VersionReply QueryVersion(platform::SerialPort* port) {
  VersionReply reply;
  WriteByte(port, 0x07);
  WriteByte(port, 0x00);
  // Any first byte other than F8, including a timeout's -1, leaves marked false and both numbers
  // at -1.
  reply.marked = platform::ReadByteTimeout(port) == 0xF8;
  if (!reply.marked) return reply;
  reply.minor = platform::ReadByteTimeout(port);
  // A missing minor ends the query here, so build stays -1 and is never read.
  if (reply.minor < 0) return reply;
  reply.build = platform::ReadByteTimeout(port);
  return reply;
}

BoardIdentity IdentifyBoard(platform::SerialPort* port, int boardId, IdentifyOrder order) {
  BoardIdentity identity;
  // The reply is stored even when it is -1 or wrong, so a WrongId result carries the other board's
  // ID for the log.
  auto askId = [&] {
    const int reply = FramedCommand(port, 0xB8, 0x00, 0x01, 0x00, 0x00);
    identity.id = reply;
    if (reply < 0)
      identity.fault = IdentifyFault::NoId;
    else if (reply != boardId)
      identity.fault = IdentifyFault::WrongId;
    return identity.fault == IdentifyFault::None;
  };
  auto askMajor = [&] {
    identity.major = FramedCommand(port, 0xB2, 0, 0, 0, 0);
    if (identity.major < 0) identity.fault = IdentifyFault::NoMajor;
    return identity.fault == IdentifyFault::None;
  };
  // Because of &&, the second lambda runs only when the first succeeded. With VersionFirst, a
  // silent B2 gives NoMajor, B8 is never sent, and id stays -1.
  const bool firstTwo =
      order == IdentifyOrder::IdFirst ? askId() && askMajor() : askMajor() && askId();
  if (!firstTwo) return identity;
  // Reached only when both framed commands succeeded. Minor and build are copied before the fault
  // is chosen, so a NoBuild result still carries the minor.
  const VersionReply version = QueryVersion(port);
  identity.minor = version.minor;
  identity.build = version.build;
  if (!version.marked)
    identity.fault = IdentifyFault::NoVersionMark;
  else if (version.minor < 0)
    identity.fault = IdentifyFault::NoMinor;
  else if (version.build < 0)
    identity.fault = IdentifyFault::NoBuild;
  return identity;
}

}  // namespace boardlink
