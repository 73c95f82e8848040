// Frame decoding: chips to bits, field texts, computed fields, check values, alerts, ID filter
// and the row text.
#include "run/core/decoder.h"

#include <gtest/gtest.h>

#include <limits>

#include "calc/calculator.h"

namespace {

// Describes one field for Describe. The defaults give an 8-bit field with no unit, resolution 1,
// offset 0, display 'N', no content to match and table -1, while table 0 looks lines up in
// tables.Lists[0]. The constructor's parameter order is the order of the brace lists in the cases
// below.
struct FieldSpec {
  FieldSpec(std::string n, int s = 8, std::string u = "", double r = 1, double o = 0, char d = 'N',
            std::string c = "", int t = -1)
      : name(std::move(n)),
        size(s),
        unit(std::move(u)),
        resolution(r),
        offset(o),
        display(d),
        content(std::move(c)),
        table(t) {}
  std::string name;
  int size;
  std::string unit;
  double resolution;
  double offset;
  char display;
  std::string content;
  int table;
};

// Manchester standard chips of a bit text.
std::string Chips(const std::string& bits) {
  std::string chips;
  // Each '1' becomes "10" and each '0' becomes "01", so "10" gives "1001" and the output is always
  // twice the input length.
  for (char b : bits) chips += b == '1' ? "10" : "01";
  return chips;
}

// Fixture shared by the decoder cases. It points the decoder at its own alert state and fixes the
// time prefix so whole row texts can be compared. It also sets two displayed digits and names four
// receivers, indexed by the channel passed to DecodeFrame.
class Decoder : public ::testing::Test {
 protected:
  Decoder() {
    dec.AlertState = &alert;
    // A constant prefix keeps RowText the same on every run; WholeRowText expects it at the very
    // start.
    dec.TimePrefix = [](const TRXREC*) { return std::string("_RTime=\"1.000\" "); };
    dec.Settings.DisplayedDigits = 2;
    // With these names, channel 2 is written as "2-RF 433.92MHz" and channel 0 as "E-LSE Optical"
    // in the row texts checked below.
    dec.Settings.ReceiverNames = {"LSE Optical", "RF 433.92MHz", "RF 433.92MHz", "RF 868MHz"};
  }

  // Builds a record from field specs in order: field i takes slot i and ExpectedBits is the sum of
  // the sizes. HasContentFilter is set as soon as one field has content to match. With the
  // lowercase letters "egi", the SymbolsToBitsAndHex cases show the bits left as decoded.
  TRXREC Describe(const std::string& name, const std::vector<FieldSpec>& fields) {
    TRXREC rec;
    rec.DescriptionName = name;
    rec.ProcessingLetters = "egi";
    rec.FieldCount = static_cast<int>(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const FieldSpec& f = fields[i];
      rec.FieldName[i] = f.name;
      rec.FieldSize[i] = f.size;
      rec.FieldUnit[i] = f.unit;
      rec.FieldResolution[i] = f.resolution;
      rec.FieldOffset[i] = f.offset;
      rec.FieldDisplay[i] = f.display;
      rec.FieldContent[i] = f.content;
      rec.FieldTable[i] = f.table;
      if (!f.content.empty()) rec.HasContentFilter = true;
      rec.ExpectedBits += f.size;
    }
    return rec;
  }

  // Captures the bits as Manchester chips and decodes them, as the slicer does.
  bool Decode(TRXREC& rec, const std::string& bits, int channel = 1) {
    // DecodeSymbols must run first: it fills Bits and FrameHex from Symbols, and DecodeFrame then
    // splits Bits into fields. The result tells whether the frame was accepted; it is false for a
    // refused ID or a content mismatch.
    rec.Symbols = Chips(bits);
    dec.DecodeSymbols(rec);
    return dec.DecodeFrame(rec, channel);
  }

  void AddComputed(TRXREC& rec, const std::string& name, const std::string& formula,
                   const std::string& unit = "", const std::string& content = "") {
    // The post-increment hands out the next free slot and counts it, so the first call fills slot
    // 0 and leaves ComputedCount at 1.
    const auto k = static_cast<std::size_t>(rec.ComputedCount++);
    rec.HasComputed = true;
    rec.ComputedName[k] = name;
    rec.ComputedFormula[k] = formula;
    rec.ComputedUnit[k] = unit;
    rec.ComputedDisplay[k] = 'N';
    rec.ComputedContent[k] = content;
    if (!content.empty()) rec.HasComputedContent = true;
  }

