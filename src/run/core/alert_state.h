// The watch of one numeric field against a warning and an alert threshold: set by the run
// start, raised by the decoder, shown and cleared by the alert window.
#pragma once

#include <string>

struct TAlertState {
  bool Active = false;
  std::string Field1 = "Pressure";  // two names of the same watched field
  std::string Field2 = "-none-";
  bool TimeOutEnabled = false;
  int TimeOut = 2;  // seconds
  std::string WarnThresholdText = "2.0";
  double WarnThreshold = 2.0;
  bool WarnAbove = false;
  bool WarnBelow = true;
  bool WarnFix = false;
  bool WarnBlink500 = true;
  bool WarnBlink1000 = false;
  bool WarnBlink2000 = false;
  bool WarnWave = false;
  std::string WarnWaveFile = "Ding.wav";
  std::string AlertThresholdText = "1.5";
  double AlertThreshold = 1.5;
  bool AlertAbove = false;
  bool AlertBelow = true;
  bool AlertFix = true;
  bool AlertBlink500 = false;
  bool AlertBlink1000 = false;
  bool AlertBlink2000 = false;
  bool AlertWave = false;
  std::string AlertWaveFile = "Ding.wav";
  bool FrameSeen = false;   // an accepted telegram carried the watched field
  int TimeOutTicks = 0;     // 100 ms ticks since that telegram
  bool WarningNow = false;  // conditions of the frame being decoded
  bool AlertNow = false;
  bool WarningLatched = false;  // waiting to be shown
  bool AlertLatched = false;
  std::string ValueText;  // value and unit that raised the last condition, or "TimeOut"
  std::string LastId;
};
