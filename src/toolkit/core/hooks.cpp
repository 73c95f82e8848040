/*
 * Process-wide hooks: a log sink, a modified-flag callback, a message loop and a message-box
 * callback. Each one is installed by its setter and used by the functions below it. When a hook is
 * not installed, those functions fall back to stderr, plain sleeping, timers that never fire, or
 * nothing at all.
 */
#include "toolkit/core/hooks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <thread>
#include <utility>

namespace toolkit {
namespace {
LogSink* logSink = nullptr;
// Each function does a single load and uses the pointer it loaded for the whole call.
std::atomic<MessageLoop*> messageLoop{nullptr};
// The function-local static is built on its first use, so the hook can be set even while other
// static objects are being constructed.
std::function<void()>& ModifiedHook() {
  static std::function<void()> hook;
  return hook;
}
// Started and stopped, never fired: the loop that would fire it is not there.
class IdleTimer final : public LoopTimer {
 public:
  void SetInterval(int ms) override { interval_ = ms; }
  int Interval() const override { return interval_; }
  void Start() override { active_ = true; }
  void Stop() override { active_ = false; }
  bool Active() const override { return active_; }

 private:
  int interval_ = 0;
  bool active_ = false;
};

std::function<void(std::string_view)>& MessageBoxHook() {
  static std::function<void(std::string_view)> hook;
  return hook;
}
}  // namespace

void SetLogSink(LogSink* sink) {
  logSink = sink;
}

LogSink* InstalledLogSink() {
  return logSink;
}

void SetModifiedHook(std::function<void()> hook) {
  ModifiedHook() = std::move(hook);
}

void SetModified() {
  // With no hook installed, marking something as modified has no effect.
  if (ModifiedHook()) ModifiedHook()();
}

void SetMessageLoop(MessageLoop* loop) {
  messageLoop.store(loop);
}

void LetMessagesRun() {
  if (MessageLoop* loop = messageLoop.load()) loop->ProcessMessages();
}

bool PostToMessageLoop(std::function<void()> call) {
  MessageLoop* loop = messageLoop.load();
  // False means the call was neither queued nor run. It is dropped.
  if (!loop) return false;
  loop->Post(std::move(call));
  return true;
}

void MessageLoop::SleepPumping(int ms) {
  using Clock = std::chrono::steady_clock;
  // A negative ms counts as 0, so messages are still processed once before returning.
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  for (;;) {
    ProcessMessages();
    const auto now = Clock::now();
    if (now >= deadline) break;
    // Sleeping in slices of at most 1 ms means messages are handled within about 1 ms of arriving,
    // and the last slice is cut short at the deadline.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(1)));
  }
}

std::unique_ptr<LoopTimer> MessageLoop::NewTimer() {
  return std::make_unique<IdleTimer>();
}

std::unique_ptr<LoopTimer> NewLoopTimer() {
  // Without a loop, the timer only records its interval and whether it is active. It never fires.
  if (MessageLoop* loop = messageLoop.load()) return loop->NewTimer();
  return std::make_unique<IdleTimer>();
}

void WaitLettingMessagesRun(int ms) {
  if (MessageLoop* loop = messageLoop.load())
    loop->SleepPumping(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(std::max(ms, 0)));
}

void SetMessageBoxHook(std::function<void(std::string_view)> hook) {
  MessageBoxHook() = std::move(hook);
}

void PromptMessage(std::string_view text) {
  if (MessageBoxHook())
    MessageBoxHook()(text);
  else
    std::cerr << text << '\n';
}

}  // namespace toolkit

void LogAdd(std::string_view text) {
  if (toolkit::LogSink* sink = toolkit::InstalledLogSink())
    sink->Add(text);
  else
    std::cerr << text << '\n';
}

void LogClear() {
  if (toolkit::LogSink* sink = toolkit::InstalledLogSink()) sink->Clear();
}

int LogShow() {
  toolkit::LogSink* sink = toolkit::InstalledLogSink();
  // 0 is returned when no sink is installed.
  return sink ? sink->Show() : 0;
}
