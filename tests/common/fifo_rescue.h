// For tests of calls that must not wait on a FIFO: when the call has not come back after a
// while, a writer opens the FIFO, so that an open blocked on it returns and the test can end.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "common/hang_limit.h"

class FifoRescue {
 public:
  explicit FifoRescue(std::string fifo) : thread_([this, f = std::move(fifo)] { Watch(f); }) {}
  ~FifoRescue() { Stop(); }
  FifoRescue(const FifoRescue&) = delete;
  FifoRescue& operator=(const FifoRescue&) = delete;

  // Ends the watch: true when the call was stuck on the FIFO and had to be released.
  bool Rescued() {
    Stop();
    return rescued_;
  }

 private:
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  void Watch(const std::string& fifo) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Generous: a loaded machine under the sanitizers is slow, and only a stuck call waits here.
    if (wake_.wait_for(lock, testwait::kHangLimit, [this] { return done_; })) return;
    while (!done_) {
      // Succeeds only while a reader is waiting in its open.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) {
        rescued_ = true;
        ::close(fd);
      }
      wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; });
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool rescued_ = false;
  std::thread thread_;  // last: it starts once everything above exists
};