  TABLE_FIELD tables;
  Variables variables;
  // Members are built in declaration order, so tables and variables exist before dec receives
  // them. The cases change tables and read variables after construction and see the decoder's use
  // of them.
  FrameDecoder dec{tables, variables};
  TAlertState alert;
};

// The quote and the space on both sides make the match exact: "Sum" matches Sum="25" but neither
// SumU="pts" nor a name that only ends in Sum. The first attribute after the prefix also has a
// space before it, as the prefix ends in one.
bool HasAttribute(const TRXREC& rec, const std::string& name, const std::string& value) {
  return rec.RowText.find(" " + name + "=\"" + value + "\" ") != std::string::npos;
}

// With coding 0, chip pair "10" gives 1, "01" gives 0, "00" gives S and "11" gives M, so
// "1001100011" reads 1,0,1,S,M. Coding 1 swaps the two data pairs and gives 0,1,0,S,M. The hex
// text turns each full group of four binary bits into a digit and brackets any group with another
// symbol or fewer than four bits, so "10111" gives B then [1].
TEST_F(Decoder, SymbolsToBitsAndHex) {
  struct Case {
    int coding;
    std::string symbols, processing, bits, hex;
  };
  const Case cases[] = {
      {0, "1001100011", "egi", "101SM", "[101S][M]"},
      {1, "1001100011", "egi", "010SM", "[010S][M]"},
      {2, "01100011", "egi", "0011", "3"},
      {0, "101", "egi", "1M", "[1M]"},  // the last chip pairs with the sentinel
      {0, Chips("10111"), "egi", "10111", "B[1]"},
      {0, "1001101001X01001", "egi", "1011010", "B[010]"},  // a stray chip amid the others
      // Gray decoding reads the predecessor already decoded.
      {0, Chips("0110"), "EGI", "1011", "B"},
      {0, Chips("0110"), "EGN", "0100", "4"},
      {0, Chips("0110"), "ENI", "1110", "E"},
      {0, Chips("0110"), "eGI", "0110", "6"},
      {0, Chips("0"), "EGI", "0", "[0]"},  // a single bit is not processed
      {3, "100110100", "egi", "010X", "[010X]"},
      {3, "110110", "egi", "11X", "[11X]"},
      {7, "1001", "egi", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symbols + " coding " + std::to_string(c.coding) + " " + c.processing);
    TRXREC rec;
    rec.CodingIndex = static_cast<std::uint8_t>(c.coding);
    rec.ProcessingLetters = c.processing;
    rec.Symbols = c.symbols;
    dec.DecodeSymbols(rec);
    EXPECT_EQ(rec.Bits, c.bits);
    EXPECT_EQ(rec.FrameHex, c.hex);
    // DecodeSymbols appends an X to Symbols in every case; an odd last chip pairs with it, as
    // "101" ends in M.
    EXPECT_EQ(rec.Symbols, c.symbols + "X");
  }
}

// With PWM coding, Symbols is cut into chip texts of the configured length. "011|001|100" plus the
// appended X read as 1 and 0, then X for the unmatched "100" and X for the lone sentinel, giving
// "10XX".
TEST_F(Decoder, PwmUsesTheConfiguredChipTexts) {
  dec.Settings.Pwm0 = "001";
  dec.Settings.Pwm1 = "011";
  TRXREC rec;
  rec.CodingIndex = 3;
  rec.Symbols = "011001100";
  dec.DecodeSymbols(rec);
  EXPECT_EQ(rec.Bits, "10XX");
}

// With no unit and resolution 1, a field prints its raw value in hex. A unit makes it a decimal of
// raw times resolution plus offset, so 0x123 = 291 times 0.1 gives "29.10". Table 0 maps the raw
// value to a line, 2 giving "Fault"; a value past the three lines shows as hex in braces, as 5
// gives "{05}".
TEST_F(Decoder, FieldTexts) {
  tables.Lists[0] = {"Off", "On", "Fault"};
  tables.Count = 1;
  struct Case {
    std::string bits;
    FieldSpec field;
    int digits;
    std::string text;
    std::uint64_t raw;
    double value;
  };
  // Thirty-two ones pass the table's three lines, so they come out as "{FFFFFFFF}".
  const std::string ones32(32, '1');
  const std::string k64 = "0001001000110100010101100111100010011010101111001101111011110000";
  const Case cases[] = {
      {"000100100011", {"F", 12}, 2, "123", 0x123, 0x123},
      {"000100100011", {"F", 12, "bar", 0.1}, 2, "29.10", 0x123, 29.1},
      {"101", {"F", 3}, 2, "5", 5, 5},
      {"00000101", {"F", 8, "", 1, 0, 'N', "", 0}, 2, "{05}", 5, 5},
      {"00000010", {"F", 8, "bar", 0.1, 0, 'N', "", 0}, 2, "Fault", 2, 2},
      {ones32, {"F", 32, "", 1, 0, 'N', "", 0}, 2, "{FFFFFFFF}", 0xFFFFFFFF, 4294967295.0},
      {"1000000000001", {"F", 13}, 2, "1001", 0x1001, 0x1001},
      {k64,
       {"F", 64},
       2,
       "123456789ABCDEF0",
       0x123456789ABCDEF0,
       static_cast<double>(0x123456789ABCDEF0)},
      // Past 64 bits the digits are all there; the raw value keeps the last 64 bits, the
      // calculator's value is the whole as near as a double comes.
      {"1111" + k64,
       {"F", 68},
       2,
       "F123456789ABCDEF0",
       0x123456789ABCDEF0,
       15 * 18446744073709551616.0 + static_cast<double>(0x123456789ABCDEF0)},
      // Rounding half away from zero, both signs.
      {"00000001", {"F", 8, "V", 0.125}, 2, "0.13", 1, 0.125},
      {"00000101", {"F", 8, "V", 0.5}, 0, "3", 5, 2.5},
      {"00000001", {"F", 8, "V", 0.125, -0.25}, 2, "-0.13", 1, -0.125},
      {"00000000", {"F", 8, "V", 1, -0.001}, 2, "0.00", 0, -0.001},
      {"00000011", {"F", 8, "V", 1}, 8, "3.00000000", 3, 3},
      // Bits that are no value keep their raw text, whatever the unit or table says.
      {"1011SM01", {"F", 8, "bar", 0.1, 5}, 2, "B[SM01]", 0, 0},
      {"1011SM01", {"F", 8, "", 1, 0, 'N', "", 0}, 2, "B[SM01]", 0, 0},
      {"SM010011", {"F", 8, "bar", 0.1, 5}, 2, "[SM01]3", 3, 3},
      {"SMXX", {"F", 4, "bar", 0.1, 5}, 2, "SMXX", 0, 0},
      {"00010010S0110100", {"F", 16}, 2, "12[S011]4", 4, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits + " -> " + c.text);
    // Each case sets its own digit count in place of the fixture's 2.
    dec.Settings.DisplayedDigits = c.digits;
    TRXREC rec = Describe("D", {c.field});
    rec.Bits = c.bits;
    // The third argument is the 1-based position of the field's first bit in Bits. FieldValue also
    // leaves the text, the raw value and the calculator value in the Last* members.
    EXPECT_EQ(dec.FieldValue(rec, 0, 1), c.text);
    EXPECT_EQ(dec.LastFieldText, c.text);
    EXPECT_EQ(dec.LastFieldRaw, c.raw);
    EXPECT_DOUBLE_EQ(dec.LastFieldValue, c.value);
  }
}

// The frame holds 9 bits, so field B starting at bit 5 gets "10110" and three missing bits shown
// as "?". The Last* values remain those of field A (raw 7). The content "AA" is not compared, so
// no mismatch is raised even with RejectBadContent set.
TEST_F(Decoder, IncompleteFieldKeepsTheLastValueAndIsNotTested) {
  dec.Settings.RejectBadContent = true;
  TRXREC rec = Describe("D", {{"A", 4}, {"B", 8, "bar", 1, 0, 'N', "AA"}});
  rec.Bits =
      "0111"
      "10110";
  EXPECT_EQ(dec.FieldValue(rec, 0, 1), "7");
  EXPECT_EQ(dec.FieldValue(rec, 1, 5), "[10110???]");
  EXPECT_EQ(dec.LastFieldText, "[10110???]");
  EXPECT_EQ(dec.LastFieldRaw, 7u);
  EXPECT_DOUBLE_EQ(dec.LastFieldValue, 7);
  EXPECT_FALSE(dec.ContentMismatch);
  // A start past the end of Bits gives one "?" per bit of the field.
  EXPECT_EQ(dec.FieldValue(rec, 1, 40), "[????????]");
}

// Content "12" is compared with the field's hex text: 00010010 reads "12" and matches, while
// 00010011 reads "13" and does not. The frame is refused and ContentMismatch set only when
// RejectBadContent is on; otherwise the whole frame goes through.
TEST_F(Decoder, ContentMismatchRejectsOnlyWhenAsked) {
  for (bool reject : {true, false}) {
    SCOPED_TRACE(reject);
    dec.Settings.RejectBadContent = reject;
    TRXREC rec = Describe("D", {{"T", 8, "", 1, 0, 'N', "12"}, {"V", 8}});
    EXPECT_TRUE(Decode(rec,
                       "00010010"
                       "00000001"));  // the content matches
    EXPECT_FALSE(dec.ContentMismatch);
    EXPECT_EQ(Decode(rec,
                     "00010011"
                     "00000001"),
              !reject);
    EXPECT_EQ(dec.ContentMismatch, reject);
    // A rejected frame stops at the bad field.
    EXPECT_EQ(HasAttribute(rec, "V", "01"), !reject);
  }
}

// T reads 0x15 = 21 and U reads 4 times 0.5 = 2.00 bar, so Sum = 21 + 2*2 = 25 and its unit goes
// to SumU. The division by zero in Bad prints ERROR. Fields become calculator variables from index
// 1, with T first and U second holding its scaled value 2.0.
TEST_F(Decoder, ComputedFields) {
  TRXREC rec = Describe("D", {{"T", 8}, {"U", 8, "bar", 0.5}});
  AddComputed(rec, "Sum", "T+U*2", "pts");
  AddComputed(rec, "Bad", "T/0");
  ASSERT_TRUE(Decode(rec,
                     "00010101"
                     "00000100"));  // T 21, U 2.00 bar
  EXPECT_TRUE(HasAttribute(rec, "Sum", "25"));
  EXPECT_TRUE(HasAttribute(rec, "SumU", "pts"));
  EXPECT_TRUE(HasAttribute(rec, "Bad", "ERROR"));
  EXPECT_EQ(variables.Count, 2);
  EXPECT_EQ(variables.Name[1], "T");
  EXPECT_DOUBLE_EQ(variables.Value[2], 2.0);

  // A field cut short gives its formula no value at all rather than its neighbour's.
  ASSERT_TRUE(Decode(rec,
                     "00010101"
                     "0000"));
  EXPECT_TRUE(HasAttribute(rec, "Sum", "ERROR"));
}

// Twice = T*2 with T = 0x15 = 21 gives 42 and matches its content. 0x16 = 22 gives 44 and refuses
// the frame, though RejectBadContent is off.
TEST_F(Decoder, ComputedContentMismatchRejectsEvenWithoutTheRejectOption) {
  dec.Settings.RejectBadContent = false;
  TRXREC rec = Describe("D", {{"T", 8}});
  AddComputed(rec, "Twice", "T*2", "", "42");
  EXPECT_TRUE(Decode(rec, "00010101"));
  EXPECT_FALSE(Decode(rec, "00010110"));
  // A failed formula is shown, not rejected.
  rec.ComputedFormula[0] = "T/0";
  EXPECT_TRUE(Decode(rec, "00010101"));
  EXPECT_TRUE(HasAttribute(rec, "Twice", "ERROR"));
}

// Twenty-two 4-bit fields each read 3. F20+1 gives 4, but only twenty variables are made, so F21
// has none and its formula prints ERROR.
TEST_F(Decoder, OnlyTheFirstTwentyFieldsBecomeVariables) {
  std::vector<FieldSpec> fields;
  for (int i = 1; i <= 22; ++i) fields.push_back({"F" + std::to_string(i), 4});
  TRXREC rec = Describe("D", fields);
  AddComputed(rec, "Last", "F20+1");
  AddComputed(rec, "Beyond", "F21+1");
  std::string bits;
  for (int i = 0; i < 22; ++i) bits += "0011";
  ASSERT_TRUE(Decode(rec, bits));
  EXPECT_EQ(variables.Count, 20);
  EXPECT_TRUE(HasAttribute(rec, "Last", "4"));
  EXPECT_TRUE(HasAttribute(rec, "Beyond", "ERROR"));
}

// Method 0 XORs the data bytes, 0x12 ^ 0x34 = 0x26, and method 1 adds them, 0x12 + 0x34 = 0x46.
// The CRC case expects "3A", the low 8 bits of its init 0x13A, since the result is kept to the
// check field's size. A preamble digit X under mask digit F gives ERROR and a bad check.
TEST_F(Decoder, CheckValue) {
  struct Case {
    const char* what;
    int method;
    std::string mask, cksBits;
    int init;
    std::string calc, good;
    std::string preamble, preambleMask;
  };
  // Data bytes 12 34 then the check byte; XOR of the two bytes is 26.
  const Case cases[] = {
      {"xor good", 0, "FFFF", "00100110", 0, "26", "1", "", ""},
      {"xor bad", 0, "FFFF", "00100111", 0, "26", "0", "", ""},
      {"add", 1, "FFFF", "01000110", 0, "46", "1", "", ""},
      {"crc kept to the field's 8 bits", 2, "0000", "00111010", 0x13A, "3A", "1", "", ""},
      {"unreadable digit under the mask", 0, "FFFF", "00100110", 0, "ERROR", "0", "1X", "0F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TRXREC rec = Describe("D", {{"A", 8}, {"B", 8}, {"CKS", 8}});
    rec.CksEnabled = true;
    rec.CksMethod = c.method;
    rec.CrcSize = 16;
    rec.CrcPoly = 0x1021;
    rec.CrcInit = c.init;
    // The appended zero digits make the mask longer than any frame here.
    rec.DataMask = c.mask + std::string(50, '0');
    rec.PreambleHex = c.preamble;
    rec.PreambleMask = c.preambleMask;
    EXPECT_TRUE(Decode(rec,
                       "00010010"
                       "00110100" +
                           c.cksBits));
    EXPECT_TRUE(HasAttribute(rec, "CKSCalc", c.calc));
    EXPECT_TRUE(HasAttribute(rec, "CKSGood", c.good));
    EXPECT_EQ(rec.CksGood, c.good == "1");
    EXPECT_EQ(dec.CksFieldSize, 8);
  }
}

// CKSCalc reads "A", the low 4 bits of init 0x13A, and matches the CRC field's 1010. Renaming the
// field leaves the next frame with no check field. CKSCalc is still written with the 4-bit size
// kept from the frame before, CKSGood is left out and CksGood stays true.
TEST_F(Decoder, CheckFieldSizeCarriesOverToFramesWithoutOne) {
  TRXREC crc = Describe("D", {{"A", 4}, {"CRC", 4}});
  crc.CksEnabled = true;
  crc.CksMethod = 2;
  crc.CrcSize = 16;
  crc.CrcInit = 0x13A;
  crc.DataMask = std::string(50, '0');
  ASSERT_TRUE(Decode(crc,
                     "0001"
                     "1010"));
  EXPECT_TRUE(HasAttribute(crc, "CKSCalc", "A"));
  EXPECT_TRUE(HasAttribute(crc, "CKSGood", "1"));

  TRXREC plain = crc;
  plain.FieldName[1] = "Other";
  ASSERT_TRUE(Decode(plain,
                     "0001"
                     "0000"));
  EXPECT_TRUE(HasAttribute(plain, "CKSCalc", "A"));
  EXPECT_EQ(plain.RowText.find("CKSGood"), std::string::npos);
  EXPECT_TRUE(plain.CksGood);
}

// Watches fields named Pressure or P2. TimeOutTicks starts at 7 so that its reset to 0 on a
// written row shows.
class AlertWatch : public Decoder {
 protected:
  AlertWatch() {
    alert.Active = true;
    alert.Field1 = "Pressure";
    alert.Field2 = "P2";
    alert.TimeOutTicks = 7;
    rec = Describe("TPMS", {{"ID", 8}, {"Pressure", 8, "bar", 0.1}});
  }
  // The frame is the ID byte AB followed by the raw pressure, most significant bit first, so 12
  // gives "10101011" "00001100".
  static std::string Frame(int pressureRaw) {
    std::string bits = "10101011";
    for (int b = 7; b >= 0; --b) bits += (pressureRaw >> b) & 1 ? '1' : '0';
    return bits;
  }
  TRXREC rec;
};

// At 0.1 bar per step and with the alert state's default thresholds, 1.2 bar both warns and alerts
// ("A"). 1.8 bar only warns ("W"), and 2.5 bar does neither and adds no attribute.
TEST_F(AlertWatch, ThresholdsGiveTheAlertAttribute) {
  struct Case {
    int raw;
    std::string attribute;  // empty: none
    bool warning, alerting;
  };
  const Case cases[] = {{12, "A", true, true}, {18, "W", true, false}, {25, "", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    ASSERT_TRUE(Decode(rec, Frame(c.raw)));
    if (c.attribute.empty())
      EXPECT_EQ(rec.RowText.find("Alert="), std::string::npos);
    else
      EXPECT_TRUE(HasAttribute(rec, "Alert", c.attribute));
    EXPECT_EQ(alert.WarningNow, c.warning);
    EXPECT_EQ(alert.AlertNow, c.alerting);
  }
}

// With warnings only above 5.0, 1.2 bar does not warn, yet it still alerts. The row gets no Alert
// attribute, but CommitRow latches the alert alone.
TEST_F(AlertWatch, AlertAloneAddsNoAttributeButLatches) {
  alert.WarnBelow = false;
  alert.WarnAbove = true;
  alert.WarnThreshold = 5.0;
  ASSERT_TRUE(Decode(rec, Frame(12)));
  EXPECT_EQ(rec.RowText.find("Alert="), std::string::npos);
  dec.CommitRow(rec);
  EXPECT_TRUE(alert.AlertLatched);
  EXPECT_FALSE(alert.WarningLatched);
}

// DecodeFrame only works out WarningNow and AlertNow. The latches, FrameSeen, the timeout reset,
// LastId, ValueText and IdText change in CommitRow. ValueText is the field text followed by its
// unit.
TEST_F(AlertWatch, LatchesTakeEffectOnlyForTheWrittenRow) {
  ASSERT_TRUE(Decode(rec, Frame(12)));
  EXPECT_FALSE(alert.WarningLatched);
  EXPECT_FALSE(alert.AlertLatched);
  EXPECT_FALSE(alert.FrameSeen);
  EXPECT_EQ(alert.TimeOutTicks, 7);
  EXPECT_EQ(rec.IdText, "");

  dec.CommitRow(rec);
  EXPECT_TRUE(alert.WarningLatched);
  EXPECT_TRUE(alert.AlertLatched);
  EXPECT_TRUE(alert.FrameSeen);
  EXPECT_EQ(alert.TimeOutTicks, 0);
  EXPECT_EQ(alert.LastId, "AB");
  EXPECT_EQ(alert.ValueText, "1.20bar");
  EXPECT_EQ(rec.IdText, "AB");

  // A frame decoded after it but never written leaves the state alone.
  alert.WarningLatched = alert.AlertLatched = false;
  alert.TimeOutTicks = 3;
  ASSERT_TRUE(Decode(rec, Frame(13)));
  EXPECT_FALSE(alert.WarningLatched);
  EXPECT_EQ(alert.TimeOutTicks, 3);
  EXPECT_EQ(alert.ValueText, "1.20bar");
}

// A frame refused by the filter, or one with a failed check value, is committed without latching
// anything or marking a frame as seen.
TEST_F(AlertWatch, RefusedOrUncheckedFramesLatchNothing) {
  // Refused by the ID filter.
  dec.Settings.IdFilter = 1;
  dec.Settings.IdFilterList = {"CD"};
  EXPECT_FALSE(Decode(rec, Frame(12)));
  dec.CommitRow(rec);
  EXPECT_FALSE(alert.AlertLatched);
  EXPECT_FALSE(alert.FrameSeen);

  // Accepted with a bad check value.
  dec.Settings.IdFilter = 0;
  // The record becomes three fields with an 8-bit CKS field checked by XOR. Its value 00 does not
  // match, so CksGood is false and no Alert attribute is written.
  rec.FieldCount = 3;
  rec.FieldName[2] = "CKS";
  rec.FieldSize[2] = 8;
  rec.CksEnabled = true;
  rec.CksMethod = 0;
  rec.DataMask = "FF" + std::string(50, '0');
  ASSERT_TRUE(Decode(rec, Frame(12) + "00000000"));
  EXPECT_FALSE(rec.CksGood);
  EXPECT_EQ(rec.RowText.find("Alert="), std::string::npos);
  dec.CommitRow(rec);
  EXPECT_FALSE(alert.AlertLatched);
  EXPECT_FALSE(alert.FrameSeen);
}

// Only texts that read as decimal numbers are compared. Table line "Low" and hex text "1E" are
// skipped. Table line "1.0", hex "01" and 12 times 0.1 = "1.20" on the second name P2 are
// compared. CommitRow marks the frame seen in every case.
TEST_F(AlertWatch, TextsThatAreNoDecimalNumberAreNotCompared) {
  tables.Lists[0] = {"Low", "1.0"};
  tables.Count = 1;
  struct Case {
    FieldSpec field;
    int raw;
    bool compared;
  };
  const Case cases[] = {
      {{"Pressure", 8, "", 1, 0, 'N', "", 0}, 0, false},  // table word
      {{"Pressure", 8, "", 1, 0, 'N', "", 0}, 1, true},   // table line that is a number
      {{"Pressure", 8}, 0x1E, false},                     // hexadecimal with a letter
      {{"Pressure", 8}, 0x01, true},
      {{"P2", 8, "bar", 0.1}, 12, true},  // the second name of the watched field
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    rec = Describe("TPMS", {{"ID", 8}, c.field});
    ASSERT_TRUE(Decode(rec, Frame(c.raw)));
    EXPECT_EQ(alert.WarningNow, c.compared);
    dec.CommitRow(rec);
    EXPECT_TRUE(alert.FrameSeen);  // seen, compared or not
    // Cleared so the next case shows its own FrameSeen.
    alert.FrameSeen = false;
  }
}

// A computed field named Pressure is watched like a field: 18/10 = 1.8 warns. Its value text
// carries no fixed digits, so it reads "1.8" followed by "bar".
TEST_F(AlertWatch, ComputedFieldsAreWatchedToo) {
  rec = Describe("TPMS", {{"ID", 8}, {"Raw", 8}});
  AddComputed(rec, "Pressure", "Raw/10", "bar");
  ASSERT_TRUE(Decode(rec, Frame(18)));
  EXPECT_TRUE(HasAttribute(rec, "Alert", "W"));
  dec.CommitRow(rec);
  EXPECT_EQ(alert.ValueText, "1.8bar");
}

// Filter 0 accepts every frame. Filter 1 accepts only a frame whose ID text is in the list,
// matched with case, so "ab" refuses AB; a frame with no ID field is refused. Filter 2 refuses
// both frames shown, the listed AB and the one without an ID field.
TEST_F(Decoder, IdFilter) {
  struct Case {
    int filter;
    std::vector<std::string> list;
    bool hasId;
    bool accepted;
  };
  const Case cases[] = {
      {0, {}, false, true},      {0, {"XX"}, true, true},       {1, {}, true, false},
      {1, {"AB"}, false, false}, {1, {"CD", "AB"}, true, true}, {1, {"ab"}, true, false},
      {2, {"AB"}, true, false},  {2, {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.filter << " " << c.list.size() << " " << c.hasId);
    dec.Settings.IdFilter = c.filter;
    dec.Settings.IdFilterList = c.list;
    TRXREC rec = Describe("D", {{c.hasId ? "ID" : "Serial", 8}});
    EXPECT_EQ(Decode(rec, "10101011"), c.accepted);
  }
}

// A frame with no field named ID leaves IdText at the value of the last written frame, here AB.
TEST_F(Decoder, IdTextKeepsItsValueWithoutAnIdField) {
  TRXREC rec = Describe("D", {{"ID", 8}});
  ASSERT_TRUE(Decode(rec, "10101011"));
  dec.CommitRow(rec);
  EXPECT_EQ(rec.IdText, "AB");
  rec.FieldName[0] = "Serial";
  ASSERT_TRUE(Decode(rec, "11001101"));
  dec.CommitRow(rec);
  EXPECT_EQ(rec.IdText, "AB");
}

// The bits read AB 12 41, and the stray chip pairs with the appended sentinel as M, giving Hex
// "AB1241[M]". Pressure is 18 times 0.1 = 1.80 bar and Temp is 65 - 40 = 25.00 degC. Display 'Y'
// puts ID into DisplayText. 'P' puts Pressure there with its unit and makes it the plotted value.
// 'N' leaves Temp out.
TEST_F(Decoder, WholeRowText) {
  TRXREC rec = Describe("TPMS", {{"ID", 8, "", 1, 0, 'Y'},
                                 {"Pressure", 8, "bar", 0.1, 0, 'P'},
                                 {"Temp", 8, "degC", 1, -40, 'N'}});
  rec.Symbols = Chips(
                    "10101011"
                    "00010010"
                    "01000001") +
                "1";  // one stray chip at the end
  dec.DecodeSymbols(rec);
  // Selects which FrameGraphics entry the decoded frame fills.
  dec.CurrentCandidate = 3;
  ASSERT_TRUE(dec.DecodeFrame(rec, 2));
  const std::string prefix =
      "_RTime=\"1.000\" Channel=\"2-RF 433.92MHz\" Desc=\"TPMS\" Hex=\"AB1241[M]\" ";
  EXPECT_EQ(rec.RowText, prefix +
                             "ID=\"AB\" Pressure=\"1.80\" PressureU=\"bar\" Temp=\"25.00\" "
                             "TempU=\"degC\" ");
  // RowPrefixLength marks where the field attributes begin, just after the prefix.
  EXPECT_EQ(rec.RowPrefixLength, static_cast<int>(prefix.size()));
  EXPECT_EQ(rec.DisplayText, "ID=\"AB\" Pressure=\"1.80bar\" ");
  EXPECT_EQ(rec.FieldText[2], "25.00");

  // Slot 0 holds the plotted field and the extra 'Y' field follows in slot 1, so ExtraCount is 1
  // and only the first two slots are shown.
  const TFrameGraphic& g = dec.FrameGraphics[3];
  EXPECT_EQ(g.PlotValue, "1.80");
  EXPECT_EQ(g.FieldNames[0], "Pressure");
  EXPECT_EQ(g.FieldValues[0], "1.80bar");
  EXPECT_EQ(g.FieldNames[1], "ID");
  EXPECT_EQ(g.ExtraCount, 1);
  EXPECT_EQ(g.Shown, (std::array<bool, 4>{true, true, false, false}));
}

// Without a 'P' field, slot 0 is hidden. The four 'Y' fields fill slots 1 to 3 with A, B and C
// only, so slot 3 holds "3"; D still appears in DisplayText.
TEST_F(Decoder, GaugeEntriesStopAtThreeExtraFields) {
  std::vector<FieldSpec> fields;
  for (const char* n : {"A", "B", "C", "D"}) fields.push_back({n, 4, "", 1, 0, 'Y'});
  TRXREC rec = Describe("D", fields);
  dec.FrameGraphics[0].Shown = {true, true, true, true};
  ASSERT_TRUE(Decode(rec, "0001001000110100"));
  const TFrameGraphic& g = dec.FrameGraphics[0];
  EXPECT_EQ(g.ExtraCount, 3);
  EXPECT_EQ(g.Shown, (std::array<bool, 4>{false, true, true, true}));
  EXPECT_EQ(g.FieldValues[3], "3");
  EXPECT_EQ(rec.DisplayText, "A=\"1\" B=\"2\" C=\"3\" D=\"4\" ");

  // A candidate index beyond the records touches none of them.
  dec.CurrentCandidate = kFrameGraphics;
  EXPECT_TRUE(Decode(rec, "0101010101010101"));
  EXPECT_EQ(g.FieldValues[3], "3");
}

// Sensor 'O' adds four readings after the fields: CAngle 12.25 to one digit as "12.3", CSpeed as
// "600.0", ASpeed 0.04 as "0.0" and Rotation as "+". Channel 0 is written as "E".
TEST_F(Decoder, LseSensorAttributes) {
  TRXREC rec = Describe("D", {{"V", 4}});
  rec.LseCAngle = 12.25;
  rec.LseCSpeed = 600;
  rec.LseASpeed = 0.04;
  rec.LseRotation = true;
  dec.Settings.LsePresent = true;
  dec.Settings.LseSensor = 'O';
  ASSERT_TRUE(Decode(rec, "0001", 0));
  EXPECT_NE(rec.RowText.find("Channel=\"E-LSE Optical\" "), std::string::npos);
  EXPECT_NE(rec.RowText.find("V=\"1\" CAngle=\"12.3\" CAngleU=\"deg\" CSpeed=\"600.0\" "
                             "CSpeedU=\"rpm\" ASpeed=\"0.0\" ASpeedU=\"rpm\" Rotation=\"+\" "),
            std::string::npos);

  // Sensor 'M' adds only CAngle and ASpeed, with no CSpeed and no Rotation.
  dec.Settings.LseSensor = 'M';
  ASSERT_TRUE(Decode(rec, "0001", 1));
  EXPECT_NE(rec.RowText.find("V=\"1\" CAngle=\"12.3\" CAngleU=\"deg\" ASpeed=\"0.0\" "
                             "ASpeedU=\"rpm\" "),
            std::string::npos);
  EXPECT_EQ(rec.RowText.find("Rotation"), std::string::npos);
}

// A frame named ContentFrame, unlike one named Content, gets the milliseconds since the previous
// one. 7,500,000 ticks at 3,000,000 per second give 2500, and 2,999 ticks give 0.9997, cut to 0.
TEST_F(Decoder, ContentFrameShowsTheMillisecondsSinceThePreviousOne) {
  std::int64_t now = 0;
  dec.PerformanceCounter = [&] { return now; };
  dec.PerformanceFrequency = 3'000'000;
  TRXREC rec = Describe("ContentFrame", {{"V", 4}});
  now = 7'500'000;  // the first one measures from 0
  ASSERT_TRUE(Decode(rec, "0001"));
  EXPECT_NE(rec.RowText.find("Desc=\"ContentFrame\"  <2500> Hex=\"1\" "), std::string::npos);
  now = 7'500'000 + 2'999;  // truncated: 0.9997 ms
  ASSERT_TRUE(Decode(rec, "0001"));
  EXPECT_NE(rec.RowText.find(" <0> "), std::string::npos);
  // A counter far from 0 does not overflow the product by 1000.
  dec.ContentFrameCounter = 0;
  now = std::int64_t{9'000'000'000'000'000'000};
  ASSERT_TRUE(Decode(rec, "0001"));
  EXPECT_NE(rec.RowText.find(" <3000000000000000> "), std::string::npos);

  TRXREC other = Describe("Content", {{"V", 4}});
  ASSERT_TRUE(Decode(other, "0001"));
  EXPECT_EQ(other.RowText.find('<'), std::string::npos);
}

// The third argument pads on the left to a width, so 5 gives "  5.0". A longer result, "-100.0"
// for width 3, is kept whole. Infinity prints "INF".
TEST(FormatFixed, WidthAndSpecialValues) {
  EXPECT_EQ(FormatFixed(5, 1, 5), "  5.0");
  EXPECT_EQ(FormatFixed(-99.95, 1, 3), "-100.0");
  EXPECT_EQ(FormatFixed(1.005, 2), "1.00");  // the double lies below the tie
  EXPECT_EQ(FormatFixed(1e20, 0), "100000000000000000000");
  EXPECT_EQ(FormatFixed(std::numeric_limits<double>::infinity(), 2), "INF");
}

// Small values, large ones and those beyond 64 bits of digits all round the same way.
TEST(FormatFixed, RoundsHalfAwayFromZeroAtEveryMagnitude) {
  // Each case is rounded from the double's exact value. 2.675 lies just below its tie and gives
  // 2.67, and 9007199254740993 is stored as ...992. -0.004 rounds to zero with no minus sign,
  // while 5e-19 rounds up to the last of 18 digits.
  struct Case {
    double value;
    int digits;
    const char* text;
  };
  const Case cases[] = {
      {0.125, 2, "0.13"},
      {-2.5, 0, "-3"},
      {-0.004, 2, "0.00"},
      {0.9999996, 6, "1.000000"},
      {2.675, 2, "2.67"},
      {1e-300, 18, "0.000000000000000000"},
      {5e-19, 18, "0.000000000000000001"},
      {9007199254740993.0, 1, "9007199254740992.0"},
      {1.8e19, 2, "18000000000000000000.00"},
      {123456789.987654321, 8, "123456789.98765433"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatFixed(c.value, c.digits), c.text) << c.value;
}

}  // namespace
