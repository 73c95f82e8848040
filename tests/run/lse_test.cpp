// The LSE rotation sensor fed sample by sample: teeth and pulses, angles, speeds, the history,
// the once-a-second row and the window texts.
#include "run/core/lse_sensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Levels = std::vector<int>;

void Append(Levels& levels, int level, int count) {
  levels.insert(levels.end(), static_cast<std::size_t>(count), level);
}

// Revolutions of the 200-tooth wheel: a reference pulse of 6 samples, then 199 teeth of
// toothWidth samples, one every period samples. A tooth is seen 8 samples after its pulse
// begins; the lows before the first pulse make the reference the first period's last sample,
// as if the wheel had turned before the run.
Levels Wheel(int revolutions, int toothWidth, int period = 50) {
  Levels levels;
  Append(levels, 0, period - 8);
  for (int r = 0; r < revolutions; ++r) {
    for (int t = 0; t < LseSensor::kTeeth; ++t) {
      const int width = t == 0 ? 6 : toothWidth;
      Append(levels, 1, width);
      Append(levels, 0, period - width);
    }
  }
  return levels;
}

// Magnetic pulses of 100 high samples, one every period samples.
Levels Pulses(int count, int period) {
  Levels levels;
  for (int p = 0; p < count; ++p) {
    Append(levels, 1, 100);
    Append(levels, 0, period - 100);
  }
  return levels;
}

// Feeds the first n levels (all when n < 0) to a sensor at its run start; returns the sample
// indices that asked for channel 0's lamp.
std::vector<int> Feed(LseSensor& s, char sensor, const Levels& levels, long n = -1) {
  std::vector<int> lamps;
  const long end = n < 0 ? static_cast<long>(levels.size()) : n;
  for (long i = 0; i < end; ++i)
    if (s.Sample(sensor, levels[static_cast<std::size_t>(i)])) lamps.push_back(static_cast<int>(i));
  return lamps;
}

