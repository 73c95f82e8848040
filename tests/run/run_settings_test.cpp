// What a run takes of the configuration: the filter, the trigger mask, the list sizes and the
// refusal of a size that is not a number, from the model alone.
#include <gtest/gtest.h>

#include "model/configuration.h"
#include "run/core/run_settings.h"

namespace {

// The cases show how TakeRunSettings derives each value. An idFilter of 0, 1 or -1 maps to a
// filter of 0, 1 or 2. The ID list is split on commas with every blank and empty piece dropped.
// The mask starts at 0x0E and clears bit 1<<n for each checked channel n: channels 1 and 3 give
// 0x0E & ~0x02 & ~0x08 = 0x04, and channel 2 alone gives 0x0A.
TEST(RunSettings, TakesTheFilterTheTriggersAndTheListSizes) {
  struct Case {
    const char* name;
    int idFilter;
    const char* ids;
    bool chan1, chan2, chan3;
    int filter;
    std::vector<std::string> list;
    std::uint8_t mask;
  };
  const Case cases[] = {
      {"every ID", 0, "", false, false, false, 0, {}, 0x0E},
      {"the list, its blanks and empty pieces gone",
       1,
       " 12AB,, 34 CD ,",
       true,
       false,
       true,
       1,
       {"12AB", "34CD"},
       0x04},
      {"neither choice", -1, "12AB", false, true, false, 2, {"12AB"}, 0x0A},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model::Configuration config;
    config.runConf.idFilter = c.idFilter;
    config.runConf.ids = c.ids;
    // Both sizes must parse as numbers, or TakeRunSettings returns an error instead of the empty
    // string.
    config.runConf.nFull = "500";
    config.runConf.nDatas = "20";
    config.hardware.chkTriggerChan1 = c.chan1;
    config.hardware.chkTriggerChan2 = c.chan2;
    config.hardware.chkTriggerChan3 = c.chan3;
    RunSettings s;
    ASSERT_EQ(TakeRunSettings(config, s), "");
    EXPECT_EQ(s.IdFilter, c.filter);
    EXPECT_EQ(s.IdFilterList, c.list);
    EXPECT_EQ(s.TriggerMask, c.mask);
    EXPECT_EQ(s.FullListSize, 500);
    EXPECT_EQ(s.DataListSize, 20);
  }
}

// Later edits to the configuration leave the taken settings unchanged: lfMode 5 still reads as
// TSTLF, and the default TxEnabled stays true.
TEST(RunSettings, AreACopyTheConfigurationNoLongerChanges) {
  model::Configuration config;
  config.runConf.lfMode = 5;
  config.runConf.nFull = "100";
  config.runConf.nDatas = "100";
  RunSettings s;
  ASSERT_EQ(TakeRunSettings(config, s), "");
  config.runConf.lfMode = 0;
  config.hardware.TxEnabled = false;
  EXPECT_EQ(s.RunMode, LFMode::TSTLF);
  EXPECT_TRUE(s.Hardware.TxEnabled);
}

// A size with an inner space is not a number. nFull is checked before nDatas, so only the first
// bad size is named, and fixing it brings up the second.
TEST(RunSettings, ASizeThatIsNoNumberRefusesTheRun) {
  model::Configuration config;
  config.runConf.nFull = "1 000";
  config.runConf.nDatas = "x";
  RunSettings s;
  EXPECT_EQ(TakeRunSettings(config, s), "Error, the list size '1 000' is not a number");
  config.runConf.nFull = "1000";
  EXPECT_EQ(TakeRunSettings(config, s), "Error, the list size 'x' is not a number");
}

}  // namespace
