// Fixture of the window tests that run against the box simulator: the program folder and the
// scripted prompts of ProgramTest, and a simulated box whose port folder the program uses.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "boxsim.h"
#include "common/program_fixture.h"

class BoxProgramTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    box_ = std::make_unique<boxsim::Box>();
    setenv("TELLAVIX_PORTS", box_->PortFolder().c_str(), 1);
  }
  void TearDown() override {
    ProgramTest::TearDown();
    box_.reset();
    unsetenv("TELLAVIX_PORTS");
  }
  // Every byte a board has received, in order.
  static std::vector<std::uint8_t> Bytes(const boxsim::Board& board) {
    std::vector<std::uint8_t> out;
    for (const auto& b : board.Received()) out.push_back(b.value);
    return out;
  }

  std::unique_ptr<boxsim::Box> box_;
};
