// The section routines of LFCONF/LFSCRIPT and RFFRAME, without a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/captured_log.h"
#include "model/lf_conf_settings.h"
#include "model/rf_frame_settings.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"

namespace {

// Reads text into a fresh record, writes it into an empty file and returns that file's text.
template <class Settings, class Routine>
std::string ReadThenWrite(const std::string& text, Routine routine, int* written = nullptr) {
  // Mode 2 reads the text into a fresh record and must return 0. Mode 1 then writes that record
  // into an empty file, and its return goes back through written when the pointer is not null. The
  // caller compares the result with the input, so the check covers key order, blank lines and the
  // CRLF ends as well as the values.
  toolkit::IniFile in;
  in.SetText(text);
  Settings s;
  EXPECT_EQ(routine(s, &in, 2), 0);
  toolkit::IniFile out;
  const int count = routine(s, &out, 1);
  if (written) *written = count;
  return out.Text();
}

// One parameter row, shared by both routines' suites: text is both the input and the exact output
// expected, and name labels the instance through the generator lambda.
struct SectionCase {
  const char* name;
  std::string text;
  int written;  // what mode 1 returns: the number of frames
};

// Two fixture types so that each routine gets its own parameterised suite over the same
// SectionCase shape.
class LFConfSectionTest : public ::testing::TestWithParam<SectionCase> {};
class RFFrameSectionTest : public ::testing::TestWithParam<SectionCase> {};

TEST_P(LFConfSectionTest, WritesBackTheBytesItRead) {
  int written = -1;
  // The high bytes in names and at the end of each field are compared as raw chars, so the routine
  // must pass them through untouched.
  EXPECT_EQ(ReadThenWrite<model::LFConfSettings>(GetParam().text, model::LFConfIni, &written),
            GetParam().text);
  EXPECT_EQ(written, GetParam().written);
}

// NegativeColumnWidth shows that NameWidth=-4 is written back as read, not clamped. It also shows
// that written counts frames only: one frame and no script lines gives 1. FramesAndScript shows
// that an empty L1 must come back as "L1=".
INSTANTIATE_TEST_SUITE_P(
    Files, LFConfSectionTest,
    ::testing::Values(
        SectionCase{
            "Empty",
            "[LFCONF]\r\nNbFrames=0\r\nNameWidth=120\r\n\r\n[LFSCRIPT]\r\nNbScript=0\r\n\r\n", 0},
        SectionCase{"FramesAndScript",
                    "[LFCONF]\r\nNbFrames=2\r\nL0=Name:W\xE9\xAC"
                    "Content:@ID(32) 0101b\xAC\r\nL1=\r\nNameWidth=90\r\n\r\n"
                    "[LFSCRIPT]\r\nNbScript=2\r\nL0=SENDF;W\xE9\xA0"
                    "1\xA0"
                    "10\r\nL1=END;\r\n\r\n",
                    2},
        SectionCase{"NegativeColumnWidth",
                    "[LFCONF]\r\nNbFrames=1\r\nL0=Name:A\xAC\r\nNameWidth=-4\r\n\r\n"
                    "[LFSCRIPT]\r\nNbScript=0\r\n\r\n",
                    1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(RFFrameSectionTest, WritesBackTheBytesItRead) {
  int written = -1;
  EXPECT_EQ(ReadThenWrite<model::RFFrameSettings>(GetParam().text, model::RFFrameIni, &written),
            GetParam().text);
  EXPECT_EQ(written, GetParam().written);
}

// EmptyChips shows that empty PWM0 and PWM1 values are kept empty rather than replaced by the 100
// and 110 a missing section gives.
INSTANTIATE_TEST_SUITE_P(
    Files, RFFrameSectionTest,
    ::testing::Values(
        SectionCase{"Empty",
                    "[RFFRAME]\r\nNbFrames=0\r\nNameWidth=120\r\nPWM0=100\r\nPWM1=110\r\n\r\n", 0},
        SectionCase{"Descriptions",
                    "[RFFRAME]\r\nNbFrames=2\r\nL0=Name:TPMS\xAC"
                    "Baudrate:9600\xAC"
                    "Coding:3\xAC\r\nL1=Name:B\xE9\xAC\r\nNameWidth=75\r\n"
                    "PWM0=1000\r\nPWM1=1110\r\n\r\n",
                    2},
        SectionCase{"EmptyChips",
                    "[RFFRAME]\r\nNbFrames=0\r\nNameWidth=120\r\nPWM0=\r\nPWM1=\r\n\r\n", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// With no section at all the write shows each default: zero counts, NameWidth 120, and for RF PWM0
// 100 and PWM1 110. ReadThenWrite also requires the read of an empty file to return 0.
TEST(FrameSectionsTest, AMissingSectionReadsAsTheDefaults) {
  const std::string lf = ReadThenWrite<model::LFConfSettings>("", model::LFConfIni);
  EXPECT_EQ(lf, "[LFCONF]\r\nNbFrames=0\r\nNameWidth=120\r\n\r\n[LFSCRIPT]\r\nNbScript=0\r\n\r\n");
  const std::string rf = ReadThenWrite<model::RFFrameSettings>("", model::RFFrameIni);
  EXPECT_EQ(rf, "[RFFRAME]\r\nNbFrames=0\r\nNameWidth=120\r\nPWM0=100\r\nPWM1=110\r\n\r\n");
}

// Mode 3 takes a null file. LF clears both lists and keeps NameWidth 77. RF clears its frames,
// puts Pwm0 and Pwm1 back to "100" and "110", and keeps NameWidth 66.
TEST(FrameSectionsTest, ResetEmptiesTheListsAndKeepsTheColumnWidth) {
  model::LFConfSettings lf{{"Name:A\xAC"}, 77, {"END;"}};
  EXPECT_EQ(model::LFConfIni(lf, nullptr, 3), 0);
  EXPECT_TRUE(lf.Frames.empty());
  EXPECT_TRUE(lf.Script.empty());
  EXPECT_EQ(lf.NameWidth, 77);

  // The braces fill Frames, NameWidth, Pwm0 and Pwm1 in that order, so the reset has to change
  // both strings.
  model::RFFrameSettings rf{{"Name:B\xAC"}, 66, "1", "0"};
  EXPECT_EQ(model::RFFrameIni(rf, nullptr, 3), 0);
  EXPECT_TRUE(rf.Frames.empty());
  EXPECT_EQ(rf.Pwm0, "100");
  EXPECT_EQ(rf.Pwm1, "110");
  EXPECT_EQ(rf.NameWidth, 66);
}

// Modes 0 and 4 are given a null file and must still return 0 with the lists and Pwm0 as they
// were.
TEST(FrameSectionsTest, AnUnknownModeChangesNothing) {
  model::LFConfSettings lf{{"Name:A\xAC"}, 77, {"END;"}};
  model::RFFrameSettings rf{{"Name:B\xAC"}, 66, "1", "0"};
  EXPECT_EQ(model::LFConfIni(lf, nullptr, 0), 0);
  EXPECT_EQ(model::RFFrameIni(rf, nullptr, 4), 0);
  EXPECT_EQ(lf.Frames.size(), 1u);
  EXPECT_EQ(lf.Script.size(), 1u);
  EXPECT_EQ(rf.Pwm0, "1");
}

struct DamagedCount {
  const char* name;
  std::string text;
  std::size_t lfFrames;
  std::size_t lfScript;
  std::vector<std::string> log;
};

class DamagedCountTest : public ::testing::TestWithParam<DamagedCount> {};

// Every row expects an empty log, so damaged LF counts are bounded without any message being
// logged.
TEST_P(DamagedCountTest, LFListsReadNoMoreThanTheyCanHold) {
  CapturedLog log;
  toolkit::IniFile ini;
  ini.SetText(GetParam().text);
  model::LFConfSettings s;
  model::LFConfIni(s, &ini, 2);
  EXPECT_EQ(s.Frames.size(), GetParam().lfFrames);
  EXPECT_EQ(s.Script.size(), GetParam().lfScript);
  EXPECT_EQ(log.lines, GetParam().log);
}

// Negative and non-numeric counts read no entries. 300 and 301 are both read in full. 2000000000
// is cut to 65536 for both lists, even though only L0 is present; only the sizes are checked.
INSTANTIATE_TEST_SUITE_P(
    Counts, DamagedCountTest,
    ::testing::Values(
        DamagedCount{
            "Negative", "[LFCONF]\r\nNbFrames=-5\r\n[LFSCRIPT]\r\nNbScript=-1\r\n", 0, 0, {}},
        DamagedCount{
            "NotANumber", "[LFCONF]\r\nNbFrames=abc\r\n[LFSCRIPT]\r\nNbScript=x\r\n", 0, 0, {}},
        DamagedCount{
            "AtTheTable", "[LFCONF]\r\nNbFrames=300\r\n[LFSCRIPT]\r\nNbScript=3\r\n", 300, 3, {}},
        // Frames beyond the LF frame table are kept: the analysis refuses the run, and a save
        // writes every one back.
        DamagedCount{"BeyondTheTable",
                     "[LFCONF]\r\nNbFrames=301\r\nL300=Name:Last\xAC\r\n"
                     "[LFSCRIPT]\r\nNbScript=1\r\n",
                     301,
                     1,
                     {}},
        DamagedCount{"BeyondTheListLimit",
                     "[LFCONF]\r\nNbFrames=2000000000\r\nL0=Name:A\xAC\r\n"
                     "[LFSCRIPT]\r\nNbScript=2000000000\r\n",
                     65536,
                     65536,
                     {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The count is cut to kMaxIniListItems. L0 is missing and reads as an empty string, while L1 is
// read. The missing NameWidth reads as 120. ASSERT stops before the indexing if the size is wrong.
TEST(FrameSectionsTest, AnRFCountBeyondTheListLimitReadsThatMany) {
  toolkit::IniFile ini;
  ini.SetText("[RFFRAME]\r\nNbFrames=2000000000\r\nL1=Name:B\xAC\r\n");
  model::RFFrameSettings s;
  model::RFFrameIni(s, &ini, 2);
  ASSERT_EQ(s.Frames.size(), static_cast<std::size_t>(toolkit::kMaxIniListItems));
  EXPECT_EQ(s.Frames[0], "");
  EXPECT_EQ(s.Frames[1], "Name:B\xAC");
  EXPECT_EQ(s.NameWidth, 120);
}

}  // namespace
