// A periodic callback on a thread of its own, in place of the system's multimedia timer:
// absolute deadlines, callbacks never overlap, and Stop returns only once no callback runs.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

class PeriodicTimer {
 public:
  PeriodicTimer() = default;
  ~PeriodicTimer() { Stop(); }
  PeriodicTimer(const PeriodicTimer&) = delete;
  PeriodicTimer& operator=(const PeriodicTimer&) = delete;

  // False when the thread could not be started.
  bool Start(std::chrono::milliseconds period, std::function<void()> callback);
  // Waits for a running callback to end. Called from the callback itself it only stops the
  // timer (the thread is joined by the next Stop or the destructor).
  void Stop();
  bool Running() const;

 private:
  void Run(std::chrono::milliseconds period);
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> callback_;
  std::thread thread_;
  bool stop_ = false;
};

}  // namespace platform
