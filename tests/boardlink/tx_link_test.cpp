// The LF level table and the Tx command bytes built without a board.
#include "boardlink/tx_link.h"

#include <gtest/gtest.h>

namespace {

TEST(LFLevels, NearestLevelOfAPercent) {
  struct Case {
    int percent, index;
  };
  // Ties go to the lower index: 3 % is as near 2 % as 4 %.
  const Case cases[] = {{0, 0},   {3, 2},    {5, 3},   {55, 13},  {65, 14},
                        {95, 17}, {150, 18}, {-20, 0}, {100, 18}, {12, 5}};
  for (const Case& c : cases) EXPECT_EQ(NearestLFLevel(c.percent), c.index) << c.percent;
  EXPECT_EQ(kLFLevels[6].percent, 15);
  EXPECT_EQ(kLFLevels[6].code, 0x2E);
  EXPECT_EQ(kLFLevels[18].code, 0x3F);
}

TEST(LFCommands, CarrierCountInTwoMicrosecondUnits) {
  EXPECT_EQ(CarrierCount(1), 0x010102F4u);
  EXPECT_EQ(CarrierCount(1000), 0x0108A220u);
  EXPECT_EQ(CarrierCount(kMaxCarrierMs), 0xEF6C2900u);  // still below 2^32
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

TEST(LFCommands, CountAndInterframeReplaceBytesSixAndSeven) {
  // 125.0 kHz, divider 10, continuous, interframe 10: whatever the text holds there.
  EXPECT_EQ(Hex(FrameCommandBytes("03050905000AA5BC01014A", 0, 10)), "03050905000A000A01014A");
  EXPECT_EQ(Hex(FrameCommandBytes("030509050080010001014A", 3, 255)),
            "030509050080"
            "03FF01014A");
  // Shorter texts are sent as they are; an odd last digit is ignored.
  EXPECT_EQ(Hex(FrameCommandBytes("030509", 7, 7)), "030509");
  EXPECT_EQ(Hex(FrameCommandBytes("03050905000A0", 7, 7)), "03050905000A");
  EXPECT_EQ(Hex(FrameCommandBytes("03050905000A01", 7, 9)), "03050905000A07");
}

TEST(LFCommands, ClosedPortReadsNothingAtOnce) {
  boardlink::TxLink link;  // no port
  EXPECT_EQ(link.ReadByteTimeout(), -1);
  EXPECT_EQ(link.CountSentFrames(), 0);
  EXPECT_EQ(link.SendFrame(0, "\x03", true, [] { return true; }), -1);
  EXPECT_EQ(link.SendFrame(0, "\x03", false, nullptr), 0xFC);
  EXPECT_EQ(link.SendCarrier(0, 5), -1);
}

}  // namespace
