// Fixture of the window tests that run against the box simulator: the program folder and the
// scripted prompts of ProgramTest, and a simulated box whose port folder the program uses.
#pragma once

#include <QCoreApplication>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "boxsim.h"
#include "common/hang_limit.h"
#include "common/program_fixture.h"
#include "common/simulated_replies.h"
#include "platform/serial_port.h"

class BoxProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    box_ = std::make_unique<boxsim::Box>();
    setenv("TELLAVIX_PORTS", box_->PortFolder().c_str(), 1);
    AwaitSimulatedReplies([this] { return box_.get(); });
  }
  void TearDown() override {
    ProgramTest::TearDown();
    StopAwaitingSimulatedReplies();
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
