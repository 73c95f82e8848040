// Item-string fields and the split and join of list values.
#include "frames/core/item_string.h"

#include <gtest/gtest.h>

namespace {

// An item is a run of "key:value" fields, each ended by \xAC. A missing key reads as "", and
// setting it appends a new field at the end; an empty value leaves "Name:" with its terminator.
TEST(ItemString, GetAndSetFollowTheFirstKeyOccurrence) {
  struct Case {
    const char* item;
    const char* key;
    const char* value;     // for SetItemField
    const char* got;       // GetItemField(item, key)
    const char* afterSet;  // SetItemField(item, key, value)
  };
  // clang-format off
  const Case cases[] = {
    {"Name:A\xAC" "Comment:x\xAC", "Name",  "B",     "A",  "Name:B\xAC" "Comment:x\xAC"},
    {"Name:A\xAC" "Comment:x\xAC", "Freq",  "125.0", "",   "Name:A\xAC" "Comment:x\xAC" "Freq:125.0\xAC"},
    {"Name:A\xAC",                 "Name",  "",      "A",  "Name:\xAC"},
    {"Name:\xAC",                  "Name",  "C",     "",   "Name:C\xAC"},
    {"",                           "Name",  "X",     "",   "Name:X\xAC"},
    // A key that ends another key finds the longer one when that stands first.
    {"PMask:0F\xAC" "Mask:FF\xAC", "Mask",  "00",    "0F", "PMask:00\xAC" "Mask:FF\xAC"},
    {"PMask:0F\xAC" "Mask:FF\xAC", "PMask", "11",    "0F", "PMask:11\xAC" "Mask:FF\xAC"},
    {"Mask:FF\xAC" "PMask:0F\xAC", "Mask",  "00",    "FF", "Mask:00\xAC" "PMask:0F\xAC"},
    {"Mask:FF\xAC" "PMask:0F\xAC", "PMask", "11",    "0F", "Mask:FF\xAC" "PMask:11\xAC"},
    {"aCRCx:1\xAC" "CRCx:2\xAC",   "CRCx",  "9",     "1",  "aCRCx:9\xAC" "CRCx:2\xAC"},
    {"CRCx:2\xAC" "aCRCx:1\xAC",   "CRCx",  "9",     "2",  "CRCx:9\xAC" "aCRCx:1\xAC"},
    // A hand-edited last field without its terminator.
    {"Name:A",                     "Name",  "B",     "",   "Name:BA"},
    {"Freq:1\xAC" "Name:A",        "Name",  "B",     "",   "Freq:1\xAC" "Name:BA"},
  };
  // clang-format on
  for (const Case& c : cases) {
    // The lookup finds the first "key:" in the text even when it is the tail of a longer key, so
    // Get "Mask" on "PMask:0F..." returns 0F and Set rewrites PMask.
    SCOPED_TRACE(std::string(c.item) + " / " + c.key);
    EXPECT_EQ(GetItemField(c.item, c.key), c.got);
    // With no terminator after the value, Get returns "", and Set writes the new value after
    // "Name:" while leaving the old one, so "Name:A" becomes "Name:BA".
    EXPECT_EQ(SetItemField(c.item, c.key, c.value), c.afterSet);
  }
}

// A leading separator gives an empty first element, two in a row give an empty element between
// them, and one at the end adds nothing. CR, LF and CRLF also split, and empty text gives no
// elements.
TEST(ItemString, SplitFollowsTheStringListRulesAndJoinRoundTrips) {
  struct Case {
    std::string text;
    char sep;
    std::vector<std::string> elements;
    bool roundTrips;  // JoinText(elements) gives text back
  };
  // roundTrips is false wherever JoinText could not rebuild the text, such as after a dropped
  // trailing separator, a line break, or text cut at a NUL.
  const Case cases[] = {
      {"\xA0"
       "1\xA0"
       "10",
       kScriptParamSep,
       {"", "1", "10"},
       true},
      {"END", kScriptParamSep, {"END"}, true},
      {"", kScriptParamSep, {}, true},
      {"a\xA0\xA0"
       "b",
       kScriptParamSep,
       {"a", "", "b"},
       true},
      {"a\xA0"
       "b\xA0",
       kScriptParamSep,
       {"a", "b"},
       false},
      {"a\xA0\xA0", kScriptParamSep, {"a", ""}, false},
      {"x;1\x86y;2", kFieldListSep, {"x;1", "y;2"}, true},
      {"a\rb\xA0"
       "c",
       kScriptParamSep,
       {"a", "b", "c"},
       false},
      {"a\r\nb\nc", kScriptParamSep, {"a", "b", "c"}, false},
      // The separator turns into a line feed, so CR followed by it is one line break.
      {"a\r\xA0"
       "b",
       kScriptParamSep,
       {"a", "b"},
       false},
      {std::string("a\xA0"
                   "b\0c",
                   5),
       kScriptParamSep,
       {"a", "b"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(SplitText(c.text, c.sep), c.elements);
    if (c.roundTrips) {
      EXPECT_EQ(JoinText(c.elements, c.sep), c.text);
    }
  }
}

// This overload appends to the list it is given and keeps what it already held, and empty text
// appends nothing.
TEST(ItemString, SplitAppendsToWhatTheListHolds) {
  std::vector<std::string> list{"keep"};
  SplitText(
      "a\x86"
      "b",
      kFieldListSep, list);
  SplitText("", kFieldListSep, list);
  EXPECT_EQ(list, (std::vector<std::string>{"keep", "a", "b"}));
}

}  // namespace
