// The board commands' check bytes, the port numbers of port texts and the receiver types of
// channel readings, without a board.
#include <gtest/gtest.h>

#include <utility>

#include "boardlink/board_link.h"
#include "boardlink/boards.h"
#include "boardlink/receiver_types.h"

namespace {

// The check bytes follow from FramedCheckByte of a command and its four arguments.
TEST(BoardCommands, CheckBytesAndPortNumbers) {
  EXPECT_EQ(boardlink::FramedCheckByte(0xB8, 0, 1, 0, 0), 0x51);
  EXPECT_EQ(boardlink::FramedCheckByte(0xB2, 0, 0, 0, 0), 0x58);
  EXPECT_EQ(boardlink::FramedCheckByte(0xB4, 0, 1, 0, 105), 0xEC);
  EXPECT_EQ(boardlink::FramedCheckByte(0xB4, 0, 1, 0, 150), 0xBF);
  // Per these cases, COM127 yields 12, so only two digits are taken; text with no usable number, a
  // sign or COM0 yields 1.
  const std::pair<const char*, int> cases[] = {
      {"COM3", 3}, {"COM12", 12}, {"COM127", 12}, {"COM-5", 1},  {"COMxy", 1},
      {"COM", 1},  {"", 1},       {"COM0", 1},    {"COM99", 99}, {"COM1x", 1}};
  for (const auto& [text, n] : cases) EXPECT_EQ(boardlink::PortNumberOfText(text), n) << text;
}

// 31 is the last reading of type 0 and 32 the first of type 1, so each threshold is the top of the
// lower type; negative readings give 0 and 1023 gives 15.
TEST(ReceiverTypes, ThresholdsAreUpperBounds) {
  const std::pair<int, int> cases[] = {{31, 0},   {32, 1},   {224, 3},  {225, 4},   {860, 13},
                                       {861, 14}, {914, 14}, {915, 15}, {1023, 15}, {-257, 0},
                                       {0, 0},    {597, 10}, {664, 11}};
  for (const auto& [reading, type] : cases)
    EXPECT_EQ(boardlink::ClassifyReceiverLevel(reading), type) << reading;
}

}  // namespace
