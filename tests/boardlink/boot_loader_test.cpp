// The firmware image's lines and their check, without a board.
#include "boardlink/boot_loader.h"

#include <gtest/gtest.h>

namespace {

using boardlink::ImageCheck;
using Fault = boardlink::ImageCheck::Fault;

// Each line goes to both IsSkippedImageLine and ParseImageLine, and the answers differ: no skipped
// line parses, but a line that is not skipped can still fail to parse, as a short line, a non-hex
// digit or two leading blanks do.
TEST(FirmwareImage, DataLinesSkippedLinesAndPairs) {
  struct Case {
    const char* line;
    bool skipped;
    bool parsed;
  };
  const Case cases[] = {
      {"0A1B2C3D", false, true},
      {"0a1b2c3d", false, true},
      {"0A1B2C3DXYZ", false, true},  // after the eighth character nothing counts
      {"0A1B2C3", false, false},     // a short line
      {"0A1G2C3D", false, false},    // G is no hexadecimal digit
      {"", true, false},
      {"    ", true, false},
      {"     0A1B2C3D", true, false},  // blank in its first five characters
      {"\t\t\t\t\t", true, false},
      {";BEGINap-01-01.orv", true, false},
      {"  0A1B2C3D", false, false},  // blanks inside the pairs
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(boardlink::IsSkippedImageLine(c.line), c.skipped);
    EXPECT_EQ(boardlink::ParseImageLine(c.line).has_value(), c.parsed);
  }
  // The pairs become the record's four bytes in line order, the first pair as the first byte.
  EXPECT_EQ(*boardlink::ParseImageLine("0A1B2C3D"),
            (boardlink::FlashRecord{0x0A, 0x1B, 0x2C, 0x3D}));
  // SplitImageText drops the CR before each LF and keeps the empty line between the last two line
  // ends, but gives no line after the final ending; "a\nb" shows that a last line without an
  // ending is still kept.
  EXPECT_EQ(boardlink::SplitImageText(";BEGINx\r\n0A1B2C3D\r\n;END x\r\n\r\n"),
            (std::vector<std::string>{";BEGINx", "0A1B2C3D", ";END x", ""}));
  EXPECT_EQ(boardlink::SplitImageText("a\nb"), (std::vector<std::string>{"a", "b"}));
}

// Each case pins both the fault and the line reported. The line stays 0 except for BadLine, where
// "0011223" at index 2 is reported as 3, so lines count from one. A BEGIN without a name counts as
// NoBegin, and lines that are all blank count as Empty.
TEST(FirmwareImage, CheckOfTheLayout) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    Fault fault;
    int line;
  };
  const Case cases[] = {
      {"good", {";BEGINap.orv", "00112233", "44556677", ";END ap.orv", ""}, Fault::None, 0},
      {"comments and blanks inside",
       {";BEGINap.orv", ";c", "", "00112233", ";END ap.orv"},
       Fault::None,
       0},
      {"empty", {}, Fault::Empty, 0},
      {"only blanks", {"", " "}, Fault::Empty, 0},
      {"no begin", {"00112233", ";END ap.orv"}, Fault::NoBegin, 0},
      {"begin without a name", {";BEGIN", "00112233", ";END "}, Fault::NoBegin, 0},
      {"no end", {";BEGINap.orv", "00112233"}, Fault::NoEnd, 0},
      {"other name at the end", {";BEGINap.orv", "00112233", ";END bp.orv"}, Fault::OtherName, 0},
      {"bad line", {";BEGINap.orv", "00112233", "0011223", ";END ap.orv"}, Fault::BadLine, 3},
      {"no records", {";BEGINap.orv", ";END ap.orv"}, Fault::NoRecords, 0},
      {"placeholder",
       {";BEGINPLACEHOLDER.orv", "FFFFFFFF", ";END PLACEHOLDER.orv"},
       Fault::Placeholder,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageCheck check = boardlink::CheckImage(c.lines);
    EXPECT_EQ(check.fault, c.fault);
    EXPECT_EQ(check.line, c.line);
  }
  // cases[1] has a comment line and a blank line before its record and still gives the BEGIN name
  // and one record, so neither of those lines counts as a record.
  const ImageCheck good = boardlink::CheckImage(cases[1].lines);
  EXPECT_EQ(good.name, "ap.orv");
  EXPECT_EQ(good.records, 1);
}

}  // namespace
