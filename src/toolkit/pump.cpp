/*
 * Lets the Qt event loop run from inside long operations. ProcessMessages pumps pending events at
 * most about once a millisecond unless SetPumpEveryCall turns that limit off, and SleepPumping
 * waits while pumping. QtMessageLoop passes the toolkit's Qt-free MessageLoop hook on to these
 * functions, queues posted calls on the application object and hands out QTimer-based timers. The
 * throttle time g_last is shared by every ProcessMessages call in the process.
 */
#include "toolkit/pump.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>
#include <chrono>
#include <thread>
#include <utility>

namespace toolkit {
namespace {
using Clock = std::chrono::steady_clock;
bool g_everyCall = false;
Clock::time_point g_last{};

class QtLoopTimer final : public LoopTimer {
 public:
  QtLoopTimer() {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (OnTimer) OnTimer();
    });
  }
  void SetInterval(int ms) override { timer_.setInterval(ms); }
  int Interval() const override { return timer_.interval(); }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool Active() const override { return timer_.isActive(); }

 private:
  QTimer timer_;
};
}  // namespace

void ProcessMessages() {
  const auto now = Clock::now();
  // Calls less than 1 ms after the last pump return at once, so calls at 0.0 ms and 0.4 ms pump
  // once; g_last moves only when events actually run.
  if (!g_everyCall && now - g_last < std::chrono::milliseconds(1)) return;
  g_last = now;
  QCoreApplication::processEvents();
}

void SetPumpEveryCall(bool everyCall) {
  g_everyCall = everyCall;
}

void SleepPumping(int ms) {
  // A negative wait counts as zero, which still pumps once before the loop breaks.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  for (;;) {
    QCoreApplication::processEvents();
    const auto now = Clock::now();
    if (now >= deadline) break;
    // Sleeping in slices of at most 1 ms keeps events flowing during the wait and never oversleeps
    // the deadline.
    std::this_thread::sleep_for(
        std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(1)));
  }
}

void QtMessageLoop::ProcessMessages() {
  toolkit::ProcessMessages();
}

void QtMessageLoop::Post(std::function<void()> call) {
  // With no application object the call is never run; otherwise it runs later in that object's
  // event loop.
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

std::unique_ptr<LoopTimer> QtMessageLoop::NewTimer() {
  return std::make_unique<QtLoopTimer>();
}

void QtMessageLoop::SleepPumping(int ms) {
  toolkit::SleepPumping(ms);
}

}  // namespace toolkit
