#include "toolkit/core/xml_text.h"

#include <gtest/gtest.h>

namespace {

using toolkit::AppendXmlEscaped;
using toolkit::Cp1252ToUtf8;
using toolkit::XmlUnescaped;

std::string Escaped(std::string_view v) {
  std::string out = "x";  // appended, not replaced
  AppendXmlEscaped(out, v);
  return out.substr(1);
}

TEST(XmlText, ValuesAreEscapedAndReadBack) {
  struct Case {
    std::string value, escaped, readBack;
  };
  const Case cases[] = {
      {"plain 12.5 mbar_g", "plain 12.5 mbar_g", "plain 12.5 mbar_g"},
      {"k<P&a\"", "k&lt;P&amp;a&quot;", "k<P&a\""},
      {"3.2->P 'q'", "3.2->P 'q'", "3.2->P 'q'"},  // '>' is allowed: such rows stay as they are
      {"&amp;", "&amp;amp;", "&amp;"},             // an entity typed stays the text typed
      {"\xB0"
       "C",
       "\xB0"
       "C",
       "\xB0"
       "C"},  // bytes above 0x7F are the file encoding's matter
      {"t\tl\nc\r", "t&#9;l&#10;c&#13;", "t\tl\nc\r"},
      {std::string("n\0u\x01l\x1F", 7) + "l", "null", "null"},  // XML cannot hold these
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Escaped(c.value), c.escaped) << c.value;
    EXPECT_EQ(XmlUnescaped(c.escaped), c.readBack) << c.value;
  }
  // What is no reference stays as it is.
  EXPECT_EQ(XmlUnescaped("a & b &unknown; &#x41;&#65;&#;&gt;"), "a & b &unknown; AA&#;>");
}

TEST(XmlText, Cp1252BecomesUtf8AndAsciiStaysAsItIs) {
  EXPECT_EQ(Cp1252ToUtf8("Channel=\"1-RF\" "), "Channel=\"1-RF\" ");
  EXPECT_EQ(Cp1252ToUtf8("\xB0"
                         "C caf\xE9"),
            "\xC2\xB0"
            "C caf\xC3\xA9");
  EXPECT_EQ(Cp1252ToUtf8("\x80\x9F\xFF"), "\xE2\x82\xAC\xC5\xB8\xC3\xBF");
  // The five undefined bytes are their C1 controls, which XML 1.0 allows.
  EXPECT_EQ(Cp1252ToUtf8("\x81\x8D\x8F\x90\x9D"), "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D");
}

}  // namespace
