// The run configuration check and the cyclic-mode record it fills.
#include "runconf/core/run_conf_check.h"

#include <gtest/gtest.h>

#include "frames/core/lf_analysis.h"
#include "frames/core/rf_analysis.h"

namespace {

// Builds one LF frame description from Name, Freq, Content, Baudrate, Coding and Data fields, each
// closed by the same separator byte. Content carries the frame's parameters, such as "@ID(8)", and
// Data defaults to "1".
std::string Frame(const std::string& name, const std::string& content, const char* data = "1") {
  return "Name:" + name +
         "\xAC"
         "Freq:125.0\xAC"
         "Content:" +
         content +
         "\xAC"
         "Baudrate:3906\xAC"
         "Coding:0\xAC"
         "Data:" +
         data + "\xAC";
}

class RunConfCheckTest : public ::testing::Test {
 protected:
  // The five frames cover the parameter cases the check tells apart: none (Wake), one "@ID(8)"
  // (Id8), a lower-case "@id" (Lower), two parameters (Two), and an empty content with Data 0
  // (CW). The inputs start out valid, so each case changes only the field it tests.
  void SetUp() override {
    items_ = {Frame("Wake", "AAh"), Frame("Id8", "AAh @ID(8)"), Frame("Lower", "AAh @id"),
              Frame("Two", "AAh @ID @X"), Frame("CW", "", "0")};
    std::vector<std::string> log;
    // ASSERT_TRUE stops SetUp when the table cannot be built, since every check below looks its
    // frames up in it.
    ASSERT_TRUE(table_.LFConfig(items_, DefaultLFChoices(), log));
    in_.on = "10";
    in_.off = "20";
    in_.interFrame = "30";
    in_.csvLines = "1000";
    in_.meterMin = "0";
    in_.meterMax = "10";
  }
  // Runs the check with the frame names in the same order as items_, so a frame's index in the
  // cyclic record is its position here (Id8 gives 1). The log always opens with its heading. A
  // pass adds no line and a failure adds exactly one, which is returned.
  std::string Check() {
    log_.clear();
    const std::vector<std::string> names = {"Wake", "Id8", "Lower", "Two", "CW"};
    const bool ok = ValidateRunConfiguration(in_, names, table_, cyclic_, values_, log_);
    EXPECT_EQ(log_.front(), "----- Run configuration -----");
    EXPECT_EQ(log_.size(), ok ? 1u : 2u);
    return ok ? "ok" : log_.back();
  }
  std::vector<std::string> items_;
  TLFFrameTable table_;
  RunConfInputs in_;
  TCYCLIC cyclic_;
  RunConfValues values_;
  std::vector<std::string> log_;
};

TEST_F(RunConfCheckTest, BroadcastAndIndividualFrames) {
  struct Case {
    bool individual;
    const char* frame;
    const char* result;
  };
  // Frame lookup is case-sensitive, so "wake" fails. A broadcast frame must have no parameter. An
  // individual frame needs exactly one parameter, written "@ID", so Lower, Two and CW are refused.
  const Case cases[] = {
      {false, "Wake", "ok"},
      {false, "CW", "ok"},
      {false, "wake", "Error, the LF frame in broadcast mode is undefined"},
      {false, "Id8", "Error, the broadcast frame can not have parameter"},
      {true, "Id8", "ok"},
      {true, "Lower", "Error, the individual frame must have only '@ID' parameter"},
      {true, "Two", "Error, the individual frame must have only '@ID' parameter"},
      {true, "CW", "Error, the individual frame must have only '@ID' parameter"},
      {true, "Nope", "Error, the LF frame in individual mode is undefined"},
  };
  // A one-item ID list lets the individual cases get as far as the frame check.
  in_.ids = "A1";
  for (const Case& c : cases) {
    in_.broadcast = !c.individual;
    in_.individual = c.individual;
    (c.individual ? in_.individualFrame : in_.broadcastFrame) = c.frame;
    EXPECT_EQ(Check(), c.result) << c.frame;
  }
  // The last case left individual mode on, so only the frame is set. ON and OFF are taken as
  // seconds and stored in milliseconds (10 gives 10000, 20 gives 20000), while the interframe time
  // is kept as given.
  in_.individualFrame = "Id8";
  ASSERT_EQ(Check(), "ok");
  EXPECT_EQ(cyclic_.FrameIndex, 1);
  EXPECT_EQ(cyclic_.OnMs, 10000);
  EXPECT_EQ(cyclic_.OffMs, 20000);
  EXPECT_EQ(cyclic_.InterFrame, 30);
}

TEST_F(RunConfCheckTest, TimesAreIntegersThatFit) {
  in_.broadcast = true;
  in_.broadcastFrame = "Wake";
  struct Case {
    const char* on;
    const char* inter;
    const char* result;
  };
  // ON must be a whole number whose value times 1000 fits an int: 2147484 x 1000 = 2147484000,
  // which is above 2147483647. The interframe time runs from 0 to 255.
  const Case cases[] = {
      {"0", "0", "ok"},
      {"100000", "255", "ok"},
      {"1.5", "30", "Error, the ON duration in broadcast mode is undefined"},
      {"2147484", "30",
       "Error, the ON duration in broadcast mode is undefined"},  // x1000 overflows
      {"10", "256", "Error, the Interframe duration in broadcast mode is undefined"},
      {"10", "-1", "Error, the Interframe duration in broadcast mode is undefined"},
  };
  for (const Case& c : cases) {
    in_.on = c.on;
    in_.interFrame = c.inter;
    EXPECT_EQ(Check(), c.result) << c.on << " " << c.inter;
  }
  // ON and the interframe time go back to valid values, so OFF is the only field that can fail.
  in_.on = "10";
  in_.off = "x";
  in_.interFrame = "30";
  EXPECT_EQ(Check(), "Error, the OFF duration in broadcast mode is undefined");
}

TEST_F(RunConfCheckTest, TheIdList) {
  in_.individual = true;
  in_.individualFrame = "Id8";
  // Even-numbered pieces are "X" and odd ones are empty, so pieces100 is 100 comma-separated
  // pieces holding 50 IDs. One more piece makes 101, and its refusal shows that the limit counts
  // empty pieces too.
  std::string pieces100, pieces101;
  for (int i = 0; i < 100; ++i) pieces100 += (i ? "," : "") + std::string(i % 2 ? "" : "X");
  pieces101 = pieces100 + ",X";
  struct Case {
    std::string ids;
    std::vector<std::string> expected;  // empty when it fails
    const char* result;
  };
  // Spaces and tabs around each piece are trimmed, but a space inside a piece is kept. Empty
  // pieces, including a trailing one, are dropped, and a list with nothing left is refused.
  const Case cases[] = {
      {"AB12 , CD34,\tEF56 ", {"AB12", "CD34", "EF56"}, "ok"},
      {"AB12 CD34", {"AB12 CD34"}, "ok"},
      {"A1,", {"A1"}, "ok"},
      {" , ,, ", {}, "Error, the ID list is empty"},
      {"", {}, "Error, the ID list is empty"},
      {pieces100, std::vector<std::string>(50, "X"), "ok"},
      {pieces101, {}, "Error, only 100 ID max are allowed"},
  };
  for (const Case& c : cases) {
    in_.ids = c.ids;
    EXPECT_EQ(Check(), c.result) << c.ids;
    // Failing cases carry no expected list, so the record is not compared for them.
    if (!c.expected.empty()) {
      ASSERT_EQ(cyclic_.IdCount, static_cast<int>(c.expected.size()));
      for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(cyclic_.Ids[i], c.expected[i]);
    }
  }
}

TEST_F(RunConfCheckTest, FileMeterAndLseValues) {
  struct Case {
    const char* lines;
    const char* min;
    const char* max;
    bool lseOn;
    const char* lse;
    const char* result;
  };
  // XML lines must be a number from 1000 to 100000 inclusive. The meter bounds must be numbers and
  // must differ, though a min above the max is accepted. The LSE offset, 0 to 20000, is checked
  // only when its box is on.
  const Case cases[] = {
      {"999", "0", "10", false, "", "Error, with \"Max XML lines\" value [1000 .. 100000]"},
      {"100001", "0", "10", false, "", "Error, with \"Max XML lines\" value [1000 .. 100000]"},
      {"abc", "0", "10", false, "", "Error, with \"Max XML lines\" value [1000 .. 100000]"},
      {"100000", "0", "10", false, "", "ok"},
      {"1000", "5", "5", false, "", "Error, with \"Min/Max Meter value\""},
      {"1000", "5", "x", false, "", "Error, with \"Min/Max Meter value\""},
      {"1000", "10", "0", false, "", "ok"},
      {"1000", "0", "10", true, "20000", "ok"},
      {"1000", "0", "10", true, "20001", "Error, with \"LSE Offset value\""},
      {"1000", "0", "10", true, "-1", "Error, with \"LSE Offset value\""},
      {"1000", "0", "10", true, "x", "Error, with \"LSE Offset value\""},
      {"1000", "0", "10", false, "x", "ok"},
  };
  for (const Case& c : cases) {
    in_.csvLines = c.lines;
    in_.meterMin = c.min;
    in_.meterMax = c.max;
    in_.lseOffsetOn = c.lseOn;
    in_.lseOffset = c.lse;
    EXPECT_EQ(Check(), c.result) << c.lines << " " << c.min << " " << c.max << " " << c.lse;
  }
  // With min 10 and max 0 the scale is -10 and the step is -1, a tenth of it. The offset is stored
  // divided by ten with the remainder dropped: 15 gives 1 and 20000 gives 2000.
  in_.lseOffset = "15";
  in_.lseOffsetOn = true;
  in_.meterMin = "10";
  in_.meterMax = "0";
  ASSERT_EQ(Check(), "ok");
  EXPECT_EQ(values_.LSEOffset, 1);
  EXPECT_EQ(values_.MeterScale, -10.0);
  EXPECT_EQ(values_.MeterStep, -1.0);
  in_.lseOffset = "20000";
  ASSERT_EQ(Check(), "ok");
  EXPECT_EQ(values_.LSEOffset, 2000);
  // A failed line count leaves -1 in the values record.
  in_.csvLines = "999";
  Check();
  EXPECT_EQ(values_.MaxXmlLines, -1);
}

}  // namespace

