#include "toolkit/core/cp1252.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace toolkit {
namespace {

TEST(Cp1252Test, AllBytesRoundTripThroughUtf16) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::u16string wide = Cp1252ToUtf16(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(Utf16ToCp1252(wide), all);
  // One byte, one distinct character.
  EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u);
}

TEST(Cp1252Test, MapsTheHighRowToItsCharacters) {
  // 0x80..0x9F; the five undefined bytes keep the code point of the same value.
  const char16_t expected[32] = {
      u'\u20AC', u'\u0081', u'\u201A', u'\u0192', u'\u201E', u'\u2026', u'\u2020', u'\u2021',
      u'\u02C6', u'\u2030', u'\u0160', u'\u2039', u'\u0152', u'\u008D', u'\u017D', u'\u008F',
      u'\u0090', u'\u2018', u'\u2019', u'\u201C', u'\u201D', u'\u2022', u'\u2013', u'\u2014',
      u'\u02DC', u'\u2122', u'\u0161', u'\u203A', u'\u0153', u'\u009D', u'\u017E', u'\u0178'};
  for (int i = 0; i < 32; ++i) {
    const std::string byte(1, static_cast<char>(0x80 + i));
    EXPECT_EQ(Cp1252ToUtf16(byte), std::u16string(1, expected[i]))
        << "byte 0x" << std::hex << (0x80 + i);
    EXPECT_EQ(Utf16ToCp1252(std::u16string(1, expected[i])), byte)
        << "byte 0x" << std::hex << (0x80 + i);
  }
  EXPECT_EQ(Cp1252ToUtf16("\xA0"), u"\u00A0");
  EXPECT_EQ(Cp1252ToUtf16("\xFF"), u"\u00FF");
  EXPECT_EQ(Cp1252ToUtf16("A\x80z"), u"A\u20ACz");
  EXPECT_EQ(Utf16ToCp1252(u"\u00E9t\u00E9 \u20AC!"), "\xE9t\xE9 \x80!");
}

TEST(Cp1252Test, EveryOtherCharacterBecomesQuestionMark) {
  // Each BMP character either maps to the one byte that decodes back to it, or to '?'.
  int mapped = 0;
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    const std::u16string one(1, static_cast<char16_t>(u));
    const std::string out = Utf16ToCp1252(one);
    ASSERT_EQ(out.size(), 1u) << "U+" << std::hex << static_cast<unsigned>(u);
    if (Cp1252ToUtf16(out) == one) {
      ++mapped;
    } else {
      EXPECT_EQ(out, "?") << "U+" << std::hex << static_cast<unsigned>(u);
    }
  }
  EXPECT_EQ(mapped, 256);

  // The C1 controls that cp1252 uses for other characters are not in it.
  EXPECT_EQ(Utf16ToCp1252(u"\u0080\u008A\u009F"), "???");
  EXPECT_EQ(Utf16ToCp1252(u"a\u0100b\u4E2Dc"), "a?b?c");
}

TEST(Cp1252Test, CharacterBeyondTheBmpIsOneQuestionMark) {
  EXPECT_EQ(Utf16ToCp1252(u"a\U0001F600b"), "a?b");
  EXPECT_EQ(Utf16ToCp1252(u"\U00010000\U0010FFFF"), "??");
  // Unpaired halves are one unknown character each.
  const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0xDC00, 0xD800};
  EXPECT_EQ(Utf16ToCp1252(std::u16string(lone, 6)), "x?y???");
}

}  // namespace
}  // namespace toolkit
