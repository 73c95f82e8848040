// The LSE rotation sensor on any channel-0 samples, optical or magnetic: the angle stays in
// [0, 360), the speeds are finite and not negative, the tooth in 0..199, the history index in
// its table, a tooth or pulse is reported exactly when the sensor's pattern ends one, and the
// labels and the once-a-second row hold the values' texts.
//
// Input: a first byte (odd: optical, bit 1: a run start in the middle), then the samples, one
// bit each, first byte's low bit first.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fuzz_support.h"
#include "run/core/lse_sensor.h"

namespace {

void CheckState(const LseSensor& s) {
  FUZZ_CHECK(std::isfinite(s.LseAngle) && s.LseAngle >= 0 && s.LseAngle < 360,
             "angle " + std::to_string(s.LseAngle));
  FUZZ_CHECK(std::isfinite(s.LseCurrentSpeed) && s.LseCurrentSpeed >= 0, "current speed");
  FUZZ_CHECK(std::isfinite(s.LseAverageSpeed) && s.LseAverageSpeed >= 0, "average speed");
  FUZZ_CHECK(s.LseTooth >= 0 && s.LseTooth < LseSensor::kTeeth, "tooth");
  FUZZ_CHECK(s.LseToothType >= 0 && s.LseToothType <= 2, "tooth type");
  FUZZ_CHECK(s.LseHistoryIndex >= 0 && s.LseHistoryIndex < kLseHistorySize, "history index");
  FUZZ_CHECK(s.LseGap >= 0 && s.LsePreviousGap >= 0, "gap");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char sensor = data[0] & 1 ? 'O' : 'M';
  LseSensor s;
  s.Init();
  int pattern = 0;
  const std::size_t samples = (size - 1) * 8;
  for (std::size_t i = 0; i < samples; ++i) {
    const int level = (data[1 + i / 8] >> (i % 8)) & 1;
    pattern = (pattern * 2 + level) & (sensor == 'O' ? 0x1FF : 0xF);
    const bool seen = s.Sample(sensor, level);
    const bool want = sensor == 'O' ? pattern == 0xFE || pattern == 0xFC || pattern == 0xF8 ||
                                          pattern == 0xF0 || pattern == 0xE0 || pattern == 0xC0
                                    : pattern == 3;
    FUZZ_CHECK(seen == want, "sample " + std::to_string(i));
    CheckState(s);
    if ((data[0] & 2) && i == samples / 2) {
      s.Init();
      pattern = 0;
    }
  }
  const LseLabels labels = sensor == 'O' ? s.OpticalLabels() : s.MagneticLabels();
  FUZZ_CHECK(labels.Angle.size() >= 5 && (labels.Angle[0] == '+' || labels.Angle[0] == '-'),
             labels.Angle);
  const EventRow row = s.LseRow(sensor, "_RTime=\"1.000\" ");
  FUZZ_CHECK(row.RowText.find("RotSpeed=\"" + s.LseSpeedText + "\"") != std::string::npos,
             row.RowText);
  FUZZ_CHECK(
      row.RowText.starts_with("_RTime=\"1.000\" ") && row.RowText.ends_with("RotSpeedU=\"rpm\""),
      row.RowText);
  return 0;
}
