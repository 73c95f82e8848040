// The LF frame analysis into the LF frame table, and the Tx frame command text.
#include "frames/core/lf_analysis.h"

#include <gtest/gtest.h>

#include "frames/core/item_string.h"
#include "toolkit/core/byte_string.h"

namespace {

// Concatenates text the given number of times; a count of zero or below gives an empty string,
// which the empty-frame case uses.
std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += text;
  return out;
}

// An LF frame item with its keys in the editor's order.
std::string Frame(const std::string& name, const std::string& content,
                  const std::string& baudrate = "3906", const std::string& freq = "125.0",
                  const std::string& coding = "0", const std::string& data = "1") {
  // Each key is set on the item returned by the call before, so the item keeps every earlier key
  // in the order shown.
  std::string item;
  item = SetItemField(item, "Name", name);
  item = SetItemField(item, "Freq", freq);
  item = SetItemField(item, "Content", content);
  item = SetItemField(item, "Baudrate", baudrate);
  item = SetItemField(item, "Coding", coding);
  item = SetItemField(item, "Data", data);
  return item;
}

// A data frame at 125.0 kHz and 3906 bauds (divider 128) sending chips.
TLFEMI Sending(const std::string& chips) {
  // Carrier index 2 is the 125.0 kHz entry, as the CarrierCodes test shows. BitTimeCode 128
  // matches 500000 / 3906 in whole numbers. The command is built from SendChips, not Chips.
  TLFEMI frame;
  frame.FrameName = "F";
  frame.IsData = 1;
  frame.CarrierIndex = 2;
  frame.BitTimeCode = 128;
  frame.SendChips = chips;
  return frame;
}

// Each pair is one byte: a run length of 1 to 16 in the high nibble, written 0 for 16, and the
// nibble value in the low one. For example, "0000" three times, "1111" twice and "0000" once give
// the nibbles 0 0 0 F F 0. That makes three pairs, 30 2F 10, after the count 03. Thirty-three F
// nibbles split into 16, 16 and 1, giving 0F 0F 1F.
TEST(LFFrameCommand, RunLengthPairs) {
  struct Case {
    std::string chips;
    const char* pairs;  // the pair count, then the pairs
  };
  const Case cases[] = {
      {Repeat("0101", 16), "0105"},  // a count of 16 is written 0
      {Repeat("0101", 17), "020515"},
      {"101", "011A"},  // padded to 1010
      {"", "00"},
      {"1010101010101010", "014A"},
      {Repeat("0000", 3) + Repeat("1111", 2) + "0000", "03302F10"},
      {Repeat("1111", 33), "030F0F1F"},
  };
  for (const Case& c : cases) {
    // Each case sends its chips through the same 125.0 kHz, divider-128 frame, so only the pairs
    // after the 18-character header change.
    const LFFrameCommand command = BuildFrameCommand(Sending(c.chips));
    EXPECT_EQ(command.Fault, "") << c.chips;
    // 03, carrier 125.0 kHz, divider 128, emissions, interframe, high byte, then the pairs
    EXPECT_EQ(command.Text, std::string("030509050080010001") + c.pairs) << c.chips;
  }
}

TEST(LFFrameCommand, RefusesWhatTheBoardCannotTake) {
  // Alternating nibbles need one pair each: 82 fit, 83 do not.
  const LFFrameCommand full = BuildFrameCommand(Sending(Repeat("00001111", 41)));
  EXPECT_EQ(full.Fault, "");
  EXPECT_EQ(full.Text.size(), 20u + 2 * 82);
  EXPECT_EQ(full.Text.substr(18, 2), "52");

  // Four more zeros add an 83rd nibble that differs from the F before it. That is one pair over
  // the limit, so the text is empty and only the fault is set.
  const LFFrameCommand tooLong = BuildFrameCommand(Sending(Repeat("00001111", 41) + "0000"));
  EXPECT_EQ(tooLong.Text, "");
  EXPECT_EQ(tooLong.Fault, "Frame too long for the Tx board, 83 run-length pairs (82 maximum)");

  // A parameter token left in the chips has no nibble value.
  const LFFrameCommand token = BuildFrameCommand(Sending("0101@ID"));
  EXPECT_EQ(token.Text, "");
  EXPECT_EQ(token.Fault, "Sent chips hold other characters than 0 and 1");

  TLFEMI noCarrier = Sending("0101");
  // 255 is the index that frequencies outside the carrier list receive, as the carrier-frame test
  // shows for 133.3 and for an empty Freq.
  noCarrier.CarrierIndex = 255;
  EXPECT_EQ(BuildFrameCommand(noCarrier).Text, "");
  EXPECT_EQ(BuildFrameCommand(noCarrier).Fault, "No carrier code for its Freq");
}

