// Moving lines of an editor list, and the frame names the run windows choose from.
#include "frames/move_item.h"

#include <gtest/gtest.h>

#include "common/program_fixture.h"

#include <QListWidget>
#include <cstdlib>
#include <filesystem>

#include "app/start_up.h"
#include "app/tfrm_main.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/prompts.h"

namespace {

// Runs the shared program fixture's start-up with an empty argument before each test, so frmMain
// and frmLFConf can be used by the test bodies.
class MoveItemTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    StartProgram("");
  }
};

TEST_F(MoveItemTest, MovesOnlyInsideTheListAndMarksTheMove) {
  // One scenario: the starting lines, the selected row (-1 means no selection), the direction, and
  // the lines and selected row expected afterwards.
  struct Case {
    std::vector<std::string> lines;
    int selected;
    bool down;
    std::vector<std::string> after;
    int selectedAfter;
  };
  // Only the first two cases change the list. The others cover the first row moving up, the last
  // row moving down, no selection in either direction, and a single line.
  const Case cases[] = {
      {{"a", "b", "c"}, 1, true, {"a", "c", "b"}, 2},
      {{"a", "b", "c"}, 1, false, {"b", "a", "c"}, 0},
      {{"a", "b", "c"}, 0, false, {"a", "b", "c"}, 0},
      {{"a", "b", "c"}, 2, true, {"a", "b", "c"}, 2},
      {{"a", "b", "c"}, -1, true, {"a", "b", "c"}, -1},
      {{"a", "b", "c"}, -1, false, {"a", "b", "c"}, -1},
      {{"a"}, 0, true, {"a"}, 0},
      {{"a"}, 0, false, {"a"}, 0},
  };
  QListWidget* list = frmLFConf->lstFrames;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines) + " " + std::to_string(c.selected) +
                 (c.down ? " down" : " up"));
    toolkit::SetListItems(list, c.lines);
    list->setCurrentRow(c.selected);
    // Modified is cleared first so that the last check can show a move marks it exactly when the
    // lines changed. For example, "b" moved down from row 1 ends on row 2 and sets Modified, while
    // an up move on row 0 leaves it clear.
    frmMain->ClearModified();
    c.down ? MoveItemDown(list) : MoveItemUp(list);
    EXPECT_EQ(toolkit::ListItems(list), c.after);
    EXPECT_EQ(list->currentRow(), c.selectedAfter);
    EXPECT_EQ(frmMain->Modified, c.after != c.lines);
  }
}

// With no items the LF names are empty. The first item is two adjacent literals joined into one
// text, so Freq belongs to Wake. The item without a Name still gives a line, an empty one, and
// every name is followed by a newline.
TEST_F(MoveItemTest, FrameNamesGiveOneLinePerFrame) {
  EXPECT_EQ(frmMain->LFFrameNames(), "");
  toolkit::SetListItems(frmLFConf->lstFrames, {"Name:Wake\xAC"
                                               "Freq:125.0\xAC",
                                               "Comment:no name\xAC", "Name:Sleep\xAC"});
  EXPECT_EQ(frmMain->LFFrameNames(), "Wake\n\nSleep\n");
  toolkit::SetListItems(frmRFConf->lstFrames, {"Name:TPMS\xAC"});
  EXPECT_EQ(frmMain->RFFrameNames(), "TPMS\n");
}

}  // namespace
