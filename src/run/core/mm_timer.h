// The periodic timer of the reception tick: its callback runs on a thread of its own.
#pragma once

#include <atomic>
#include <functional>

#include "platform/periodic_timer.h"

enum TimerEventType { etOneShot, etPeriodic };

class TMMTimer {
 public:
  TMMTimer();   // the timer runs from construction on; its events do nothing until Enabled
  ~TMMTimer();  // returns only once no callback runs
  TMMTimer(const TMMTimer&) = delete;
  TMMTimer& operator=(const TMMTimer&) = delete;

  // Set before Enabled: the callback reads it only while Enabled is true.
  std::function<void(TMMTimer* Sender)> OnMMTimer;
  std::atomic<bool> Enabled{false};

  int Interval() const { return interval_; }
  int Resolution() const { return resolution_; }
  TimerEventType Type() const { return type_; }
  void SetInterval(int ms);
  void SetResolution(int ms);
  void SetType(TimerEventType type);

  // Non-zero while a timer runs.
  unsigned TimerId = 0;

 private:
  unsigned StartTimer();
  void KillTimer();
  static void MMTimerCallbackProc(TMMTimer* timer);

  int interval_ = 10;
  int resolution_ = 0;
  TimerEventType type_ = etPeriodic;
  platform::PeriodicTimer timer_;
};
