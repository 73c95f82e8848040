// The check before a run without a window: the tables a sound configuration fills, and where a
// faulty one stops, with its log line and the log shown once.
#include "session/run_preparation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/lf_frame_item.h"
#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/rf_analysis.h"
#include "model/configuration.h"
#include "runconf/core/run_conf_check.h"
#include "toolkit/core/hooks.h"

namespace {

// What the log window was asked to do, in order: "+" and the line, "clear", "show".
class LogRecorder final : public toolkit::LogSink {
 public:
  LogRecorder() { toolkit::SetLogSink(this); }
  ~LogRecorder() override { toolkit::SetLogSink(nullptr); }
  void Add(std::string_view line) override { events.push_back("+" + std::string(line)); }
  void Clear() override { events.emplace_back("clear"); }
  int Show() override {
    events.emplace_back("show");
    return 0;
  }
  std::vector<std::string> events;
};

// A plug-in whose check passes, or refuses the run with its reason logged.
class CheckedPlugin final : public RunPlugin {
 public:
  bool CheckConfiguration() override {
    ++checks;
    if (refuse) LogAdd(kRefusal);
    return !refuse;
  }
  int ReadSettings() override { return 0; }
  int Start() override { return 0; }
  void Tick() override {}
  void Stop() override {}
  void Release() override {}
  std::string RowDesc() const override { return "Probe"; }
  bool Graphical() const override { return false; }

  static constexpr const char* kRefusal = "Error, the probe is not configured";
  bool refuse = false;
  int checks = 0;
};

// The steps in their order.
enum class Step { LFFrames, RFDescriptions, RunConfiguration, Plugins };

// The log of a configuration that passes: each step's header (the LF analysis ends with the
// script's).
const std::vector<std::string> kPassingLog = {
    "+----- LF Frames analysis -----", "+----- Script analysis -----",
    "+----- Rx descriptions analysis -----", "+----- Run configuration -----"};

// A broadcast run of two LF frames and two RF descriptions, the first of them decoded by the
// one receiver checked, and one plug-in.
struct Preparation {
  Preparation() {
    config.lfConf.Frames = {LfFrame("Wake", "AAh", true), LfFrame("Carrier", "", false)};
    config.rfFrame.Frames = {RfDescription("Tpms", {"ID;32;0;1;;Y;;;", "P;8;0;1;bar;Y;;;"}),
                             RfDescription("Beacon", {"Code;16;0;1;;Y;;;"})};
    model::RunConfSettings& r = config.runConf;
    r.lfMode = static_cast<int>(model::RunConfLFMode::Broadcast);
    r.broadcastFrame = "Wake";
    r.on = "2";
    r.off = "3";
    r.interFrame = "40";
    r.receivers[0].checked = true;
    r.receivers[0].descriptions = {"Tpms"};
    // An older line the check must clear.
    LogAdd("an old line");
  }
  bool Check() {
    return run_preparation::CheckConfigurations(config, lfFrames, {&plugin}, descriptions, cyclic,
                                                values);
  }

