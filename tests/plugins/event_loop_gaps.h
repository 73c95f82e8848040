// The GUI thread's longest stretch without the event loop: a 10 ms timer of the test notes the
// longest time between two of its ticks.
#pragma once

#include <QTimer>
#include <chrono>

class EventLoopGaps {
 public:
  EventLoopGaps() {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      if (now - last_ > longest_) longest_ = now - last_;
      last_ = now;
    });
    last_ = Clock::now();
    timer_.start();
  }
  std::chrono::milliseconds Longest() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(longest_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  QTimer timer_;
  Clock::time_point last_;
  Clock::duration longest_{};
};