class LFAnalysis : public ::testing::Test {
 protected:
  // Clears the log first so each run's lines can be compared whole. LFConfig returns false on a
  // fault, and the tests below show the table is then left as it was.
  bool Run(const std::vector<std::string>& items) {
    log.clear();
    return table.LFConfig(items, choices, log);
  }
  // On a null entry the EXPECT records the failure and a static empty entry is returned, so the
  // test goes on without dereferencing null.
  const TLFEMI& Entry(int i) {
    const TLFEMI* e = table.LFFrameEntryAt(i);
    EXPECT_NE(e, nullptr) << i;
    static const TLFEMI none;
    return e ? *e : none;
  }
  std::string Command(int i) {
    // BuildFrameCommand encodes SendChips, which the analysis leaves apart from Chips, so the
    // analysed chips are copied in first. The pointer is used unchecked, so i must be an analysed
    // index.
    TLFEMI* e = table.LFFrameEntryAt(i);
    e->SendChips = e->Chips;
    return BuildFrameCommand(*e).Text;
  }

  TLFFrameTable table;
  LFChoices choices = DefaultLFChoices();
  std::vector<std::string> log;
};

TEST_F(LFAnalysis, CompilesADataFrame) {
  ASSERT_TRUE(Run({Frame("Wake", "FFh")}));
  EXPECT_EQ(log, (std::vector<std::string>{"----- LF Frames analysis -----",
                                           "----- Script analysis -----"}));
  EXPECT_EQ(table.LFFrameCount(), 1);
  const TLFEMI& e = Entry(0);
  EXPECT_EQ(e.FrameName, "Wake");
  // FFh is eight 1 bits. With Coding 0 each 1 becomes the chips 10, giving 16 chips; the inverted
  // coding below turns each into 01.
  EXPECT_EQ(e.Chips, "1010101010101010");
  EXPECT_EQ(e.BitTimeCode, 128);
  EXPECT_EQ(e.CarrierIndex, 2);
  EXPECT_EQ(e.IsData, 1);
  EXPECT_EQ(e.Inverted, 0);
  EXPECT_EQ(e.ParamCount, 0);
  // The 16 chips are four A nibbles in one run, hence the pair count 01 and the single pair 4A.
  EXPECT_EQ(Command(0), "030509050080010001014A");  // 03 05090500 80 01 00 01, 01 pair 4A

  ASSERT_TRUE(Run({Frame("Inv", "FFh", "3906", "125.0", "1")}));
  EXPECT_EQ(Entry(0).Inverted, 1);
  EXPECT_EQ(Entry(0).Chips, "0101010101010101");
}

TEST_F(LFAnalysis, BitTimeBytesOfEveryRateKind) {
  struct Case {
    const char* baudrate;
    int code;
    const char* low;
    const char* high;
  };
  const Case cases[] = {
      {"* 1ms/bit", 1, "E1", "04"},
      {"* 5ms/bit", 2, "81", "14"},
      {"* 10ms/bit", 3, "09", "28"},
      {"* 50ms/bit", 4, "49", "C4"},
      {"3906", 128, "80", "01"},
      {"1960", 255, "FF", "01"},
      {"10000", 50, "32", "01"},
      // Numbers that are none of the editor's choices: every divider the byte carries.
      {"7000", 71, "47", "01"},
      {"1954", 255, "FF", "01"},
      {"100000", 5, "05", "01"},
      {"20000", 25, "19", "01"},
  };
  for (const Case& c : cases) {
    // Only the bit-time bytes of the header are checked: the low byte at character 10 and the high
    // byte at character 16.
    ASSERT_TRUE(Run({Frame("F", "0h", c.baudrate)})) << c.baudrate;
    EXPECT_EQ(Entry(0).BitTimeCode, c.code) << c.baudrate;
    const std::string text = Command(0);
    EXPECT_EQ(text.substr(10, 2), c.low) << c.baudrate;
    EXPECT_EQ(text.substr(16, 2), c.high) << c.baudrate;
  }
  // Every numeric choice of the editor gives back the divider it was made from.
  for (int n = 255; n >= 50; --n) EXPECT_EQ(LFBitTimeCode(toolkit::IntToText(500000 / n)), n) << n;
}

