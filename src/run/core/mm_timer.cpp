/*
 * Runs a periodic timer whose ticks reach OnMMTimer only while Enabled is set. Every setter stops
 * the running timer, stores its value and starts a new one, which gets a fresh ID.
 */
#include "run/core/mm_timer.h"

#include <algorithm>
#include <chrono>

TMMTimer::TMMTimer() {
  TimerId = StartTimer();
}

TMMTimer::~TMMTimer() {
  KillTimer();
}

void TMMTimer::SetInterval(int ms) {
  KillTimer();
  interval_ = std::max(ms, 0);
  TimerId = StartTimer();
}

void TMMTimer::SetResolution(int ms) {
  KillTimer();
  resolution_ = std::max(ms, 0);
  TimerId = StartTimer();
}

void TMMTimer::SetType(TimerEventType type) {
  KillTimer();
  type_ = type;
  TimerId = StartTimer();
}

unsigned TMMTimer::StartTimer() {
  // The timer always runs periodically, whatever type was asked for.
  type_ = etPeriodic;
  static std::atomic<unsigned> lastId{0};
  if (!timer_.Start(std::chrono::milliseconds(interval_), [this] { MMTimerCallbackProc(this); }))
    return 0;
  // IDs count up from 1 and are shared by all instances, so a successful start gets a non-zero
  // TimerId, unlike a failed start's 0.
  return ++lastId;
}

void TMMTimer::KillTimer() {
  // TimerId 0 means a failed start or an earlier stop, so there is nothing to stop.
  if (TimerId == 0) return;
  timer_.Stop();
  TimerId = 0;
}

void TMMTimer::MMTimerCallbackProc(TMMTimer* timer) {
  if (timer->Enabled.load() && timer->OnMMTimer) timer->OnMMTimer(timer);
}