TEST(LseOptical, PulseWidthDecidesTheToothAndWhenItIsSeen) {
  struct Case {
    int width;
    int seenAtLow;  // 1-based low sample after the pulse; 0: no tooth
    int type;
    int tooth;
    bool direction;  // starts false
  };
  const Case cases[] = {
      {1, 0, -1, 7, false}, {2, 6, 1, 8, false},  {3, 5, 1, 8, false},
      {4, 4, 2, 8, true},   {5, 3, 2, 8, true},   {6, 2, 0, 0, false},
      {7, 1, 0, 0, false},  {8, 0, -1, 7, false}, {9, 0, -1, 7, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    LseSensor s;
    s.Init();
    s.LseTooth = 7;
    s.LseToothType = -1;
    s.LseDirection = false;
    Levels levels;
    Append(levels, 0, 20);
    Append(levels, 1, c.width);
    Append(levels, 0, 20);
    const std::vector<int> lamps = Feed(s, 'O', levels);
    if (c.seenAtLow == 0) {
      EXPECT_TRUE(lamps.empty());
    } else {
      EXPECT_EQ(lamps, std::vector<int>{20 + c.width + c.seenAtLow - 1});
    }
    EXPECT_EQ(s.LseToothType, c.type);
    EXPECT_EQ(s.LseTooth, c.tooth);
    EXPECT_EQ(s.LseDirection, c.direction);
  }
}

TEST(LseOptical, SixHundredRpmWheel) {
  LseSensor s;
  s.Init();
  const Levels levels = Wheel(3, 4);
  // Up to the last tooth of the second revolution.
  const std::vector<int> lamps = Feed(s, 'O', levels, 20000);
  ASSERT_EQ(lamps.size(), 400u);
  EXPECT_EQ(lamps.front(), 49);
  for (std::size_t k = 1; k < lamps.size(); ++k) ASSERT_EQ(lamps[k] - lamps[k - 1], 50);
  EXPECT_DOUBLE_EQ(s.LseCurrentSpeed, 600.0);
  EXPECT_EQ(s.LseTooth, 199);
  EXPECT_TRUE(s.LseDirection);

  // The third reference closes a whole revolution of 10,000 samples.
  for (std::size_t i = 20000; i <= 20049; ++i) s.Sample('O', levels[i]);
  EXPECT_EQ(s.LseToothType, 0);
  EXPECT_EQ(s.LseTooth, 0);
  EXPECT_NEAR(s.LseAverageSpeed, 600.0, 1e-9);
  EXPECT_DOUBLE_EQ(s.LseCurrentSpeed, 600.0);
  EXPECT_DOUBLE_EQ(s.LseAngleBase, 11.7 / 50 + 0.675);
}

TEST(LseOptical, AngleFollowsTeethAndInterpolatesBetweenThem) {
  // The second revolution's reference is seen at sample 10,049; tooth k follows 50 k later.
  constexpr long kReference = 10049;
  const double base = 11.7 / 50 + 0.675;
  struct Case {
    int toothWidth;
    int tooth;
    int after;  // samples after the tooth was seen
    double angle;
    bool direction;
  };
  const Case cases[] = {
      {4, 0, 0, base, true},
      {4, 0, 10, base + 10 * 0.036, true},
      {4, 1, 0, 1.8 + base, true},
      {2, 1, 0, 1.8 + base, false},
      {2, 57, 33, 57 * 1.8 + base + 33 * 0.036, false},
      {4, 199, 0, 199 * 1.8 + base, true},
      {4, 199, 24, 199 * 1.8 + base + 24 * 0.036, true},
      {4, 199, 25, 0.0, true},  // 360.009 wraps
      {4, 199, 49, 0.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.toothWidth << " " << c.tooth << " " << c.after);
    LseSensor s;
    s.Init();
    Feed(s, 'O', Wheel(3, c.toothWidth), kReference + 50L * c.tooth + c.after + 1);
    EXPECT_EQ(s.LseTooth, c.tooth);
    EXPECT_NEAR(s.LseAngle, c.angle, 1e-9);
    EXPECT_EQ(s.LseDirection, c.direction);
  }
}

TEST(LseOptical, StoppedWheelHoldsTheAngleShortOfTheNextTooth) {
  LseSensor s;
  s.Init();
  Levels levels = Wheel(1, 4);
  levels.resize(49 + 50 * 3 + 1);  // up to the third tooth after the reference
  Append(levels, 0, 5000);
  Feed(s, 'O', levels);
  EXPECT_EQ(s.LseTooth, 3);
  // The reference's base comes from the interval before it, here the run start's.
  EXPECT_DOUBLE_EQ(s.LseAngleBase, 11.7 / LseSensor::kNoGap + 0.675);
  // The gap runs to 52, then goes round 50, 51, 52: 5000 samples after the tooth it is 50.
  EXPECT_EQ(s.LseGap, 50);
  EXPECT_NEAR(s.LseAngle, 4 * 1.8 + s.LseAngleBase, 1e-9);

  // The held gap is also what the next tooth measures: a tooth interval grows by at most 2
  // samples a tooth.
  Levels tooth;
  Append(tooth, 1, 4);
  Append(tooth, 0, 4);
  Feed(s, 'O', tooth);
  EXPECT_EQ(s.LseTooth, 4);
  EXPECT_EQ(s.LsePreviousGap, 52);
  EXPECT_DOUBLE_EQ(s.LseCurrentSpeed, 30000.0 / 52);
}

TEST(LseOptical, TeethWithoutReferenceCountRevolutions) {
  LseSensor s;
  s.Init();
  Levels levels;
  Append(levels, 0, 42);
  for (int t = 0; t < 5001; ++t) {  // 2.5 s of long teeth at 600 rpm
    Append(levels, 1, 4);
    Append(levels, 0, 46);
  }
  Feed(s, 'O', levels);
  EXPECT_EQ(s.LseTooth, 5001 % 200);
  EXPECT_LT(s.LseRevolutionSamples, 200 * 50);
  EXPECT_DOUBLE_EQ(s.LseCurrentSpeed, 600.0);
}

TEST(LseSensorStop, TwoSecondsWithoutReferenceOrPulseStopBothSpeeds) {
  struct Case {
    char sensor;
    Levels start;
  };
  const Case cases[] = {{'O', Wheel(2, 4)}, {'M', Pulses(3, 10000)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sensor);
    LseSensor s;
    s.Init();
    Levels levels = c.start;
    // The last reference tooth or pulse is seen 8 or 2 samples into the last revolution.
    const long seen = static_cast<long>(levels.size()) - (c.sensor == 'O' ? 10000 - 7 : 10000 - 1);
    Append(levels, 0, 300000);
    Feed(s, c.sensor, levels, seen + 200000);
    EXPECT_GT(s.LseAverageSpeed, 500.0);
    if (c.sensor == 'O') {
      EXPECT_GT(s.LseCurrentSpeed, 500.0);
    }
    s.Sample(c.sensor, 0);
    EXPECT_EQ(s.LseAverageSpeed, 0.0);
    EXPECT_EQ(s.LseCurrentSpeed, 0.0);
    EXPECT_EQ(s.LseRow(c.sensor, "").DisplayText, "RotSpeed=\"0.0rpm\"");
  }
}

TEST(LseMagnetic, PulsesTenThousandSamplesApart) {
  // The second pulse is seen at sample 10,001, at its second high sample.
  struct Case {
    int after;
    double angle;
  };
  const Case cases[] = {{0, 0.0},        {1, 0.036},   {5000, 180.0},
                        {9999, 359.964}, {10000, 0.0}, {10100, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    LseSensor s;
    s.Init();
    Levels levels = Pulses(2, 10000);
    Append(levels, 0, 20000);
    const std::vector<int> lamps = Feed(s, 'M', levels, 10001 + c.after + 1);
    EXPECT_EQ(lamps, (std::vector<int>{1, 10001}));
    EXPECT_NEAR(s.LseAverageSpeed, 600.0, 1e-9);
    EXPECT_NEAR(s.LseAngle, c.angle, 1e-9);
  }
}

TEST(LseMagnetic, OnlyTwoLowsThenTwoHighsArePulses) {
  LseSensor s;
  s.Init();
  // A rise after a single low and a single high after two lows are no pulse.
  const Levels levels = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 0, 0, 1, 1};
  EXPECT_EQ(Feed(s, 'M', levels), std::vector<int>{13});
}

TEST(LseHistory, OneEntryPerSampleWrappingAt2048) {
  LseSensor s;
  s.Init();
  // Alternating long and short teeth make every field move.
  Levels levels;
  for (int t = 0; t < 60; ++t) {
    Append(levels, 1, t % 2 ? 2 : 4);
    Append(levels, 0, 33 + t % 5);
  }
  ASSERT_GT(levels.size(), 2048u + 10);
  std::vector<LseHistoryEntry> states;
  for (int level : levels) {
    s.Sample('O', level);
    states.push_back({s.LseAngle, s.LseCurrentSpeed, s.LseAverageSpeed, s.LseDirection});
  }
  const int n = static_cast<int>(levels.size());
  EXPECT_EQ(s.LseHistoryIndex, n % 2048);
  for (int i = n - 2048; i < n; ++i) {
    const LseHistoryEntry& e = s.LseHistory[static_cast<std::size_t>(i % 2048)];
    const LseHistoryEntry& x = states[static_cast<std::size_t>(i)];
    ASSERT_EQ(e.CAngle, x.CAngle) << i;
    ASSERT_EQ(e.CSpeed, x.CSpeed) << i;
    ASSERT_EQ(e.ASpeed, x.ASpeed) << i;
    ASSERT_EQ(e.Rotation, x.Rotation) << i;
  }

  // The run start writes from entry 0 again and keeps the speeds; the next tooth has no gap
  // before it to interpolate with.
  const double speed = s.LseCurrentSpeed;
  s.Init();
  EXPECT_EQ(s.LseHistoryIndex, 0);
  EXPECT_EQ(s.LseCurrentSpeed, speed);
  EXPECT_EQ(s.LsePreviousGap, LseSensor::kNoGap);
  EXPECT_TRUE(s.LseDirection);
  s.Sample('O', 0);
  EXPECT_EQ(s.LseHistoryIndex, 1);
  EXPECT_EQ(s.LseHistory[0].CAngle, s.LseAngleBase);
}

TEST(LseRow, TextsAreWrittenExactly) {
  const std::string prefix =
      "_RTime=\"1000.000\" _ATime=\"10/2/2013 10:51:58 PM\" "
      "_PTime=\"1000.000\" ";
  struct Case {
    char sensor;
    double average;
    const char* row;
    const char* display;
    const char* speed;
  };
  const Case cases[] = {
      {'O', 600.0, "Channel=\"LSE\" Desc=\"Optical\" RotSpeed=\"600.0\" RotSpeedU=\"rpm\"",
       "RotSpeed=\"600.0rpm\"", "600.0"},
      {'M', 0.0, "Channel=\"LSE\" Desc=\"Magnetic\" RotSpeed=\"0.0\" RotSpeedU=\"rpm\"",
       "RotSpeed=\"0.0rpm\"", "0.0"},
      {'M', 1234.56, "Channel=\"LSE\" Desc=\"Magnetic\" RotSpeed=\"1234.6\" RotSpeedU=\"rpm\"",
       "RotSpeed=\"1234.6rpm\"", "1234.6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    LseSensor s;
    s.LseAverageSpeed = c.average;
    s.LseCurrentSpeed = 99.0;  // not part of the row
    const EventRow rec = s.LseRow(c.sensor, prefix);
    EXPECT_EQ(rec.RowText, prefix + c.row);
    EXPECT_EQ(rec.IdText, "LSE");
    EXPECT_EQ(rec.DisplayText, c.display);
    EXPECT_EQ(s.LseSpeedText, c.speed);
  }
}

TEST(LseLabelsText, WindowsShowSignedAngleAndSpeeds) {
  LseSensor s;
  s.LseTooth = 12;
  s.LseToothType = 1;
  s.LseDirection = false;
  s.LseAngle = 5.0;
  s.LseCurrentSpeed = 599.96;
  s.LseAverageSpeed = 0.04;
  const LseLabels o = s.OpticalLabels();
  EXPECT_EQ(o.NumDent, "12");
  EXPECT_EQ(o.TypeDent, "1");
  EXPECT_EQ(o.Angle, "-5.00");
  EXPECT_EQ(o.CurrentSpeed, "600.0");
  EXPECT_EQ(o.AverageSpeed, "0.0");
  const LseLabels m = s.MagneticLabels();
  EXPECT_EQ(m.Angle, "+5.00");
  EXPECT_EQ(m.AverageSpeed, "0.0");

  s.LseDirection = true;
  s.ApplyDisplayTest();
  EXPECT_EQ(s.OpticalLabels().Angle, "+345.60");
  EXPECT_EQ(s.OpticalLabels().AverageSpeed, "7.8");
  EXPECT_EQ(s.MagneticLabels().Angle, "+345.60");
}

// Counts of zero (or less) reach the divisions only when the members are set by hand; the
// sensor then reads as stopped, never inf or NaN.
TEST(LseGuards, EmptyCountsGiveFiniteValues) {
  struct Case {
    const char* what;
    char sensor;
    int pattern;
    int gap;
    int previousGap;
    int revolution;
    int level;
  };
  const Case cases[] = {
      {"long tooth after no gap", 'O', 0x78, -1, 0, 5, 0},
      {"reference without gaps", 'O', 0x7E, -1, 0, -1, 0},
      {"interpolation without a previous gap", 'O', 0, 5, 0, 5, 0},
      {"negative previous gap", 'O', 0, 5, -3, 5, 0},
      {"pulse after no gap", 'M', 1, -1, 0, 0, 1},
      {"angle without a previous pulse", 'M', 0, 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LseSensor s;
    s.LsePattern = c.pattern;
    s.LseGap = c.gap;
    s.LsePreviousGap = c.previousGap;
    s.LseRevolutionSamples = c.revolution;
    s.Sample(c.sensor, c.level);
    EXPECT_TRUE(std::isfinite(s.LseAngle));
    EXPECT_TRUE(std::isfinite(s.LseAngleBase));
    EXPECT_TRUE(std::isfinite(s.LseCurrentSpeed));
    EXPECT_TRUE(std::isfinite(s.LseAverageSpeed));
    EXPECT_GE(s.LseAngle, 0.0);
    EXPECT_LT(s.LseAngle, 360.0);
    const std::string row = s.LseRow(c.sensor, "").RowText;
    EXPECT_EQ(row.find("INF"), std::string::npos) << row;
    EXPECT_EQ(row.find("NAN"), std::string::npos) << row;
  }
}

}  // namespace