TEST_F(LFAnalysis, CarrierCodes) {
  const std::pair<const char*, const char*> cases[] = {{"119.0", "04291500"},
                                                       {"121.9", "04281402"},
                                                       {"125.0", "05090500"},
                                                       {"128.2", "04261302"},
                                                       {"131.6", "04251300"}};
  int index = 0;
  // The frequencies are listed in carrier-index order, so the index counts 0 to 4. The 8
  // characters after the leading 03 are the carrier code.
  for (const auto& [freq, code] : cases) {
    ASSERT_TRUE(Run({Frame("F", "0h", "3906", freq)})) << freq;
    EXPECT_EQ(Entry(0).CarrierIndex, index++) << freq;
    EXPECT_EQ(Command(0).substr(2, 8), code) << freq;
  }
}

TEST_F(LFAnalysis, ParametersOfTheChips) {
  // 12h gives the nibbles 0001 and 0010; with 0 as 01 and 1 as 10 they become 01010110 01011001.
  // "0101b" is taken as chips exactly as written. Each token is set off by a space on each side,
  // so two neighbouring tokens are two spaces apart. A token without a size gets ParamSize -1.
  ASSERT_TRUE(Run({Frame("P", "12h @ID(32) 0101b @Key @Sum(8)")}));
  const TLFEMI& e = Entry(0);
  EXPECT_EQ(e.Chips, "0101011001011001 @ID(32) 0101 @Key  @Sum(8) ");
  ASSERT_EQ(e.ParamCount, 3);
  EXPECT_EQ(e.ParamName, (std::array<std::string, 3>{"ID", "Key", "Sum"}));
  EXPECT_EQ(e.ParamToken, (std::array<std::string, 3>{"ID(32)", "Key", "Sum(8)"}));
  EXPECT_EQ(e.ParamSize, (std::array<int, 3>{32, -1, 8}));

  // A content with more tokens keeps the first three as its parameters; the others stay in
  // the chips, for a script to replace.
  ASSERT_TRUE(Run({Frame("Four", "@A @B(4) @C @D(8) @E")}));
  const TLFEMI& four = Entry(0);
  // Tokens past the third are padded in Chips like the others; only ParamName, ParamToken and
  // ParamSize stop at three entries.
  EXPECT_EQ(four.Chips, " @A  @B(4)  @C  @D(8)  @E ");
  ASSERT_EQ(four.ParamCount, 3);
  EXPECT_EQ(four.ParamName, (std::array<std::string, 3>{"A", "B", "C"}));
  EXPECT_EQ(four.ParamToken, (std::array<std::string, 3>{"A", "B(4)", "C"}));
  EXPECT_EQ(four.ParamSize, (std::array<int, 3>{-1, 4, -1}));
}

