// Serial ports by COM number, as the box's boards and the test controller are reached: raw 8N1
// without flow control, reads that never block, bounded writes, modem lines where the device
// has them, and an exclusive open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ComPort {
  int number;          // 1..127
  std::string device;  // path that opens it
};

// The COM ports of the machine in ascending order. With TELLAVIX_PORTS set, the entries named
// COMn of that folder (n as Windows writes it, without a leading zero; links to device nodes);
// otherwise /dev/ttyS0..31 as COM1..32,
// /dev/ttyUSB0..31 as COM33..64 and /dev/ttyACM0..31 as COM65..96, existing nodes only.
std::vector<ComPort> ListComPorts();
// The device of one COM number, or "" when the machine has none.
std::string ComDevice(int number);

// The COM number and the device it maps to, for the user: "COM3 (/dev/ttyS2)". Without a device
// the node it would map to; a number the map cannot have stands alone ("COM99").
std::string ComPortName(int number);
// Why the last SerialPort::Open of this thread failed, for the user: the COM number, the device
// it maps to and the system's reason, as "COM1 (/dev/ttyUSB0): Permission denied".
std::string LastOpenFailure();
// The same words for a failure with errno err (0 for a COM number that maps to no device).
std::string OpenFailureText(int comNumber, const std::string& device, int err);

// One port of a dual USB serial converter of the box's kind (FTDI), as /dev/serial/by-id names
// it: "usb-FTDI_Dual_RS232-HS-if00-port0" is interface 0. With TELLAVIX_PORTS set, the entries
// of that folder's by-id subfolder.
struct ConverterPort {
  std::string name;
  int interface;  // 0, 1, ... of the converter
  int com;        // COM number of its device in the COM map
  // The USB device the port belongs to: the name without "-ifNN-portM", whose last part after
  // '_' is the device's serial number ("usb-FTDI_Dual_RS232-HS_FT1234").
  std::string device;
};
// In the order of their names; a port whose device has no COM number is left out.
std::vector<ConverterPort> ListConverterPorts();

// A box's dual converter: one USB device with both interface 00 (the Tx board) and 01 (the Rx
// board). Another FTDI adapter on the machine has its own device and is no box.
struct BoxConverter {
  std::string device;
  std::string serial;
  int txCom;
  int rxCom;
};
// Every box found, in the order of the device names.
std::vector<BoxConverter> ListBoxConverters(const std::vector<ConverterPort>& ports);

class SerialPort {
 public:
  // Modem-line control at opening: -1 keeps the driver's state, 0 lowers, others raise.
  static SerialPort* Open(int comNumber, int baud, int rts, int dtr);
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Writes within 50 ms + 10 ms per byte, then waits (as long again at most) for the bytes to
  // leave the driver. Reports nothing, as the callers expect.
  void Write(const std::uint8_t* bytes, std::size_t count);
  // One byte if one is waiting, else -1.
  int ReadByte();
  // Whatever has arrived, up to max bytes; 0 when nothing (or the device failed).
  std::size_t Read(std::uint8_t* buffer, std::size_t max);
  // Drops pending output (received bytes stay), clears a break condition.
  void PurgeOutput();
  void SetDtr(bool on);
  void SetRts(bool on);
  // False when the driver refuses the rate.
  bool SetBaud(int baud);
  int Baud() const { return baud_; }
  int Fd() const { return fd_; }
  // Empty while the device works; once a read or write failed, or the line hung up (a
  // converter unplugged), what went wrong. A failed port stays failed.
  std::string Failure();
  // The device is gone: the line hung up, or a read or write failed with EIO, ENODEV or ENXIO
  // (an unplugged converter). Then Failure() says how; a port that is gone stays gone.
  bool Gone();

 private:
  explicit SerialPort(int fd) : fd_(fd) {}
  void SetModemLine(int line, bool on);
  void NoteError();
  int fd_;
  int baud_ = 0;
  std::string failure_;
  bool gone_ = false;
};

// Port helpers that accept a closed (null) port: reads return -1 at once, drains do nothing.
// Up to 50 reads 2 ms apart: the byte, or -1.
int ReadByteTimeout(SerialPort* port);
// What ReadByteTimeout does instead for an open port, while set (null: the reads above). A test
// whose simulated board shares a busy machine puts a wait here that gives the board the time it
// takes, so that no reply comes late by the clock.
using ReplyWait = int (*)(SerialPort* port);
void SetReplyWait(ReplyWait wait);
// Discards whatever input is pending.
void DrainInput(SerialPort* port);

}  // namespace platform
