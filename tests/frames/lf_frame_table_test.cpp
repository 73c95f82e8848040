// The LF frame table of the LF configuration window as the run checks and the run engine use it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include "app/tfrm_log.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

std::string Frame(const std::string& name, const std::string& content,
                  const std::string& freq = "125.0") {
  // Every frame here uses the 10 ms/bit rate, whose bit-time code is 3.
  std::string item = SetItemField("", "Name", name);
  item = SetItemField(item, "Freq", freq);
  item = SetItemField(item, "Content", content);
  item = SetItemField(item, "Baudrate", "* 10ms/bit");
  item = SetItemField(item, "Coding", "0");
  return SetItemField(item, "Data", "1");
}

std::string Log() {
  // Reads the whole text of the log window, with lines joined by newlines.
  return toolkit::FromQ(LogWindow()->txtLog->toPlainText());
}

class LFFrameTableTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
    LogClear();
  }
};

TEST_F(LFFrameTableTest, AnalysesTheFrameListIntoTheLog) {
  toolkit::SetListItems(frmLFConf->lstFrames, {Frame("Wake", "FFh"), Frame("Odd", "0h", "120")});
  // "120" is not one of the carrier frequencies, so the analysis fails. Nothing was analysed
  // before, so the table stays empty.
  EXPECT_FALSE(frmLFConf->LFConfig());
  EXPECT_EQ(Log(),
            "----- LF Frames analysis -----\n"
            "Error in LFConfig, frame 'Odd' : Freq field is not valid");
  EXPECT_EQ(frmLFConf->LFFrameCount(), 0);
  EXPECT_EQ(frmLFConf->LFFrameTable.LFFrameEntryAt(0), nullptr);

  LogClear();
  toolkit::SetListItems(frmLFConf->lstFrames, {Frame("Wake", "FFh")});
  ASSERT_TRUE(frmLFConf->LFConfig());
  EXPECT_EQ(Log(),
            "----- LF Frames analysis -----\n"
            "----- Script analysis -----");
  TLFEMI* wake = frmLFConf->LFFrameTable.LFFrameEntryAt(0);
  ASSERT_NE(wake, nullptr);
  EXPECT_EQ(wake->BitTimeCode, 3);
  // BuildFrameCommand by index encodes SendChips, so the analysed chips are copied in first.
  wake->SendChips = wake->Chips;
  // 10 ms per bit: low byte 09, high byte 28.
  EXPECT_EQ(frmLFConf->BuildFrameCommand(0), "030509050009010028014A");
}

TEST_F(LFFrameTableTest, AFrameTheCommandCannotHoldIsNotBuilt) {
  // 83 alternating nibbles: one run-length pair more than the command holds.
  std::string bits;
  // Alternates 0000 and 1111 83 times: 83 nibbles, no two of which merge into one run.
  for (int k = 0; k < 83; ++k) bits += k % 2 ? "1111" : "0000";
  toolkit::SetListItems(frmLFConf->lstFrames, {Frame("Long", bits + "b")});
  ASSERT_TRUE(frmLFConf->LFConfig());
  LogClear();
  TLFEMI* entry = frmLFConf->LFFrameTable.LFFrameEntryAt(0);
  entry->SendChips = entry->Chips;
  EXPECT_EQ(frmLFConf->BuildFrameCommand(0), "");
  EXPECT_EQ(Log(),
            "Error in BuildFrameCommand, frame 'Long' : Frame too long for the Tx board, 83 "
            "run-length pairs (82 maximum)");

  LogClear();
  // Only frame 0 exists, so index 1 is refused and logged without a frame name.
  EXPECT_EQ(frmLFConf->BuildFrameCommand(1), "");
  EXPECT_EQ(Log(), "Error in BuildFrameCommand : no LF frame 1");
}

}  // namespace
