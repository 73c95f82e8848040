#include "toolkit/core/byte_string.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace toolkit {
namespace {

using namespace std::string_literals;

TEST(TrimBlanksTest, EverySingleByteIsBlankExactlyUpToSpace) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const bool blank = b <= 0x20;
    EXPECT_EQ(TrimBlanks(one), blank ? "" : one) << "byte 0x" << std::hex << b;
  }
}

TEST(TrimBlanksTest, TrimsBothEndsAndKeepsTheMiddle) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"\0\x01 abc \x1F\0"s, "abc"},
      {" a b\tc ", "a b\tc"},
      {"\xA0x\xA0", "\xA0x\xA0"},  // no-break space is text
      {"value\xAC", "value\xAC"},  // not sign at the end of a value
      {" \x7F ", "\x7F"},
      {"\x21", "\x21"},
      {"  \xFF", "\xFF"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimBlanks(c.in), c.out) << "input of " << c.in.size() << " bytes";
  }
}

TEST(SameTextCITest, FoldsAsciiAndCp1252LettersOnly) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  // clang-format off
  const Case cases[] = {
      {"Main", "MAIN", true},
      {"levelmax", "LevelMax", true},
      {"", "", true},
      {"a", "ab", false},
      {"Main", "Mainx", false},
      {"\xE9t\xE9", "\xC9T\xC9", true},   // été / ÉTÉ
      {"\xF6", "\xD6", true},             // ö / Ö
      {"\xFE", "\xDE", true},             // þ / Þ
      {"\x9A", "\x8A", true},             // š / Š
      {"\x9C", "\x8C", true},             // œ / Œ
      {"\x9E", "\x8E", true},             // ž / Ž
      {"\xFF", "\x9F", true},             // ÿ / Ÿ
      {"\xF7", "\xD7", false},            // ÷ and × are not a letter pair
      {"\xDF", "\xFF", false},            // ß has no capital here
      {"[", "{", false},                  // 0x20 apart, but not letters
      {"@", "`", false},
      {"]", "}", false},
      {"^", "~", false},
      {"1", "\x11", false},
      {"\xA0", "\x80", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(SameTextCI(c.a, c.b), c.same) << "'" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(SameTextCI(c.b, c.a), c.same) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

}  // namespace
}  // namespace toolkit
