// The program's wait for a board's reply, made to follow a simulated board's progress: for the
// tests whose box simulator shares a busy machine with them.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "boxsim.h"
#include "platform/serial_port.h"

// The program waits for a board's reply by the clock (ReadByteTimeout, about 100 ms). A simulated
// board shares a busy machine with the test, and may not have read the command yet when that
// time is up: the wait below first lets the board act on every byte sent to it (Settle), then
// waits by the clock as the program does, for what the board sends by its own time (a reply
// delay, the LF reports) or never (a silent board). A port that no board sits behind never
// answers, so it is not waited for at all. Installed by AwaitSimulatedReplies, until
// SetReplyWait(nullptr).
inline std::function<boxsim::Box*()> SimulatedBox;

inline int AwaitSimulatedReply(platform::SerialPort* port) {
  boxsim::Box* box = SimulatedBox ? SimulatedBox() : nullptr;
  const std::string fd = "/proc/self/fd/" + std::to_string(port->Fd());
  std::error_code ec;
  const std::string device = std::filesystem::read_symlink(fd, ec).string();
  const boxsim::Board* board = nullptr;
  if (box && device == box->Tx().DevicePath()) board = &box->Tx();
  if (box && device == box->Rx().DevicePath()) board = &box->Rx();
  if (!board) return port->ReadByte();
  board->Settle();
  for (int i = 0; i < 50; ++i) {
    if (const int byte = port->ReadByte(); byte >= 0) return byte;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// The box behind the ports, as box() gives it at each read (null when there is none).
inline void AwaitSimulatedReplies(std::function<boxsim::Box*()> box) {
  SimulatedBox = std::move(box);
  platform::SetReplyWait(AwaitSimulatedReply);
}
inline void AwaitSimulatedReplies(boxsim::Box* box) {
  AwaitSimulatedReplies([box] { return box; });
}

inline void StopAwaitingSimulatedReplies() {
  platform::SetReplyWait(nullptr);
  SimulatedBox = nullptr;
}

// For the life of a scope: a test, or one case of a table.
class ScopedSimulatedReplies {
 public:
  explicit ScopedSimulatedReplies(boxsim::Box& box) { AwaitSimulatedReplies(&box); }
  ~ScopedSimulatedReplies() { StopAwaitingSimulatedReplies(); }
  ScopedSimulatedReplies(const ScopedSimulatedReplies&) = delete;
  ScopedSimulatedReplies& operator=(const ScopedSimulatedReplies&) = delete;
};
