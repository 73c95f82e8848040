#include "run/core/lse_sensor.h"

#include <algorithm>

#include "run/core/decoder.h"

namespace {

// Speeds come from sample counts; a count that is not positive (only reachable by setting the
// members by hand) reads as a stopped wheel rather than inf or NaN in the rows.
double Per(double numerator, double denominator) {
  return denominator > 0 ? numerator / denominator : 0.0;
}

double Wrapped(double angle) {
  return angle >= 360.0 ? 0.0 : angle;
}

// 30000 / gap is the speed in rpm for 200 teeth at 10 us a sample.
constexpr double kToothRpm = 30000.0;
constexpr double kRevolutionSeconds = 0.00001;  // per sample
constexpr double kToothDegrees = 1.8;

}  // namespace

void LseSensor::Init() {
  LseAngle = 0;
  LsePattern = 0;
  LsePreviousGap = kNoGap;
  LseGap = 0;
  LseTooth = 0;
  LseRevolutionSamples = 0;
  LseToothType = 0;
  LseDirection = true;
  LseHistoryIndex = 0;
}

bool LseSensor::OpticalSample(int level) {
  // Nine levels hold a pulse of up to seven samples with a low level on each side.
  LsePattern = (LsePattern * 2 + (level != 0 ? 1 : 0)) & 0x1FF;
  // The gap stops short of the next tooth so the interpolated angle never runs past it.
  if (++LseGap > static_cast<long long>(LsePreviousGap) + 2) LseGap = LsePreviousGap;
  LseRevolutionSamples = std::min(LseRevolutionSamples + 1, kMaxSamples);

  bool tooth = true;
  switch (LsePattern) {
    case 0xFE:  // 7 samples high, seen 1 sample after
    case 0xFC:  // 6 samples high, seen 2 samples after
      LseAngleBase = Per(11.7, LsePreviousGap) + 0.675;
      LseAngle = LseAngleBase;
      LseCurrentSpeed = Per(kToothRpm, LseGap);
      LseAverageSpeed = Per(60.0, LseRevolutionSamples * kRevolutionSeconds);
      LseRevolutionSamples = 0;
      LsePreviousGap = LseGap;
      LseGap = 0;
      LseToothType = 0;
      LseTooth = 0;
      break;
    case 0xF8:  // 5 or 4 samples
    case 0xF0:
      Tooth(true);
      break;
    case 0xE0:  // 3 or 2 samples
    case 0xC0:
      Tooth(false);
      break;
    default:
      tooth = false;
      LseAngle = LseTooth * kToothDegrees + LseAngleBase;
      if (LsePreviousGap < kNoGap && LsePreviousGap > 0)
        LseAngle += LseGap * kToothDegrees / LsePreviousGap;
      LseAngle = Wrapped(LseAngle);
      break;
  }
  if (LseRevolutionSamples == kMaxSamples) {
    LseCurrentSpeed = 0;
    LseAverageSpeed = 0;
  }
  return tooth;
}

void LseSensor::Tooth(bool longTooth) {
  if (++LseTooth >= kTeeth) {
    LseTooth = 0;
    LseRevolutionSamples = 0;
  }
  LseDirection = longTooth;
  // A large base (a very short gap before the reference) can carry the last teeth past 360.
  LseAngle = Wrapped(LseTooth * kToothDegrees + LseAngleBase);
  LseCurrentSpeed = Per(kToothRpm, LseGap);
  LsePreviousGap = LseGap;
  LseGap = 0;
  LseToothType = longTooth ? 2 : 1;
}

bool LseSensor::MagneticSample(int level) {
  LsePattern = (LsePattern * 2 + (level != 0 ? 1 : 0)) & 0xF;
  LseGap = std::min(LseGap + 1, kMaxSamples);
  bool pulse = false;
  if (LsePattern == 3) {  // two low samples, then two high ones
    pulse = true;
    LseAngle = 0;
    LseAverageSpeed = Per(60.0, LseGap * kRevolutionSeconds);
    LsePreviousGap = LseGap;
    LseGap = 0;
  } else {
    LseAngle = Wrapped(Per(LseGap * 360.0, LsePreviousGap));
  }
  if (LseGap == kMaxSamples) {
    LseCurrentSpeed = 0;
    LseAverageSpeed = 0;
  }
  return pulse;
}

void LseSensor::AppendHistory() {
  if (LseHistoryIndex < 0 || LseHistoryIndex >= kLseHistorySize) LseHistoryIndex = 0;
  LseHistory[static_cast<std::size_t>(LseHistoryIndex)] = {LseAngle, LseCurrentSpeed,
                                                           LseAverageSpeed, LseDirection};
  LseHistoryIndex = (LseHistoryIndex + 1) % kLseHistorySize;
}

bool LseSensor::Sample(char sensor, int level) {
  const bool seen = sensor == 'O' ? OpticalSample(level) : MagneticSample(level);
  AppendHistory();
  return seen;
}

EventRow LseSensor::LseRow(char sensor, const std::string& timePrefix) {
  const std::string v = FormatFixed(LseAverageSpeed, 1, 3);
  EventRow rec;
  rec.RowText = timePrefix;
  AppendAttribute(rec.RowText, "Channel", "LSE");
  AppendAttribute(rec.RowText, "Desc", sensor == 'O' ? "Optical" : "Magnetic");
  AppendAttribute(rec.RowText, "RotSpeed", v);
  rec.RowText += "RotSpeedU=\"rpm\"";
  rec.IdText = "LSE";
  rec.DisplayText = "RotSpeed=\"" + v + "rpm\"";
  LseSpeedText = v;
  return rec;
}

void LseSensor::ApplyDisplayTest() {
  LseAngle = 345.6;
  LseAverageSpeed = 7.8;
}

LseLabels LseSensor::OpticalLabels() const {
  LseLabels l;
  l.NumDent = std::to_string(LseTooth);
  l.TypeDent = std::to_string(LseToothType);
  l.Angle = (LseDirection ? "+" : "-") + FormatFixed(LseAngle, 2, 3);
  l.CurrentSpeed = FormatFixed(LseCurrentSpeed, 1, 3);
  l.AverageSpeed = FormatFixed(LseAverageSpeed, 1, 3);
  return l;
}

LseLabels LseSensor::MagneticLabels() const {
  LseLabels l;
  l.Angle = "+" + FormatFixed(LseAngle, 2, 3);
  l.AverageSpeed = FormatFixed(LseAverageSpeed, 1, 3);
  return l;
}
