// The PLUGINS section routine: the file it writes, what it reads back, and what a reset keeps.
#include <gtest/gtest.h>

#include "model/plugins_settings.h"
#include "toolkit/core/ini_file.h"

namespace {

using model::PluginsSettings;

// Every field differs from its default (the defaults are shown at 471). This is the record that
// kEditedText holds.
PluginsSettings Edited() {
  PluginsSettings s;
  s.DruckBoard = "1";
  s.DruckPrimary = "7";
  s.DruckSecondary = "96";
  s.DruckPeriodicity = 1;
  s.DruckEnable = true;
  s.DruckGraphical = false;
  s.DtlgGraphical = false;
  s.DTLGFileName = "/b/x.dtlg";
  s.DTLGEnabled = true;
  s.DtlgBoard = "2";
  s.DtlgPrimary = "9";
  s.DtlgSecondary = "97";
  return s;
}

// Compares all twelve fields one by one, so that a case fails when any single field differs.
bool Same(const PluginsSettings& a, const PluginsSettings& b) {
  return a.DruckBoard == b.DruckBoard && a.DruckPrimary == b.DruckPrimary &&
         a.DruckSecondary == b.DruckSecondary && a.DruckPeriodicity == b.DruckPeriodicity &&
         a.DruckEnable == b.DruckEnable && a.DruckGraphical == b.DruckGraphical &&
         a.DtlgGraphical == b.DtlgGraphical && a.DTLGFileName == b.DTLGFileName &&
         a.DTLGEnabled == b.DTLGEnabled && a.DtlgBoard == b.DtlgBoard &&
         a.DtlgPrimary == b.DtlgPrimary && a.DtlgSecondary == b.DtlgSecondary;
}

// Exactly what Edited() writes, keys in file order and ending with a blank line. The round-trip
// case reads it back.
constexpr const char* kEditedText =
    "[PLUGINS]\r\nDruckBoard=1\r\nDruckPrimary=7\r\nDruckSecondary=96\r\n"
    "DruckPeriodicity=1\r\nDruckEnable=1\r\nDruckGraphical=0\r\nDtlgGraphical=0\r\n"
    "DTLGFileName=/b/x.dtlg\r\nDTLGEnabled=1\r\nDtlgBoard=2\r\nDtlgPrimary=9\r\n"
    "DtlgSecondary=97\r\n\r\n";

TEST(PluginsSettingsTest, WritesEveryKeyInTheOrderOfTheFile) {
  PluginsSettings s = Edited();
  toolkit::IniFile ini;
  EXPECT_EQ(model::PluginsIni(s, &ini, 1), 0);
  EXPECT_EQ(ini.Text(), kEditedText);

  toolkit::IniFile defaults;
  PluginsSettings d;
  model::PluginsIni(d, &defaults, 1);
  EXPECT_EQ(defaults.Text(),
            "[PLUGINS]\r\nDruckBoard=0\r\nDruckPrimary=3\r\nDruckSecondary=0\r\n"
            "DruckPeriodicity=4\r\nDruckEnable=0\r\nDruckGraphical=1\r\nDtlgGraphical=1\r\n"
            "DTLGFileName=\r\nDTLGEnabled=0\r\nDtlgBoard=0\r\nDtlgPrimary=2\r\n"
            "DtlgSecondary=0\r\n\r\n");
}

// The reset row is Edited() after mode 3. The Druck fields, both graphical flags and DTLGFileName
// go back to their defaults, and only DTLGEnabled, DtlgBoard, DtlgPrimary and DtlgSecondary are
// kept.
TEST(PluginsSettingsTest, ReadsAndResets) {
  PluginsSettings resetKeeps;
  resetKeeps.DTLGEnabled = true;
  resetKeeps.DtlgBoard = "2";
  resetKeeps.DtlgPrimary = "9";
  resetKeeps.DtlgSecondary = "97";
  // Starting from Edited, both DruckPeriodicity=5 and =-1 end as 4, the default, while
  // DruckPrimary takes x1 and every missing key reads as its default.
  PluginsSettings periodKept;
  periodKept.DruckPrimary = "x1";
  struct Case {
    const char* name;
    int mode;
    const char* file;
    PluginsSettings after;
  };
  // A PLUGINS key inside another section is ignored, so "no section" reads as all defaults.
  const Case cases[] = {
      {"round trip", 2, kEditedText, Edited()},
      {"no section", 2, "[OTHER]\r\nDruckBoard=1\r\n", PluginsSettings()},
      {"period past the list", 2, "[PLUGINS]\r\nDruckPeriodicity=5\r\nDruckPrimary=x1\r\n",
       periodKept},
      {"period before the list", 2, "[PLUGINS]\r\nDruckPeriodicity=-1\r\nDruckPrimary=x1\r\n",
       periodKept},
      {"reset keeps the data logger", 3, "", resetKeeps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PluginsSettings s = Edited();
    toolkit::IniFile ini;
    ini.SetText(c.file);
    EXPECT_EQ(model::PluginsIni(s, &ini, c.mode), 0);
    EXPECT_TRUE(Same(s, c.after));
    toolkit::IniFile untouched;
    untouched.SetText(c.file);
    // Rebuilding the same text in a second file gives the form Text() returns for it without any
    // routine having touched that file.
    EXPECT_EQ(ini.Text(), untouched.Text());  // a read or a reset writes nothing
  }
}

}  // namespace