TEST_F(LFAnalysis, CarrierFramesKeepNothingOfAnEarlierAnalysis) {
  // The first run leaves entry 0 as a data frame with a parameter, so the checks below show that
  // carrier frames reset every field rather than inherit them.
  ASSERT_TRUE(Run({Frame("A", "FFh @ID(8)")}));
  // This item has no Data key at all, and the analysis takes it as a carrier frame, with IsData 0.
  std::string noData = SetItemField("", "Name", "CW");
  noData = SetItemField(noData, "Freq", "131.6");
  // A carrier frame needs no content nor rate, nor one of the carriers: it is sent without a
  // carrier code.
  ASSERT_TRUE(Run({noData, Frame("CW0", "", "", "119.0", "", "0"),
                   Frame("CW1", "", "", "133.3", "", "0"), Frame("CW2", "", "", "", "", "0")}));
  for (int i = 0; i < 4; ++i) {
    const TLFEMI& e = Entry(i);
    EXPECT_EQ(e.IsData, 0);
    EXPECT_EQ(e.ParamCount, 0);
    EXPECT_EQ(e.Chips, "");
    EXPECT_EQ(e.BitTimeCode, 0);
    EXPECT_EQ(e.ParamToken[0], "");
  }
  // 131.6 is the last of the five carriers, index 4, and 119.0 is index 0. Both 133.3 and an empty
  // Freq match none of them and get 255.
  EXPECT_EQ(Entry(0).CarrierIndex, 4);
  EXPECT_EQ(Entry(1).CarrierIndex, 0);
  EXPECT_EQ(Entry(2).CarrierIndex, 255);
  EXPECT_EQ(Entry(3).CarrierIndex, 255);
}

TEST_F(LFAnalysis, ManualValuesStayWithTheirFrame) {
  ASSERT_TRUE(Run({Frame("A", "@ID"), Frame("B", "@ID")}));
  // Values set by hand on the analysed entries, as an operator would before a run.
  table.LFFrameEntryAt(0)->ParamValue[0] = "12";
  table.LFFrameEntryAt(1)->ParamValue[0] = "34";
  // The new run matches values by frame name. A keeps 12 at index 0, while C, at the index B had,
  // starts empty instead of taking 34.
  ASSERT_TRUE(Run({Frame("A", "@ID"), Frame("C", "@ID")}));
  EXPECT_EQ(Entry(0).ParamValue[0], "12");
  EXPECT_EQ(Entry(1).ParamValue[0], "");
}

TEST_F(LFAnalysis, FaultsLeaveThePreviousTable) {
  static constexpr const char* kBadRate =
      "Error in LFConfig, frame 'A' : Baudrate field is not valid (1954 to 100000 bauds, or a "
      "ms/bit choice)";
  struct Case {
    std::vector<std::string> items;
    const char* line;
  };
  // Content may hold up to 4800 chips, so 4801 ones fail. A parameter size must be a positive
  // whole number in closed parentheses that ends the token. A rate of 1953 would need divider 256
  // and 100001 divider 4, so both fall outside 5 to 255. Freq must match a listed text such as
  // "125.0". In the last case the valid frame before the bad one is not kept either.
  const Case cases[] = {
      {{Frame("", "FFh")}, "Error in LFConfig, frame '' : Name field is NULL"},
      {{Frame("A", "")}, "Error in LFConfig, frame 'A' : Content field is NULL"},
      {{Frame("A", "   ")}, "Error in LFConfig, frame 'A' : Content field is NULL"},
      {{Frame("A", "FFx")}, "Error in LFConfig, frame 'A' : Syntax error in content field"},
      {{Frame("A", Repeat("1", 4801) + "b")},
       "Error in LFConfig, frame 'A' : Error, Field too long"},
      {{Frame("A", "@a @b @c @d(x)")},
       "Error in LFConfig, frame 'A' : Syntax error in parameter size of @d(x)"},
      {{Frame("A", "@ID(x)")},
       "Error in LFConfig, frame 'A' : Syntax error in parameter size of @ID(x)"},
      {{Frame("A", "@ID()")},
       "Error in LFConfig, frame 'A' : Syntax error in parameter size of @ID()"},
      {{Frame("A", "@ID(32")},
       "Error in LFConfig, frame 'A' : Syntax error in parameter size of @ID(32"},
      {{Frame("A", "@ID32)")},
       "Error in LFConfig, frame 'A' : Syntax error in parameter size of @ID32)"},
      {{Frame("A", "@ID(0)")},
       "Error in LFConfig, frame 'A' : Syntax error in parameter size of @ID(0)"},
      {{Frame("A", "@ID(8)x")},
       "Error in LFConfig, frame 'A' : Syntax error in parameter size of @ID(8)x"},
      {{Frame("A", "@ID(99999999999)")},
       "Error in LFConfig, frame 'A' : Syntax error in parameter size of @ID(99999999999)"},
      // Dividers above 255 do not fit the byte, 1 to 4 are the millisecond codes.
      {{Frame("A", "FFh", "1953")}, kBadRate},
      {{Frame("A", "FFh", "1234")}, kBadRate},
      {{Frame("A", "FFh", "100001")}, kBadRate},
      {{Frame("A", "FFh", "600000")}, kBadRate},
      {{Frame("A", "FFh", "abc")}, kBadRate},
      {{Frame("A", "FFh", "7000.5")}, kBadRate},
      {{Frame("A", "FFh", "-7000")}, kBadRate},
      {{Frame("A", "FFh", "0")}, kBadRate},
      {{Frame("A", "FFh", "")}, kBadRate},
      {{Frame("A", "FFh", "* 2ms/bit")}, kBadRate},
      {{Frame("A", "FFh", "3906", "125")},
       "Error in LFConfig, frame 'A' : Freq field is not valid"},
      {{Frame("New", "0h"), Frame("Bad", "")},
       "Error in LFConfig, frame 'Bad' : Content field is NULL"},
  };
  for (const Case& c : cases) {
    // Each case starts from a good one-frame table, so a failed run can be seen to keep it. No
    // script-analysis header follows the fault line.
    ASSERT_TRUE(Run({Frame("Kept", "FFh")}));
    EXPECT_FALSE(Run(c.items)) << c.line;
    EXPECT_EQ(log.back(), c.line);
    EXPECT_EQ(log.size(), 2u) << c.line;  // the header and the one fault
    EXPECT_EQ(table.LFFrameCount(), 1) << c.line;
    EXPECT_EQ(Entry(0).FrameName, "Kept") << c.line;
    EXPECT_EQ(Entry(0).Chips, "1010101010101010") << c.line;
  }
}

