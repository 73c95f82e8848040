// Fixture of the window tests that run against the box simulator: the program folder and the
// scripted prompts of ProgramTest, and a simulated box whose port folder the program uses.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boxsim.h"
#include "common/hang_limit.h"
#include "common/program_fixture.h"
#include "platform/serial_port.h"

// A reply of the simulated boards is awaited for as long as the simulator takes on a busy machine
// (up to the hang limit, for a test that fails); a port that no board sits behind never answers,
// so it is not waited for at all. Installed by AwaitSimulatedReplies, for the test that needs it.
inline boxsim::Box* SimulatedBox = nullptr;

inline int AwaitSimulatedReply(platform::SerialPort* port) {
  const std::string fd = "/proc/self/fd/" + std::to_string(port->Fd());
  std::error_code ec;
  const std::string device = std::filesystem::read_symlink(fd, ec).string();
  if (device != SimulatedBox->Tx().DevicePath() && device != SimulatedBox->Rx().DevicePath())
    return port->ReadByte();
  int b = -1;
  testwait::Eventually([&] { return (b = port->ReadByte()) >= 0; },
                       [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
  return b;
}

// Until SetReplyWait(nullptr): a board of `box` that answers is never late by the clock.
inline void AwaitSimulatedReplies(boxsim::Box* box) {
  SimulatedBox = box;
  platform::SetReplyWait(AwaitSimulatedReply);
}

class BoxProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    box_ = std::make_unique<boxsim::Box>();
    setenv("TELLAVIX_PORTS", box_->PortFolder().c_str(), 1);
  }
  void TearDown() override {
    ProgramTest::TearDown();
    platform::SetReplyWait(nullptr);
    box_.reset();
    unsetenv("TELLAVIX_PORTS");
  }
  // Pumps the program until done(), or the hang limit for a test that fails.
  template <class Done>
  bool PumpUntil(Done done) {
    return testwait::Eventually(done,
                                [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  }
  // Every byte a board has received, in order.
  static std::vector<std::uint8_t> Bytes(const boxsim::Board& board) {
    std::vector<std::uint8_t> out;
    for (const auto& b : board.Received()) out.push_back(b.value);
    return out;
  }

  std::unique_ptr<boxsim::Box> box_;
};
