/*
 * Start runs Run on a new thread, which waits on wake_ until each deadline and calls the callback
 * with the mutex released. Stop sets stop_, wakes the wait and joins the thread.
 */
#include "platform/periodic_timer.h"

#include <system_error>

namespace platform {

bool PeriodicTimer::Start(std::chrono::milliseconds period, std::function<void()> callback) {
  Stop();
  if (period.count() <= 0) period = std::chrono::milliseconds(1);
  {
    std::lock_guard lock(mutex_);
    stop_ = false;
    callback_ = std::move(callback);
  }
  try {
    thread_ = std::thread([this, period] { Run(period); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void PeriodicTimer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool PeriodicTimer::Running() const {
  std::lock_guard lock(mutex_);
  return thread_.joinable() && !stop_;
}

void PeriodicTimer::Run(std::chrono::milliseconds period) {
  using Clock = std::chrono::steady_clock;
  auto next = Clock::now() + period;
  std::unique_lock lock(mutex_);
  for (;;) {
    // True once stop_ is set, even before the deadline, which ends the thread.
    if (wake_.wait_until(lock, next, [this] { return stop_; })) return;
    lock.unlock();
    callback_();
    lock.lock();
    // Absolute deadlines; after a stall, skip the missed periods rather than burst.
    next += period;
    const auto now = Clock::now();
    // Example: with a 10 ms period and a 35 ms callback, next falls behind now, so it becomes now
    // + 10 ms instead of three quick calls.
    if (next < now) next = now + period;
  }
}

}  // namespace platform