TEST_F(LFAnalysis, AtMostThreeHundredFrames) {
  std::vector<std::string> items;
  for (int i = 0; i < 300; ++i) items.push_back(Frame("F" + toolkit::IntToText(i), "0h"));
  // The last frame carries the 4800-chip maximum, so both limits are reached in one run.
  items[299] = Frame("Longest", Repeat("1", 4800) + "b");
  ASSERT_TRUE(Run(items));
  EXPECT_EQ(table.LFFrameCount(), 300);
  EXPECT_EQ(Entry(299).Chips.size(), 4800u);

  // One more is refused before any frame is looked at, and the table stays as it was.
  items.push_back(Frame("F300", "0h"));
  // The empty name would fail on its own, yet the log shows only the count fault, so the count is
  // checked before any frame.
  items[0] = Frame("", "0h");
  EXPECT_FALSE(Run(items));
  EXPECT_EQ(log, (std::vector<std::string>{
                     "----- LF Frames analysis -----",
                     "Error in LFConfig : Number of LF frames must be <=300, the configuration "
                     "holds 301"}));
  EXPECT_EQ(table.LFFrameCount(), 300);
  EXPECT_EQ(Entry(0).FrameName, "F0");
}

TEST_F(LFAnalysis, EntryIndexIsChecked) {
  // Before any run there are no entries.
  EXPECT_EQ(table.LFFrameEntryAt(0), nullptr);  // nothing analysed yet
  ASSERT_TRUE(Run({Frame("A", "0h"), Frame("B", "1h")}));
  EXPECT_EQ(table.LFFrameEntryAt(-1), nullptr);
  EXPECT_EQ(table.LFFrameEntryAt(2), nullptr);
  // 299 is within the 300-frame capacity but past the two analysed frames, so the index is checked
  // against the count.
  EXPECT_EQ(table.LFFrameEntryAt(299), nullptr);
  EXPECT_EQ(table.LFFrameEntryAt(300), nullptr);
  EXPECT_EQ(Entry(1).FrameName, "B");
}

}  // namespace
