// A tiny serial client for the simulator's tests: opens a pseudo-terminal slave raw, as a
// program would, with plain POSIX calls.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/hang_limit.h"

using Bytes = std::vector<std::uint8_t>;

class PortClient {
 public:
  explicit PortClient(std::string path);
  ~PortClient();
  PortClient(const PortClient&) = delete;
  PortClient& operator=(const PortClient&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // Opens the port raw 8N1 at 115200 baud; false when the open fails.
  bool Open();
  void Close();

  void Send(const Bytes& bytes);
  // Up to count bytes, waiting at most timeout for all of them.
  Bytes Read(std::size_t count, std::chrono::milliseconds timeout = testwait::kHangLimit);
  // Sends and reads the reply of the given length.
  Bytes Ask(const Bytes& bytes, std::size_t replyLength);

  // Speed through the classic termios constants (B115200, B1000000, ...).
  bool SetSpeed(unsigned speedConstant);
  // Any rate, through termios2 with BOTHER.
  bool SetCustomSpeed(int baud);
  // The non-blocking exclusive flock that the program takes: 0, or the error.
  int TryLock();

 private:
  std::string path_;
  int fd_ = -1;
};

// One reading of the Tx board's converter on a receiver channel (0..3), through the register
// commands that select and start it; -1 when a reply is missing.
int ReadChannelLevel(PortClient& tx, int channel);

// In its own file: termios2 cannot share a file with <termios.h>.
bool SetBotherSpeed(int fd, int baud);
