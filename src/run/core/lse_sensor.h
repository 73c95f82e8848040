// The LSE rotation sensor on the external channel: an optical sensor reading a wheel of 200
// teeth (one reference tooth, long and short teeth telling the sense of rotation) or a magnetic
// sensor giving one pulse per revolution. Each channel-0 sample moves the angle and the speeds;
// a short history lets a telegram carry the state at the start of its preamble.
#pragma once

#include <array>
#include <string>

#include "frames/core/rf_analysis.h"
#include "run/core/event_row.h"
#include "run/core/slicer.h"

// The texts of the LSE windows' value labels.
struct LseLabels {
  std::string NumDent;  // optical only
  std::string TypeDent;
  std::string Angle;  // sign of the sense of rotation, then "%3.2f"
  std::string CurrentSpeed;
  std::string AverageSpeed;
};

class LseSensor {
 public:
  static constexpr int kTeeth = 200;
  static constexpr int kNoGap = 100000;       // previous gap at run start: no interpolation
  static constexpr int kMaxSamples = 200000;  // 2 s of stream: the wheel counts as stopped
  static constexpr int kLampActivity = 100;   // channel 0's lamp counter on a tooth or pulse

  // The run start's reset; the two speeds keep their last values.
  void Init();

  // One sample of either sensor, without and with the history append. True when channel 0's
  // lamp counter must be set (a tooth or a pulse was seen).
  bool OpticalSample(int level);
  bool MagneticSample(int level);
  // The entry of the current state at LseHistoryIndex, which then moves on (modulo 2048).
  void AppendHistory();
  // The slicer's channel-0 sample: 'O' optical, anything else magnetic, then AppendHistory.
  bool Sample(char sensor, int level);

  // The once-a-second row: timePrefix (the time attributes without a preamble) then the sensor's
  // attributes. Sets LseSpeedText.
  EventRow LseRow(char sensor, const std::string& timePrefix);

  // The values shown with "+LOS" on the command line.
  void ApplyDisplayTest();
  LseLabels OpticalLabels() const;
  LseLabels MagneticLabels() const;

  double LseAngle = 0;
  double LseAngleBase = 0;
  double LseCurrentSpeed = 0;
  double LseAverageSpeed = 0;
  int LsePattern = 0;
  int LsePreviousGap = kNoGap;
  int LseGap = 0;
  int LseTooth = 0;
  int LseToothType = 0;  // 0 reference, 1 short, 2 long
  // Unset until a run start's Init: a peer reading the sensor before any run reads 0.
  bool LseDirection = false;
  int LseRevolutionSamples = 0;
  std::string LseSpeedText;
  std::array<LseHistoryEntry, kLseHistorySize> LseHistory{};
  int LseHistoryIndex = 0;

 private:
  void Tooth(bool longTooth);
};