  LogRecorder log;
  model::Configuration config;
  CheckedPlugin plugin;
  TLFFrameTable lfFrames;
  RFDescriptions descriptions;
  TCYCLIC cyclic;
  RunConfValues values;
};

TEST(RunPreparation, ASoundConfigurationFillsEveryTableAndKeepsTheLogHidden) {
  Preparation p;
  ASSERT_TRUE(p.Check());

  ASSERT_EQ(p.lfFrames.LFFrameCount(), 2);
  EXPECT_EQ(p.lfFrames.LFFrameEntryAt(0)->FrameName, "Wake");
  EXPECT_EQ(p.lfFrames.LFFrameEntryAt(0)->IsData, 1);
  EXPECT_EQ(p.lfFrames.LFFrameEntryAt(1)->FrameName, "Carrier");
  EXPECT_EQ(p.descriptions.RFDescriptionCount, 2);
  EXPECT_EQ(p.descriptions.RFDescriptionTable[1].DescriptionName, "Beacon");
  EXPECT_EQ(p.descriptions.RFDescriptionTable[0].FieldCount, 2);
  // The cyclic list takes the broadcast frame from the LF frames just compiled.
  EXPECT_EQ(p.cyclic.FrameName, "Wake");
  EXPECT_EQ(p.cyclic.FrameIndex, 0);
  EXPECT_EQ(p.cyclic.OnMs, 2000);
  EXPECT_EQ(p.cyclic.OffMs, 3000);
  EXPECT_EQ(p.cyclic.InterFrame, 40);
  EXPECT_EQ(p.values.MaxXmlLines, 32000);
  EXPECT_DOUBLE_EQ(p.values.MeterScale, 1.0);
  EXPECT_EQ(p.plugin.checks, 1);

  std::vector<std::string> expected = {"+an old line", "clear"};
  expected.insert(expected.end(), kPassingLog.begin(), kPassingLog.end());
  EXPECT_EQ(p.log.events, expected);
}

TEST(RunPreparation, TheFirstStepThatFailsEndsItLogsItsLineAndShowsTheLogOnce) {
  struct Case {
    const char* what;
    std::function<void(Preparation&)> spoil;
    Step stopsAt;
    std::string line;
  };
  const Case cases[] = {
      {"an LF frame refused",
       [](Preparation& p) { p.config.lfConf.Frames.push_back(LfFrame("Empty", "", true)); },
       Step::LFFrames, "Error in LFConfig, frame 'Empty' : Content field is NULL"},
      {"an RF description refused",
       [](Preparation& p) {
         p.config.rfFrame.Frames.push_back(RfDescription("Slow", {"ID;8;0;1;;Y;;;"}, "0"));
       },
       Step::RFDescriptions, "ERROR in RF Config, frame 'Slow' : Syntax error in Baudrate field"},
      {"a run configuration value refused", [](Preparation& p) { p.config.runConf.maxXml = "999"; },
       Step::RunConfiguration, "Error, with \"Max XML lines\" value [1000 .. 100000]"},
      // The row names are checked against the descriptions the same check compiled.
      {"a row name of a decoded description refused",
       [](Preparation& p) {
         p.config.rfFrame.Frames[0] =
             RfDescription("Tpms", {"ID;32;0;1;;Y;;;", "Channel;8;0;1;;Y;;;"});
       },
       Step::RunConfiguration,
       "Error, description 'Tpms', field 'Channel': 'Channel' is an attribute that every row has"},
      {"a plug-in refusing the run", [](Preparation& p) { p.plugin.refuse = true; }, Step::Plugins,
       CheckedPlugin::kRefusal},
  };
  // The headers of the steps that ran, up to the failing one's.
  auto headersUpTo = [](Step step) -> std::size_t {
    switch (step) {
      case Step::LFFrames:
        return 1;  // the script's header comes only after every frame passed
      case Step::RFDescriptions:
        return 3;
      case Step::RunConfiguration:
      case Step::Plugins:
        return 4;
    }
    return 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Preparation p;
    c.spoil(p);
    EXPECT_FALSE(p.Check());

    std::vector<std::string> expected = {"+an old line", "clear"};
    expected.insert(expected.end(), kPassingLog.begin(),
                    kPassingLog.begin() + static_cast<std::ptrdiff_t>(headersUpTo(c.stopsAt)));
    expected.push_back("+" + c.line);
    expected.push_back("show");
    EXPECT_EQ(p.log.events, expected);

    // The tables of the steps before are filled, those of the failing step and after are not.
    EXPECT_EQ(p.lfFrames.LFFrameCount(), c.stopsAt > Step::LFFrames ? 2 : 0);
    EXPECT_EQ(p.descriptions.RFDescriptionCount, c.stopsAt > Step::RFDescriptions ? 2 : 0);
    if (c.stopsAt < Step::RunConfiguration) {
      EXPECT_EQ(p.cyclic.FrameName, "");
      EXPECT_EQ(p.values.MaxXmlLines, -1);
    }
    EXPECT_EQ(p.plugin.checks, c.stopsAt == Step::Plugins ? 1 : 0);
  }
}

}  // namespace