namespace {

TEST(RunConfRowNames, TheRunsDescriptionsMustNameTheirAttributesAsXmlCan) {
  // The table has three records but a count of 2 is passed, so the third, a copy of Bad with Desc,
  // is not reported even when listed.
  std::vector<TRXREC> table(3);
  table[0].DescriptionName = "Good";
  table[0].FieldCount = 1;
  table[0].FieldName[0] = "ID";
  table[1].DescriptionName = "Bad";
  table[1].FieldCount = 2;
  table[1].FieldName[0] = "ID";
  table[1].FieldName[1] = "Desc";
  table[2] = table[1];  // beyond the count: not analysed, not looked at
  table[2].DescriptionName = "Beyond";
  struct Case {
    std::vector<std::string> listed;
    std::string line;  // empty: accepted
  };
  // Listed names are trimmed, so " Bad " finds Bad. A name that matches no record is not reported
  // here, and an empty list passes. Bad is refused for its field Desc.
  const Case cases[] = {
      {{"Good", "Unknown", "Beyond"}, ""},  // an unknown one is the attribution's to report
      {{"Good", " Bad "},
       "Error, description 'Bad', field 'Desc': 'Desc' is an attribute that every row has"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    // The result is true exactly when nothing was logged; the refused case logs just its one line.
    EXPECT_EQ(CheckRowNames(c.listed, table, 2, log), c.line.empty());
    EXPECT_EQ(log, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
  }
}

}  // namespace
