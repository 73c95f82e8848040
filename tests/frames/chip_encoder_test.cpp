// The chip encoder over every coding, and its error texts.
#include "frames/core/chip_encoder.h"

#include <gtest/gtest.h>

namespace {

// Each token's chips are concatenated in order. Binary tokens ending in b are copied as written,
// an "@..." parameter passes through with a blank on each side, and blank or empty text gives no
// chips.
TEST(ChipEncoder, CodesEveryCoding) {
  struct Case {
    const char* text;
    int coding;
    const char* chips;
  };
  // Under coding 7, which is not a known coding, the hex token "Ah" gives no chips while "01b" is
  // still copied.
  const Case cases[] = {
      {"Ah", 0, "10011001"},
      {"M", 0, "11"},
      {"S", 0, "00"},
      {"AMh", 0,
       "10011001"
       "11"},
      {"5h", 1, "10011001"},
      {"M", 1, "11"},
      {"0h", 2, "01010101"},
      {"Fh", 2, "11001100"},
      {"0b 0h", 2,
       "0"
       "10101010"},
      {"1b 1h", 2,
       "1"
       "01"
       "01"
       "01"
       "00"},
      {"Mh", 2, ""},  // Biphase-S has no chips for the symbols
      {"1b", 3, "1"},
      {"2h", 3, "100100110100"},
      {"M", 3, "111"},
      {"S", 3, "000"},
      {"12h  @ID(32)  0101b", 0, "0101011001011001 @ID(32) 0101"},
      {"@P 1h", 2,
       " @P "
       "01010100"},         // the blank after a parameter counts as not '0'
      {"Ah 01b", 7, "01"},  // an unknown coding still copies binary tokens
      {"\t0101b\r", 0, "0101"},
      {"", 0, ""},
      {"    ", 1, ""},
  };
  // Passing PwmChips{} fixes the PWM chips used by coding 3, whatever the current source returns.
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeFrameText(c.text, c.coding, PwmChips{}), c.chips)
        << '"' << c.text << "\" coding " << c.coding;
  }
}

// Only the first faulty token's message is returned, never any chips: in the last case "Ah" and
// "0101b" come before "12x", and the later "FFh" is not reported.
TEST(ChipEncoder, FirstFaultyTokenGivesItsErrorAlone) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"h", "Error with h"},
      {"b", "Error with b"},
      {"12x", "Error suffix with 12x"},
      {"ffh", "Error hexa with ffh"},
      {"12H", "Error suffix with 12H"},
      {"0101B", "Error suffix with 0101B"},
      {"01b2b", "Error binary with 01b2b"},
      {"AhM", "Error suffix with AhM"},
      {"Ah 0101b 12x FFh", "Error suffix with 12x"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeFrameText(c.text, 0, PwmChips{}), c.error) << c.text;
}

// The two-argument call takes its PWM chips from the installed source. The source's {"10", "1110"}
// shows the first string is used for a 0 bit and the second for a 1: 2h is 0010, which gives 10 10
// 1110 10.
TEST(ChipEncoder, PwmChipsComeFromTheirSource) {
  EXPECT_EQ(EncodeFrameText("1b 2h", 3),
            "1"
            "100100110100");  // defaults without a source
  SetPwmChipSource([] { return PwmChips{"10", "1110"}; });
  EXPECT_EQ(EncodeFrameText("2h", 3),
            "10"
            "10"
            "1110"
            "10");
  // The source is global, so it is reset to give the default chips to later tests.
  SetPwmChipSource(nullptr);
}

}  // namespace
