// Letting the message loop run from inside long operations.
#pragma once

namespace toolkit {

// Runs pending events, at most about once a millisecond (cheap enough for a per-sample loop).
void ProcessMessages();
// Tests: run the event loop on every call instead.
void SetPumpEveryCall(bool everyCall);
// Waits ms milliseconds while letting the message loop run.
void SleepPumping(int ms);

}  // namespace toolkit
