// Letting the message loop run from inside long operations.
#pragma once

#include "toolkit/core/hooks.h"

namespace toolkit {

// Runs pending events, at most about once a millisecond (cheap enough for a per-sample loop).
void ProcessMessages();
// Tests: run the event loop on every call instead.
void SetPumpEveryCall(bool everyCall);
// Waits ms milliseconds while letting the message loop run.
void SleepPumping(int ms);

// The Qt event loop as the toolkit's Qt-free hook has it: the main window installs it.
class QtMessageLoop final : public MessageLoop {
 public:
  void ProcessMessages() override;
  void Post(std::function<void()> call) override;
  void SleepPumping(int ms) override;
  // A QTimer of the GUI thread.
  std::unique_ptr<LoopTimer> NewTimer() override;
};

}  // namespace toolkit
