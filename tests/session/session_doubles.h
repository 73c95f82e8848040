// The stand-ins of the session's tests for what the main window gives a run session: its
// services and the GUI thread's message loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/run_host.h"
#include "toolkit/core/hooks.h"

// The message loop of the GUI thread, run by the test: its clock moves only when the test says,
// and the session's timers fire as their intervals fall due on it.
class HandLoop final : public toolkit::MessageLoop {
 public:
  HandLoop() { toolkit::SetMessageLoop(this); }
  ~HandLoop() override { toolkit::SetMessageLoop(nullptr); }

  void ProcessMessages() override {
    RunPosted();
    FireDue();
  }
  void Post(std::function<void()> call) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    posted_.push_back(std::move(call));
  }
  // A wait of the session is time passing on this clock.
  void SleepPumping(int ms) override { Advance(ms); }
  std::unique_ptr<toolkit::LoopTimer> NewTimer() override { return std::make_unique<Timer>(*this); }

  // The calls posted so far, run in their order; how many wait; all of them dropped.
  void RunPosted() {
    std::vector<std::function<void()>> calls;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      calls.swap(posted_);
    }
    for (auto& c : calls) c();
  }
  std::size_t Pending() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return posted_.size();
  }
  void DropPosted() {
    const std::lock_guard<std::mutex> lock(mutex_);
    posted_.clear();
  }

  std::int64_t Now() const { return now_; }
  // The clock moves on by ms; each timer fires every time its interval falls due meanwhile, in
  // the order of their times.
  void Advance(int ms) {
    const std::int64_t end = std::max(now_, now_ + ms);
    for (;;) {
      RunPosted();
      Timer* next = nullptr;
      for (Timer* t : timers_)
        if (t->active && t->due <= end && (!next || t->due < next->due)) next = t;
      if (!next) break;
      now_ = std::max(now_, next->due);
      Fire(*next);
    }
    now_ = std::max(now_, end);
    RunPosted();
  }
  // Every active timer fires once, the clock standing still: what the loop runs while the test
  // holds the run's time and waits on the box.
  void FireActive() {
    RunPosted();
    for (Timer* t : std::vector<Timer*>(timers_))
      if (Registered(t) && t->active) Fire(*t);
    RunPosted();
  }

 private:
  class Timer final : public toolkit::LoopTimer {
   public:
    explicit Timer(HandLoop& loop) : loop_(loop) { loop_.timers_.push_back(this); }
    ~Timer() override { std::erase(loop_.timers_, this); }
    void SetInterval(int ms) override { interval = ms; }
    int Interval() const override { return interval; }
    void Start() override {
      active = true;
      due = loop_.now_ + std::max(interval, 1);
    }
    void Stop() override { active = false; }
    bool Active() const override { return active; }

    int interval = 0;
    bool active = false;
    std::int64_t due = 0;

   private:
    HandLoop& loop_;
  };

  bool Registered(Timer* t) const {
    return std::find(timers_.begin(), timers_.end(), t) != timers_.end();
  }
  void Fire(Timer& t) {
    t.due = now_ + std::max(t.interval, 1);
    if (t.OnTimer) t.OnTimer();
  }
  void FireDue() {
    for (Timer* t : std::vector<Timer*>(timers_))
      if (Registered(t) && t->active && t->due <= now_) Fire(*t);
  }

  std::int64_t now_ = 1'000'000;
  std::vector<Timer*> timers_;
  std::mutex mutex_;
  std::vector<std::function<void()>> posted_;
};

// The main window's services: the configuration's name and the last acquisitions file, and
// nothing else.
class StubRunHost final : public RunHost {
 public:
  explicit StubRunHost(const std::string& configuration) : configuration_(configuration) {}
  void LockForRun() override {}
  void UnlockAfterRun() override {}
  void LockMenusForRun() override {}
  void UnlockMenusAfterRun(bool) override {}
  void SaveConfiguration() override {}
  void ReplayFinished() override {}
  void ShowMainWindow() override {}
  void ShowAlertStatus(bool) override {}
  void ShowLOSSensor(bool) override {}
  void SetCopiedIDs(const std::string&) override {}
  RunPlugins Plugins() const override { return {}; }
  bool IpcMode() const override { return false; }
  bool NoConfiguration() const override { return false; }
  bool AdminAccess() const override { return false; }
  std::string ConfigurationName() const override { return configuration_; }
  std::string LastAcquisitionsFile() const override { return LastAcquisitions; }
  void ShowLevelQuestion(bool) override {}
  bool LevelQuestionOpen() const override { return false; }
  void HideLevelQuestion() override {}

  // What "Save last acquisitions" writes and "Reload last acquisitions" replays.
  std::string LastAcquisitions;

 private:
  const std::string& configuration_;
};
