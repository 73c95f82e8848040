// The GPIB bus's own thread: every call of the bus library runs there, one job after another in
// the order they were handed over, so that a call that waits out its time-out (10 s on a real
// bus) never holds the windows. A job's answer is taken on the GUI thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class QObject;

namespace plugins {

class GpibBus {
 public:
  // Answers are taken on the thread of context (the GUI thread); once context has gone, they are
  // dropped.
  explicit GpibBus(QObject* context);
  // The jobs handed over run to their end (no new call is started by a job that was told to
  // stop), then the thread ends.
  ~GpibBus();
  GpibBus(const GpibBus&) = delete;
  GpibBus& operator=(const GpibBus&) = delete;

  // job runs on the bus thread after every job handed over before it; then answer, when given,
  // runs on the GUI thread.
  void Post(std::function<void()> job, std::function<void()> answer = {});
  // Runs job on the bus thread and returns once it has run; when that takes more than a moment
  // (the bus is busy, a call waits for its time-out), the message loop runs meanwhile.
  void Call(const std::function<void()>& job);
  // Until every job handed over has run and every answer has been taken, the message loop
  // running meanwhile.
  void WaitIdle();
  bool Idle() const;

 private:
  struct Job {
    std::function<void()> work;
    std::function<void()> answer;
  };
  void Loop();

  QObject* context_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a job came, or the end
  std::condition_variable done_;  // a job has run
  std::deque<Job> jobs_;
  bool running_ = false;  // a job is on the bus now
  int answers_ = 0;       // answers handed to the GUI thread and not taken yet
  std::uint64_t finished_ = 0;
  bool end_ = false;
  std::thread thread_;
};

}  // namespace plugins
