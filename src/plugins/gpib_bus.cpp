#include "plugins/gpib_bus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <chrono>

namespace plugins {

namespace {
// How long a call is waited for before the message loop is let run.
constexpr auto kMoment = std::chrono::milliseconds(20);
constexpr auto kPumpSlice = std::chrono::milliseconds(5);
}  // namespace

GpibBus::GpibBus(QObject* context) : context_(context), thread_([this] { Loop(); }) {}

GpibBus::~GpibBus() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    end_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void GpibBus::Post(std::function<void()> job, std::function<void()> answer) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back({std::move(job), std::move(answer)});
  }
  wake_.notify_one();
}

void GpibBus::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return end_ || !jobs_.empty(); });
    if (jobs_.empty()) return;  // the end, every job run
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    running_ = true;
    lock.unlock();
    try {
      job.work();
    } catch (...) {
      // A job's failure is its answer's to see (the state it left); the bus goes on.
    }
    lock.lock();
    running_ = false;
    ++finished_;
    if (job.answer) {
      ++answers_;
      // Taken as soon as the answer starts: an answer that runs the message loop (a message
      // box) leaves the bus idle meanwhile.
      QMetaObject::invokeMethod(
          context_,
          [this, answer = std::move(job.answer)] {
            {
              std::lock_guard<std::mutex> taken(mutex_);
              --answers_;
            }
            done_.notify_all();
            answer();
          },
          Qt::QueuedConnection);
    }
    done_.notify_all();
  }
}

bool GpibBus::Idle() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.empty() && !running_ && answers_ == 0;
}

void GpibBus::Call(const std::function<void()>& job) {
  std::uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ticket = finished_ + jobs_.size() + (running_ ? 1 : 0) + 1;
    jobs_.push_back({job, {}});
  }
  wake_.notify_one();
  std::unique_lock<std::mutex> lock(mutex_);
  auto ran = [&] { return finished_ >= ticket; };
  if (done_.wait_for(lock, kMoment, ran)) return;
  while (!ran()) {
    lock.unlock();
    QCoreApplication::processEvents();
    lock.lock();
    done_.wait_for(lock, kPumpSlice, ran);
  }
}

void GpibBus::WaitIdle() {
  while (!Idle()) {
    QCoreApplication::processEvents();
    // Called from a queued call's handler, the loop above does not take the answers queued
    // before that call, only what comes after it: they are taken here by name.
    QCoreApplication::sendPostedEvents(context_, QEvent::MetaCall);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait_for(lock, kPumpSlice,
                   [this] { return jobs_.empty() && !running_ && answers_ == 0; });
  }
}

}  // namespace plugins
