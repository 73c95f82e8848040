// Masks, checksums and CRCs of the frame verification.
#include "frames/core/verification.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace verification;

TEST(Verification, WorkedExampleByteMode) {
  Bytes data;
  std::string used;
  ASSERT_TRUE(
      ApplyMask("00F"
                "FFFFFF00FF" +
                    std::string(50, '0'),
                "00A"
                "ECF1551230E6F5855EAE0",
                data, &used));
  EXPECT_EQ(used, "AECF155300");
  EXPECT_EQ(data, (Bytes{0xAE, 0xCF, 0x15, 0x53, 0x00}));
  EXPECT_EQ(ChecksumAdd(data, false) & 0xFF, 0xE5);
  EXPECT_EQ(ChecksumAdd(data, true) & 0xFF, 0x1A);
  EXPECT_EQ(ChecksumXor(data, false), 0x27);
  std::array<std::uint8_t, 256> t8{};
  EXPECT_EQ(Crc8(data, false, 29, 170, 0, t8), 0x67);
  EXPECT_EQ(Crc8(data, true, 29, 170, 0, t8), 0x28);
}

TEST(Verification, CatalogueCheckValuesOverTheBuffer) {
  struct Case {
    const char* name;
    int width, poly, init, xorout, check;
  };
  const Case cases[] = {
      {"CRC-16/CCITT-FALSE", 16, 0x1021, 0xFFFF, 0, 0x29B1},
      {"CRC-16/XMODEM", 16, 0x1021, 0, 0, 0x31C3},
      {"CRC-16/GENIBUS", 16, 0x1021, 0xFFFF, 0xFFFF, 0xD64E},
      {"CRC-16/UMTS", 16, 0x8005, 0, 0, 0xFEE8},
      {"CRC-8/SMBUS", 8, 0x07, 0, 0, 0xF4},
      {"CRC-8/SAE-J1850", 8, 0x1D, 0xFF, 0xFF, 0x4B},
      {"CRC-8/AUTOSAR", 8, 0x2F, 0xFF, 0xFF, 0xDF},
      {"CRC-8/LTE", 8, 0x9B, 0, 0, 0xEA},
  };
  // "123456789" as the decoder hands it over: hexadecimal digits under a full mask.
  Bytes data;
  ASSERT_TRUE(ApplyMask(std::string(18, 'F'), "313233343536373839", data));
  ASSERT_EQ(data.size(), 9u);
  std::array<std::uint8_t, 256> t8{};
  std::array<std::uint16_t, 256> t16{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int crc = c.width == 16 ? Crc16(data, false, c.poly, c.init, c.xorout, t16)
                                  : Crc8(data, false, c.poly, c.init, c.xorout, t8);
    EXPECT_EQ(crc, c.check);
    // CRC-b is the same CRC from a zero register over the low byte of init, then the data.
    Bytes withInit(1, static_cast<std::uint8_t>(c.init));
    for (std::uint8_t b : data) withInit.push_back(b);
    const int crcB = c.width == 16 ? Crc16(data, true, c.poly, c.init, c.xorout, t16)
                                   : Crc8(data, true, c.poly, c.init, c.xorout, t8);
    const int expectedB = c.width == 16 ? Crc16(withInit, false, c.poly, 0, c.xorout, t16)
                                        : Crc8(withInit, false, c.poly, 0, c.xorout, t8);
    EXPECT_EQ(crcB, expectedB);
  }
}

TEST(Verification, EmptyMasksKeepNothing) {
  Bytes data{1, 2, 3};
  std::string used = "x";
  ASSERT_TRUE(ApplyMask("", "ABCDEF", data, &used));
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(used, "");
  EXPECT_EQ(ChecksumAdd(data, false), 0);
  EXPECT_EQ(ChecksumAdd(data, true), 255);
  EXPECT_EQ(ChecksumXor(data, false), 0);
  EXPECT_EQ(ChecksumXor(data, true), 255);
  std::array<std::uint8_t, 256> t8{};
  std::array<std::uint16_t, 256> t16{};
  EXPECT_EQ(Crc8(data, false, 0x07, 0x5A, 0x0F, t8), 0x5A ^ 0x0F);
  EXPECT_EQ(Crc16(data, false, 0x1021, 0x1234, 0x00FF, t16), 0x1234 ^ 0x00FF);
  ASSERT_TRUE(ApplyMask2Bits("000", "ABC", data));
  EXPECT_TRUE(data.empty());
}

TEST(Verification, MaskRoutinesSelectTheRightBits) {
  struct Case {
    const char* mask;
    const char* data;
    bool twoBits;
    Bytes expected;
  };
  const Case cases[] = {
      {"3", "B", false, {0x30}},               // the digit ANDed with its mask digit
      {"3", "B", true, {3}},                   // bits 11
      {"C", "B", true, {2}},                   // bits 10
      {"7", "5", true, {1, 1}},                // 101 gets a 0 in front: 01 01
      {"FF", "AB[10]", false, {0xAB}},         // mask shorter than the data
      {"FFF", "AB[10]", false, {0xAB, 0x80}},  // [10] reads as the digit 8
      {"FFFFFF", "A[1S]", false, {0xA8}},      // group stops at S; mask longer than the data
      {"FF", "A[10M1]", false, {0xA8}},
      {"F0F", "A[1x]", false, {0xA1}},  // not a binary group: left as it is, unread
      {"F0", "1g", false, {0x10}},      // a bad digit under a zero mask digit is never read
      {"ff", "ab", false, {0xAB}},      // lower case reads as upper case
      {"81", "99", true, {3}},          // D1 of the first digit, D4 of the second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mask) + " / " + c.data + (c.twoBits ? " 2 bits" : ""));
    Bytes out;
    ASSERT_TRUE(c.twoBits ? ApplyMask2Bits(c.mask, c.data, out) : ApplyMask(c.mask, c.data, out));
    EXPECT_EQ(out, c.expected);
  }
}

TEST(Verification, TwoBitMaskOverALongFrameGrowsTheBuffer) {
  Bytes out;
  ASSERT_TRUE(ApplyMask2Bits(std::string(64, 'F'), std::string(64, 'A'), out));
  EXPECT_EQ(out, Bytes(128, 2));
}

TEST(Verification, ANonHexDigitUnderTheMaskCannotBeChecked) {
  Bytes out;
  EXPECT_FALSE(ApplyMask("FF", "1G", out));
  EXPECT_FALSE(ApplyMask("FFFF", "12[2]", out));  // a group that is not binary stays unread
  EXPECT_FALSE(ApplyMask2Bits("FF", "1G", out));
  EXPECT_FALSE(ApplyMask("FZ", "12", out));
}

TEST(Verification, CrcNumbers) {
  struct Case {
    const char* text;
    std::optional<int> value;
    const char* shown;
  };
  const Case cases[] = {
      {"29", 29, "29"},
      {" 170 ", 170, "170"},
      {"1021h", 4129, "1021"},
      {"FFFFh", 65535, "FFFF"},
      {"\t7h\r", 7, "7"},
      {"-5", -5, "-5"},
      {"1021H", {}, "1021H"},
      {"h", {}, ""},
      {"", {}, ""},
      {"abc", {}, "abc"},
      {"0x10", {}, "0x10"},
      {"12 34", {}, "12 34"},
      {"1FFFFFFFFh", {}, "1FFFFFFFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseCrcNumber(c.text), c.value);
    EXPECT_EQ(CrcNumberShownText(c.text), c.shown);
  }
}

}  // namespace
