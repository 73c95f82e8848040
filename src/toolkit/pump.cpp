#include "toolkit/pump.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <chrono>
#include <thread>
#include <utility>

namespace toolkit {
namespace {
using Clock = std::chrono::steady_clock;
bool g_everyCall = false;
Clock::time_point g_last{};
}  // namespace

void ProcessMessages() {
  const auto now = Clock::now();
  if (!g_everyCall && now - g_last < std::chrono::milliseconds(1)) return;
  g_last = now;
  QCoreApplication::processEvents();
}

void SetPumpEveryCall(bool everyCall) {
  g_everyCall = everyCall;
}

void SleepPumping(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
  for (;;) {
    QCoreApplication::processEvents();
    const auto now = Clock::now();
    if (now >= deadline) break;
    std::this_thread::sleep_for(
        std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(1)));
  }
}

void QtMessageLoop::ProcessMessages() {
  toolkit::ProcessMessages();
}

void QtMessageLoop::Post(std::function<void()> call) {
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

void QtMessageLoop::SleepPumping(int ms) {
  toolkit::SleepPumping(ms);
}

}  // namespace toolkit
