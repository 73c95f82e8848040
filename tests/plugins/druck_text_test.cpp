// The texts of the GPIB plug-ins: address fields, Druck replies and the identification.
#include "plugins/druck_text.h"

#include <gtest/gtest.h>

namespace {

using plugins::GpibField;

// Board takes 0 to 15 and Primary 0 to 30. Of the cases, Secondary takes 0, 96 and 126 and refuses
// 5 and 127. Blanks around the number are allowed. A sign, a decimal, hex, trailing letters, empty
// text or an overflowing number gives no value.
TEST(GpibFieldTest, OnlyDecimalIntegersWithinTheBusRangePass) {
  struct Case {
    const char* text;
    GpibField field;
    std::optional<int> value;
  };
  const Case cases[] = {{"0", GpibField::Board, 0},
                        {" 15 ", GpibField::Board, 15},
                        {"16", GpibField::Board, {}},
                        {"3", GpibField::Primary, 3},
                        {"30", GpibField::Primary, 30},
                        {"31", GpibField::Primary, {}},
                        {"-1", GpibField::Primary, {}},
                        {"", GpibField::Primary, {}},
                        {"x", GpibField::Primary, {}},
                        {"3.5", GpibField::Primary, {}},
                        {"3a", GpibField::Primary, {}},
                        {"0x3", GpibField::Primary, {}},
                        {"99999999999", GpibField::Primary, {}},
                        {"0", GpibField::Secondary, 0},
                        {"96", GpibField::Secondary, 96},
                        {"126", GpibField::Secondary, 126},
                        {"5", GpibField::Secondary, {}},
                        {"127", GpibField::Secondary, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(plugins::ParseGpibField(c.text, c.field), c.value);
  }
}

// Both replies echo an 11-character query, ':SENS:PRES?' or ':UNIT?' with five blanks, which is
// cut off; the value runs from there up to the CR. 'short\r\n' has only 7 characters, so nothing
// lies past the cut and the result is empty.
TEST(DruckTextTest, RepliesLoseTheEchoedQueryAndEndAtTheirCr) {
  EXPECT_EQ(plugins::DruckValue(":SENS:PRES?1013.2500\r\n"), "1013.2500");
  EXPECT_EQ(plugins::DruckValue(":UNIT?     mbar\r\n"), "mbar");
  EXPECT_EQ(plugins::DruckValue(":UNIT?     mbar"), "mbar");  // no CR: taken whole
  EXPECT_EQ(plugins::DruckValue("short\r\n"), "");
}

// Known units match without regard to case and come back in their own spelling: 'kpa' gives 'kPa'
// and 'PA' gives 'pa'. A reply with a trailing blank matches none and comes back unchanged. A
// range ending in 'bara' or 'barg' gives '_a' or '_g', while '35psi' comes back whole.
TEST(DruckTextTest, UnitNamesAndRangeSuffixes) {
  struct Case {
    const char* reply;
    const char* name;
  };
  for (const Case c :
       {Case{"BAR", "bar"}, Case{"mbar", "mbar"}, Case{"MBar", "mbar"}, Case{"kpa", "kPa"},
        Case{"PA", "pa"}, Case{"psi", "psi"}, Case{"inHg", "inHg"}, Case{"MBAR ", "MBAR "}}) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(plugins::DruckUnitName(c.reply), c.name);
  }
  EXPECT_EQ(plugins::DruckRangeSuffix("2.0000bara"), "_a");
  EXPECT_EQ(plugins::DruckRangeSuffix("2.0000barg"), "_g");
  EXPECT_EQ(plugins::DruckRangeSuffix("35psi"), "35psi");
}

// After the '*IDN' head, the text splits at commas and at a line feed. Each piece loses its
// surrounding blanks and the CR LF, and double or single quotes keep a comma inside one piece. The
// head alone gives no piece.
TEST(DruckTextTest, IdentificationPiecesSkipBlanksAndKeepQuotedPiecesWhole) {
  using V = std::vector<std::string>;
  EXPECT_EQ(plugins::IdentificationPieces("*IDN DRUCK,DPI 142, SIM0001,V1.00\r\n"),
            (V{"DRUCK", "DPI 142", "SIM0001", "V1.00"}));
  EXPECT_EQ(plugins::IdentificationPieces("*IDN \"A, B\",'C,D',E\nF"),
            (V{"A, B", "C,D", "E", "F"}));
  EXPECT_EQ(plugins::IdentificationPieces("*IDN"), V{});
}

}  // namespace
