// The field-expectation texts of the EMC / TSTLF phases and their preparation at run start.
#include "runconf/core/emc_phase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frames/core/item_string.h"

namespace {

// Joins elements with the separator that FieldsText uses.
std::string Join(const std::vector<std::string>& elements) {
  return JoinText(elements, kFieldListSep);
}

// n field elements named F1..Fn, each in mode None.
std::vector<std::string> NewElements(int n) {
  std::vector<std::string> out;
  for (int i = 1; i <= n; ++i) out.push_back("F" + std::to_string(i) + ";None;;;");
  return out;
}

}  // namespace

// Defaults take only each field's name, add None and empty columns, and add CKSGood (one column
// fewer) only when the checksum check is on. An empty description with the checksum off gives no
// elements.
TEST(FieldExpectations, DefaultsFollowTheDescriptionsFieldsAndChecksum) {
  const std::string fields = Join({"Pressure;0;8;1.0;0.0;kPa", "Temp;8;8;1;-50;C"});
  struct Case {
    std::string fields;
    bool checksum;
    std::vector<std::string> expected;
  } cases[] = {
      {fields, true, {"Pressure;None;;;", "Temp;None;;;", "CKSGood;None;;"}},
      {fields, false, {"Pressure;None;;;", "Temp;None;;;"}},
      {"", true, {"CKSGood;None;;"}},
      {"", false, {}},
      // A field element without its columns still gets a name column.
      {"Lone", false, {"Lone;None;;;"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DefaultFieldElements(c.fields, c.checksum), c.expected) << c.fields;
}

// Only the name column of the original element is kept; the four given columns follow it, so "Id"
// becomes "Id;None;;;N".
TEST(FieldExpectations, EditedElementsCarryAllFiveColumns) {
  EXPECT_EQ(EditedElement("Temp;None;;;", "Tol.", "1.0", "0.0", "Y"), "Temp;Tol.;1.0;0.0;Y");
  EXPECT_EQ(EditedElement("CKSGood;None;;", "List", "*", "", "N"), "CKSGood;List;*;;N");
  EXPECT_EQ(EditedElement("Id", "None", "", "", "N"), "Id;None;;;N");
}

// None reads as 1, List as 2 and Tol. as 3. Sent is true when the fifth column starts with y or Y
// ("y", "Yes"). List keeps its values text, and Tol. parses expected and tolerance as doubles
// ("1e1" → 10). A missing fifth column reads as not sent.
TEST(FieldExpectations, PreparationReadsModesValuesAndSent) {
  struct Case {
    const char* element;
    int mode;
    bool sent;
    std::string values;
    double expected, tolerance;
  } cases[] = {
      {"P;None;;;", 1, false, "", 0, 0},
      {"CKSGood;None;;", 1, false, "", 0, 0},
      {"T;Tol.;2.5;0.1;Y", 3, true, "", 2.5, 0.1},
      {"I;List;*;;N", 2, false, "*", 0, 0},
      {"I;List;1234, 5678;;y", 2, true, "1234, 5678", 0, 0},
      {"I;List;AB;;Yes", 2, true, "AB", 0, 0},
      {"T;Tol.;-3;1e1;N", 3, false, "", -3, 10},
      // Only the first letter of the mode counts.
      {"T;Tx;4;0.5", 3, false, "", 4, 0.5},
  };
  for (const Case& c : cases) {
    TEMCPhase r;
    r.FieldsText = c.element;
    std::string fault;
    ASSERT_TRUE(PrepareFieldExpectations(r, "EMC phase 1", fault)) << c.element << fault;
    EXPECT_EQ(r.FieldCount, 1) << c.element;
    EXPECT_EQ(r.FieldMode[0], c.mode) << c.element;
    EXPECT_EQ(r.FieldSent[0], c.sent) << c.element;
    EXPECT_EQ(r.FieldValues[0], c.values) << c.element;
    EXPECT_DOUBLE_EQ(r.FieldExpected[0], c.expected) << c.element;
    EXPECT_DOUBLE_EQ(r.FieldTolerance[0], c.tolerance) << c.element;
  }
}

// Three elements, each unmonitored (mode 1) and not sent.
TEST(FieldExpectations, DefaultsOfTwoFieldsAndTheChecksumPrepareUnmonitored) {
  TTSTLFPhase r;
  r.FieldsText = Join(DefaultFieldElements(Join({"A;0;4", "B;4;4"}), true));
  std::string fault;
  ASSERT_TRUE(PrepareFieldExpectations(r, "TSTLF", fault));
  EXPECT_EQ(r.FieldCount, 3);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(r.FieldMode[j], 1);
    EXPECT_FALSE(r.FieldSent[j]);
  }
}

// An unrecognised mode leaves the mode from the earlier preparation (3), while Sent is still read
// (N → false).
TEST(FieldExpectations, AnUnknownModeKeepsTheEarlierOne) {
  TEMCPhase r;
  r.FieldsText = "T;Tol.;1;0.5;Y";
  std::string fault;
  ASSERT_TRUE(PrepareFieldExpectations(r, "EMC phase 1", fault));
  r.FieldsText = "T;Xyz;;;N";
  ASSERT_TRUE(PrepareFieldExpectations(r, "EMC phase 1", fault));
  EXPECT_EQ(r.FieldMode[0], 3);
  EXPECT_FALSE(r.FieldSent[0]);
}

// kMaxRFFields fields plus the checksum make 51 elements and fit; a 52nd is refused.
TEST(FieldExpectations, FiftyFieldsAndTheChecksumFitAndMoreAreRefused) {
  TEMCPhase r;
  std::vector<std::string> elements = NewElements(kMaxRFFields);
  elements.emplace_back("CKSGood;Tol.;1;0;Y");
  r.FieldsText = Join(elements);
  std::string fault;
  ASSERT_TRUE(PrepareFieldExpectations(r, "EMC phase 2", fault)) << fault;
  EXPECT_EQ(r.FieldCount, 51);
  EXPECT_EQ(r.FieldMode[50], 3);
  EXPECT_TRUE(r.FieldSent[50]);

  elements.emplace_back("Extra;None;;;");
  r.FieldsText = Join(elements);
  EXPECT_FALSE(PrepareFieldExpectations(r, "EMC phase 2", fault));
  EXPECT_EQ(fault, "Error, EMC phase 2: 52 field expectations, at most 50 fields and the checksum");
  // A refused call leaves the count from the earlier success.
  EXPECT_EQ(r.FieldCount, 51);
}

// Faults name the field by its 1-based place. An empty mode column counts as no mode, a Tol.
// element needs its tolerance column, and an empty tolerance is not a number.
TEST(FieldExpectations, ElementsThatDoNotConvertAreRefusedWithTheirPlace) {
  struct Case {
    const char* text;
    const char* fault;
  } cases[] = {
      {"A", "Error, TSTLF, field 1 has no mode"},
      {"A;None;;;\x86"
       "B;;;;",
       "Error, TSTLF, field 2 has no mode"},
      {"T;Tol.;2.5", "Error, TSTLF, field 1 has no tolerance"},
      {"T;Tol.;abc;0.1;N", "Error, TSTLF, field 1: the expected value 'abc' is not a number"},
      {"T;Tol.;1;;N", "Error, TSTLF, field 1: the tolerance '' is not a number"},
  };
  for (const Case& c : cases) {
    TTSTLFPhase r;
    r.FieldsText = c.text;
    std::string fault;
    EXPECT_FALSE(PrepareFieldExpectations(r, "TSTLF", fault)) << c.text;
    EXPECT_EQ(fault, c.fault);
  }
}

// Controls are, in order: enabled, LF frame, duration, interframe, silence, caption and RF mode.
// Silence seconds become tenths cut down (0.05 → 0, " 2.04 " → 20). A name not in the list,
// including (No emission), gives -1, and "wake" finds Wake at 0 while the typed name is kept.
TEST(PhasePreparation, LFSideOfAPhase) {
  const std::vector<std::string> frames = {"Wake", "Burst"};
  struct Case {
    const char* frame;
    const char* silence;
    int index;
    int tenths;
  } cases[] = {
      {"Burst", "0.35", 1, 3}, {"wake", "5", 0, 50},       {"(No emission)", "0", -1, 0},
      {"Burst", "0.05", 1, 0}, {"Gone", " 2.04 ", -1, 20},
  };
  for (const Case& c : cases) {
    TEMCPhase r;
    TPhaseControls in{true, c.frame, "12", "30", c.silence, "Heat", 3};
    std::string fault;
    ASSERT_TRUE(PrepareEMCPhaseLF(r, 1, in, frames, fault)) << fault;
    EXPECT_EQ(r.LFFrameIndex, c.index) << c.frame;
    EXPECT_EQ(r.SilenceTenths, c.tenths) << c.silence;
    EXPECT_TRUE(r.Enabled);
    EXPECT_EQ(r.LFFrameName, c.frame);
    EXPECT_EQ(r.DurationS, 12);
    EXPECT_EQ(r.InterframeMs, 30);
    EXPECT_EQ(r.RFMode, 3);
    EXPECT_EQ(r.Caption, "Heat");
  }
}

// The duration, interframe and silence are read in that order, and a refusal keeps what was set
// before it: a bad interframe leaves duration 5, a bad duration leaves 0. The LF frame name is
// always set first.
TEST(PhasePreparation, NumbersThatDoNotConvertAreRefusedAndEarlierFieldsStay) {
  struct Case {
    TPhaseControls in;
    const char* fault;
    int duration;
  } cases[] = {
      {{true, "Wake", "x", "30", "1", "P", 1},
       "Error, EMC phase 3: the duration 'x' is not an integer",
       0},
      {{true, "Wake", "5", "1.5", "1", "P", 1},
       "Error, EMC phase 3: the interframe '1.5' is not an integer",
       5},
      {{true, "Wake", "5", "30", "", "P", 1},
       "Error, EMC phase 3: the silence '' is not a number",
       5},
      {{true, "Wake", "5", "30", "1e12", "P", 1},
       "Error, EMC phase 3: the silence '1e12' is out of range",
       5},
      // Negative times would start and stop the emission at once.
      {{true, "Wake", "-5", "30", "1", "P", 1},
       "Error, EMC phase 3: the duration '-5' is negative",
       0},
      {{true, "Wake", "5", "30", "-0.5", "P", 1},
       "Error, EMC phase 3: the silence '-0.5' is negative",
       5},
  };
  for (const Case& c : cases) {
    TEMCPhase r;
    std::string fault;
    EXPECT_FALSE(PrepareEMCPhaseLF(r, 3, c.in, {"Wake"}, fault));
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(r.LFFrameName, "Wake");
    EXPECT_EQ(r.DurationS, c.duration);
  }
  // TSTLF faults carry the prefix "TSTLF", and the frame index is set before the interframe is
  // refused.
  TTSTLFPhase t;
  std::string fault;
  EXPECT_FALSE(PrepareTSTLFLF(t, {false, "Wake", "10", "abc", "1", "", 0}, {"Wake"}, fault));
  EXPECT_EQ(fault, "Error, TSTLF: the interframe 'abc' is not an integer");
  EXPECT_EQ(t.LFFrameIndex, 0);
  EXPECT_FALSE(PrepareTSTLFLF(t, {false, "Wake", "-1", "10", "1", "", 0}, {"Wake"}, fault));
  EXPECT_EQ(fault, "Error, TSTLF: the duration '-1' is negative");
  EXPECT_FALSE(PrepareTSTLFLF(t, {false, "Wake", "1", "10", "-2", "", 0}, {"Wake"}, fault));
  EXPECT_EQ(fault, "Error, TSTLF: the silence '-2' is negative");
}
