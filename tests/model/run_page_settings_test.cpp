// Section RUN read, written and reset by its routine, without the run window.
#include <gtest/gtest.h>

#include <string>

#include "model/run_page_settings.h"
#include "toolkit/core/ini_file.h"

namespace {

using model::RunPageIni;
using model::RunPageSettings;

// Builds a record from the four values in field order. The tests use it both for the record passed
// in and for the one expected back.
RunPageSettings Settings(int g0, int g1, int g2, int levelMax) {
  RunPageSettings s;
  s.TabG0 = g0;
  s.TabG1 = g1;
  s.TabG2 = g2;
  s.LevelMax = levelMax;
  return s;
}

// Compares the four fields one at a time, so a failure names the field. The label, either the INI
// text or the mode, tells the cases apart.
void ExpectSettings(const RunPageSettings& s, const RunPageSettings& expected,
                    const std::string& label) {
  EXPECT_EQ(s.TabG0, expected.TabG0) << label;
  EXPECT_EQ(s.TabG1, expected.TabG1) << label;
  EXPECT_EQ(s.TabG2, expected.TabG2) << label;
  EXPECT_EQ(s.LevelMax, expected.LevelMax) << label;
}

// Mode 2 reads. A key takes its default (104, 100, 70, 6) when the section is absent, when the key
// sits in another section, or when its value is no number or is empty. The lower-case case shows
// that section and key names match without regard to case.
TEST(RunPageIniTest, ReadTakesEachKeyOfTheSectionOrItsDefault) {
  const struct {
    const char* text;
    RunPageSettings expected;
  } cases[] = {
      {"", Settings(104, 100, 70, 6)},
      {"[MAIN]\r\nTabG0=1\r\nLevelMax=2\r\n", Settings(104, 100, 70, 6)},
      {"[RUN]\r\nTabG1=55\r\n", Settings(104, 55, 70, 6)},
      {"[run]\r\nlevelmax=12\r\ntabg2=9\r\n", Settings(104, 100, 9, 12)},
      // The file's numbers as they are: the window keeps them within what it can show.
      {"[RUN]\r\nTabG0=-5\r\nTabG1=0\r\nTabG2=3000\r\nLevelMax=25\r\n", Settings(-5, 0, 3000, 25)},
      {"[RUN]\r\nTabG0=wide\r\nLevelMax=\r\n", Settings(104, 100, 70, 6)},
  };
  for (const auto& c : cases) {
    // Each run starts from 1, 2, 3, 4, none of which is a default, so every field must be set,
    // either from the file or from its default.
    RunPageSettings s = Settings(1, 2, 3, 4);
    toolkit::IniFile ini;
    ini.SetText(c.text);
    EXPECT_EQ(RunPageIni(s, &ini, 2), 0);
    ExpectSettings(s, c.expected, c.text);
  }
}

// Mode 1 writes. The section is appended after [MAIN] behind a blank line, with its four keys in
// field order, and a later mode 2 read gives the same record back.
TEST(RunPageIniTest, WriteAddsTheKeysInTheirOrderAfterTheOtherSections) {
  RunPageSettings s = Settings(120, 90, 60, 3);
  toolkit::IniFile ini;
  ini.SetText("[MAIN]\r\nLeft=4\r\n");
  EXPECT_EQ(RunPageIni(s, &ini, 1), 0);
  EXPECT_EQ(ini.Text(),
            "[MAIN]\r\nLeft=4\r\n\r\n"
            "[RUN]\r\nTabG0=120\r\nTabG1=90\r\nTabG2=60\r\nLevelMax=3\r\n\r\n");

  RunPageSettings back = Settings(1, 2, 3, 4);
  RunPageIni(back, &ini, 2);
  ExpectSettings(back, s, "read back");
}

// Keys already in the section keep their places and the other key stays. The two missing keys
// follow the last existing one.
TEST(RunPageIniTest, WriteReplacesTheValuesInPlace) {
  RunPageSettings s = Settings(10, 20, 30, 18);
  toolkit::IniFile ini;
  ini.SetText("[RUN]\r\nLevelMax=6\r\nOther=x\r\nTabG0=104\r\n");
  RunPageIni(s, &ini, 1);
  EXPECT_EQ(ini.Text(),
            "[RUN]\r\nLevelMax=18\r\nOther=x\r\nTabG0=10\r\nTabG1=20\r\nTabG2=30\r\n\r\n");
}

// Mode 3 with or without a file, modes 1 and 2 without one, and modes 0 and 4 with one all return
// 0 and change neither the record nor the file's text.
TEST(RunPageIniTest, ResetAndAMissingFileLeaveTheRecordAndTheFileAlone) {
  // A new configuration keeps the page's column widths and its authorised level.
  const struct {
    int mode;
    bool withFile;
  } cases[] = {{3, true}, {3, false}, {1, false}, {2, false}, {0, true}, {4, true}};
  for (const auto& c : cases) {
    const std::string label = "mode " + std::to_string(c.mode) + (c.withFile ? "" : " no file");
    RunPageSettings s = Settings(150, 80, 60, 9);
    toolkit::IniFile ini;
    ini.SetText("[RUN]\r\nTabG0=1\r\nLevelMax=2\r\n");
    const std::string before = ini.Text();
    // Without a file the routine gets a null pointer.
    EXPECT_EQ(RunPageIni(s, c.withFile ? &ini : nullptr, c.mode), 0) << label;
    ExpectSettings(s, Settings(150, 80, 60, 9), label);
    EXPECT_EQ(ini.Text(), before) << label;
  }
}

}  // namespace
