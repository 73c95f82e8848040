/*
 * Tests the grid file helpers and the Supervision watcher. The text helpers split lines into
 * cells, parse and save grid text, read and write files, and choose cell colours. LoadGrid copies
 * a grid into per-ID phase settings. In the fixture, Reinit starts a run, SuperviseFrame feeds
 * frames and Tick advances time. WriteRow is routed back into SuperviseRow, the way the run's row
 * writer offers every row back, so Timeout rows are themselves checked against the watched pair.
 */
#include "run/core/supervision.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frames/core/rf_analysis.h"

namespace {

// A grid with every number cell filled; column 1 watches "AB12" through two phases.
SupGrid MakeGrid() {
  // Every cell starts as "0" so that each number cell parses. Column 0 gets captions and row 0
  // gets the ID of each column.
  SupGrid g(kSupGridRows, std::vector<std::string>(kSupGridColumns, "0"));
  for (int r = 0; r < kSupGridRows; ++r) g[r][0] = "caption" + std::to_string(r);
  for (int c = 1; c <= 4; ++c) {
    g[0][c] = "ID" + std::to_string(c);
    // Rows 2, 3, 11 and 12 hold each phase's field name and value. They are blanked in the four ID
    // columns, so only column 1 below gets a pair.
    for (int r : {2, 3, 11, 12}) g[r][c] = "";
  }
  auto& col = g;
  col[0][1] = "AB12";
  // phase 1: 2 bursts of 3 frames, field Mode="A", frame time-out 10, burst time-out 50
  col[1][1] = "1";
  col[2][1] = "Mode";
  col[3][1] = "A";
  col[4][1] = "2";
  col[6][1] = "50";
  col[7][1] = "3";
  col[9][1] = "10";
  // phase 2: 1 burst of 2 frames, field Mode="B", frame time-out 5, burst time-out 20
  col[10][1] = "1";
  col[11][1] = "Mode";
  col[12][1] = "B";
  col[13][1] = "1";
  col[15][1] = "20";
  col[16][1] = "2";
  col[18][1] = "5";
  return g;
}

// Only the ID and row text are set, which are the two fields the matching reads.
TRXREC Row(const std::string& id, const std::string& text) {
  TRXREC r;
  r.IdText = id;
  r.RowText = text;
  return r;
}

struct SupervisionTest : ::testing::Test {
  Supervision sup;
  std::vector<EventRow> written;
  void SetUp() override {
    // A fixed prefix makes the text of every Timeout row predictable.
    sup.TimePrefix = [] { return std::string("Time=\"7\" "); };
    // written collects each row the watcher emits, which is a Timeout row in these tests.
    sup.WriteRow = [this](const EventRow& r) {
      written.push_back(r);
      sup.SuperviseRow(r.IdText, r.RowText);  // the row writer offers every row back
    };
  }
  // Reinit returns an error text on failure. Returning no value means the grid loaded and the run
  // state was reset.
  void Start(const SupGrid& g) { ASSERT_FALSE(sup.Reinit(g).has_value()); }
  // Builds a row whose text holds the quoted pair Mode="mode". The default ID is the one that
  // column 1 watches.
  void Frame(const std::string& mode, const std::string& id = "AB12") {
    sup.SuperviseFrame(Row(id, "Channel=\"Rx1\" ID=\"" + id + "\" Mode=\"" + mode + "\" "));
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) sup.Tick();
  }
  // Ids[0] is the ID of grid column 1.
  const TSupervisedId& s0() const { return sup.Ids[0]; }
};

TEST(SupFile, LinesAreCutIntoCellsAtEverySemicolon) {
  struct Case {
    std::string line;
    std::vector<std::string> cells;
  } cases[] = {
      {"a;b;c;d;e;", {"a", "b", "c", "d", "e"}},
      {"a;b;tail", {"a", "b", "tail"}},
      {"", {""}},
      {";", {""}},
      {";;", {"", ""}},
      {"only", {"only"}},
  };
  // Each semicolon ends a cell, and any tail after the last one is a cell too. A line with no
  // cells still gives one empty cell, so "" and ";" both give {""}.
  for (const auto& c : cases) EXPECT_EQ(SplitSupLine(c.line), c.cells) << c.line;
}

TEST(SupFile, TextGivesOneRowPerLineWhateverTheLineEnds) {
  // CRLF, LF and CR each end a line. Here "\n" ends "c;" and the following "\r" ends an empty
  // line.
  const SupGrid g = ParseSupText("a;b;\r\nc;\n\rx;y\r");
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g[0], (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(g[1], (std::vector<std::string>{"c"}));
  EXPECT_EQ(g[2], (std::vector<std::string>{""}));  // the lone CR ends an empty line
  EXPECT_EQ(g[3], (std::vector<std::string>{"x", "y"}));
  // Empty text gives no rows at all, unlike SplitSupLine("").
  EXPECT_TRUE(ParseSupText("").empty());
}

TEST(SupFile, SavingAShortGridWritesNineteenLinesOfFiveCells) {
  const SupGrid g = ParseSupText("Id;A1;B2;C3;D4;\r\nOn;1;0\r\nx\r\n");
  const std::string text = SupText(g);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Cuts the saved text at each CRLF. The check after it shows nothing follows the last CRLF.
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
    lines.push_back(text.substr(start, end - start));
  EXPECT_EQ(start, text.size());
  // A short grid is padded to 19 rows of five cells. Each cell is ended by a semicolon, so
  // "On;1;0" becomes "On;1;0;;;".
  ASSERT_EQ(lines.size(), 19u);
  EXPECT_EQ(lines[0], "Id;A1;B2;C3;D4;");
  EXPECT_EQ(lines[1], "On;1;0;;;");
  EXPECT_EQ(lines[2], "x;;;;;");
  for (std::size_t i = 3; i < lines.size(); ++i) EXPECT_EQ(lines[i], ";;;;;") << i;
}

TEST(SupFile, RoundTripsThroughTheDiskAndReportsWhatCannotBeRead) {
  // The process ID in the folder name keeps concurrent test runs apart.
  const auto dir =
      std::filesystem::temp_directory_path() / ("supervision_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "grid.csv").string();
  const SupGrid g = MakeGrid();
  EXPECT_EQ(WriteSupFile(path, g), "");
  const SupFileResult back = ReadSupFile(path);
  EXPECT_TRUE(back.exists);
  EXPECT_EQ(back.error, "");
  EXPECT_EQ(back.grid, g);

  const SupFileResult missing = ReadSupFile((dir / "none.csv").string());
  EXPECT_FALSE(missing.exists);
  EXPECT_TRUE(missing.grid.empty());

  // A folder exists but cannot be read as a grid, so exists is true and the error is set.
  const SupFileResult folder = ReadSupFile(dir.string());
  EXPECT_TRUE(folder.exists);
  EXPECT_NE(folder.error, "");
  EXPECT_TRUE(folder.grid.empty());

  // WriteSupFile returns an empty text on success. Missing parent folders make it fail rather than
  // be created.
  EXPECT_NE(WriteSupFile((dir / "no" / "such" / "x.csv").string(), g), "");
  std::filesystem::remove_all(dir);
}

TEST(SupFile, CellsAreFilledByColumnPhaseAndSelection) {
  struct Case {
    int row, column;
    std::string text;
    bool selected;
    SupRgb fill;
  } cases[] = {
      {0, 0, "ID", false, {219, 219, 219}}, {5, 0, "x", true, {236, 233, 216}},
      {12, 0, "", false, {224, 237, 216}},  {0, 2, "A1", false, {238, 238, 238}},
      {9, 1, "3", false, {245, 244, 235}},  {10, 4, "0", false, {240, 249, 241}},
      {3, 3, "v", true, {97, 202, 252}},    {1, 2, "1", true, {0, 255, 0}},
      {10, 0, "1", false, {0, 255, 0}},     {4, 1, "1", false, {245, 244, 235}},
  };
  // The fill depends on row, column, text and selection. A "1" in a phase's on row (row 1 or 10)
  // is lime, even in column 0 or when selected. The same "1" in row 4 takes the phase's colour.
  for (const auto& c : cases)
    EXPECT_EQ(SupCellFill(c.row, c.column, c.text, c.selected), c.fill) << c.row << "," << c.column;
}

TEST(SupGridLoad, CopiesEveryCellOfBothPhases) {
  SupGrid g = MakeGrid();
  // Rows 4 to 9 and 13 to 18 are each phase's six number cells. Distinct values show the order
  // they map to.
  for (int k = 0; k < 6; ++k) {
    g[4 + k][3] = std::to_string(10 + k);
    g[13 + k][3] = std::to_string(20 + k);
  }
  g[1][3] = "1";
  g[10][3] = "yes";  // only "1" switches a phase on
  g[2][3] = "F1";
  g[3][3] = "V1";
  g[11][3] = "F2";
  g[12][3] = "V2";
  Supervision sup;
  // Ids[2] is grid column 3.
  ASSERT_FALSE(sup.LoadGrid(g).has_value());
  const TSupervisedId& s = sup.Ids[2];
  EXPECT_EQ(s.Id, "ID3");
  const TSupPhase& a = s.Phases[0];
  const TSupPhase& b = s.Phases[1];
  EXPECT_TRUE(a.Enabled);
  EXPECT_FALSE(b.Enabled);
  EXPECT_EQ(a.MatchField + a.MatchValue + b.MatchField + b.MatchValue, "F1V1F2V2");
  EXPECT_EQ((std::vector<int>{a.BurstCount, a.Spare1, a.BurstTimeout, a.FramesPerBurst, a.Spare2,
                              a.FrameTimeout}),
            (std::vector<int>{10, 11, 12, 13, 14, 15}));
  EXPECT_EQ((std::vector<int>{b.BurstCount, b.Spare1, b.BurstTimeout, b.FramesPerBurst, b.Spare2,
                              b.FrameTimeout}),
            (std::vector<int>{20, 21, 22, 23, 24, 25}));
  EXPECT_EQ(sup.Ids[0].Id, "AB12");
}

TEST(SupGridLoad, ABadNumberCellStopsTheCopyThere) {
  struct Case {
    int row, column;
    std::string text;
    bool timeout;  // a time-out out of the countdown's range, not a text that is no integer
  } cases[] = {
      {4, 1, "x", false},
      {9, 4, "", false},
      {18, 2, "1.5", false},
      {13, 4, "12a", false},
      {15, 1, "99999999999", false},
      // The countdown holds a time-out with two ticks more.
      {6, 1, "2147483647", true},
      {9, 3, "2147483646", true},
      {18, 4, "-1", true},
  };
  for (const auto& c : cases) {
    SupGrid g = MakeGrid();
    g[c.row][c.column] = c.text;
    Supervision sup;
    // These two presets reveal which columns were copied and that the run state is left alone.
    sup.Ids[3].Id = "before";
    sup.Ids[0].PhaseIndex = 1;
    const auto error = sup.LoadGrid(g);
    ASSERT_TRUE(error.has_value()) << c.text;
    EXPECT_EQ(*error, "'" + c.text +
                          (c.timeout ? "' is not a valid time-out (0 to 2147483645 ticks)"
                                     : "' is not a valid integer value"));
    EXPECT_EQ(sup.Ids[0].Id, "AB12");                            // filled up to the cell
    // The copy runs column by column, and each column's ID row comes before its numbers. So a bad
    // cell in column 4 leaves ID4 copied, while a bad cell elsewhere stops before column 4 is
    // reached.
    EXPECT_EQ(sup.Ids[3].Id, c.column == 4 ? "ID4" : "before");  // nothing after it
    EXPECT_EQ(sup.Ids[0].PhaseIndex, 1);                         // no reset either
  }
  // A short grid (a file of fewer lines) is read as empty cells: no integers there.
  Supervision sup;
  // Missing rows hold empty text, which fails to parse as an integer.
  EXPECT_TRUE(sup.LoadGrid(ParseSupText("a;b;c;d;e;\r\n")).has_value());
}

TEST_F(SupervisionTest, RestartWaitsForTheFirstFrameWithoutTimingOut) {
  SupGrid g = MakeGrid();
  g[10][2] = "1";  // ID2: only phase 2 enabled
  // Column 2 has phase 1 off and phase 2 on, so it waits. Column 3 has both off and shows "-".
  Start(g);
  EXPECT_EQ(s0().PhaseText, "Wait..");
  EXPECT_EQ(sup.Ids[1].PhaseText, "Wait..");
  EXPECT_EQ(sup.Ids[2].PhaseText, "-");
  // No countdown runs before the first matching frame, so no time passes as missing.
  Ticks(1000);
  EXPECT_TRUE(written.empty());
  EXPECT_EQ(s0().MissingTotal, 0);

  // A disabled phase 1 blocks the record even with phase 2 on.
  sup.SuperviseFrame(Row("ID2", "ID=\"ID2\" "));
  // Giving ID2 a pair that this frame holds still counts nothing, because phase 1 is off.
  g[2][2] = "ID";
  g[3][2] = "ID2";
  Start(g);
  sup.SuperviseFrame(Row("ID2", "ID=\"ID2\" "));
  EXPECT_EQ(sup.Ids[1].FramesTotal, 0);
  EXPECT_EQ(sup.Ids[1].PhaseText, "Wait..");
}

TEST_F(SupervisionTest, FramesAreMatchedByIdAndByTheQuotedPairAsASubstring) {
  Start(MakeGrid());
  struct Case {
    std::string id, text;
    bool counts;
  } cases[] = {
      {"AB12", "Mode=\"A\" ", true},
      {"AB12", "XMode=\"A\"", true},   // a name that merely ends
                                       // with the field's name
      {"ab12", "Mode=\"A\" ", false},  // the ID is compared case-sensitively
      {"AB12", "Mode=\"AB\" ", false},
      {"AB12", "mode=\"A\" ", false},
      {"AB12", "Mode=A ", false},
      {"AB12", "Mode=\"B\" ", false},  // phase 2's pair while phase 1 is watched
      {"XY", "Mode=\"A\" ", false},
  };
  // A frame counts only when its ID equals the watched ID exactly and its text contains
  // Field="Value". The closing quote is part of that text, so "AB" does not match "A".
  for (const auto& c : cases) {
    const int before = s0().FramesTotal;
    sup.SuperviseFrame(Row(c.id, c.text));
    EXPECT_EQ(s0().FramesTotal - before, c.counts ? 1 : 0) << c.id << " " << c.text;
  }
}

TEST_F(SupervisionTest, BurstsAndPhasesAdvanceOnFramesInTime) {
  Start(MakeGrid());
  Frame("A");
  EXPECT_EQ(s0().PhaseText, "1");
  // Trace of column 1: the first frame arms 10+2=12. After 11 ticks the count is at 1, and the
  // next frame re-arms 12. The third frame ends the burst and arms the burst time-out, 50+2=52.
  // The sixth frame ends phase 1's two bursts and arms phase 2's burst time-out, 20+2=22. A "B"
  // frame arms 5+2=7. The second "B" ends phase 2, which disables it and sets the countdown to 0.
  // After that, frames and ticks change nothing.
  EXPECT_EQ(s0().Countdown, 12);  // frame time-out + 2
  Ticks(11);
  Frame("A");
  EXPECT_EQ(s0().Countdown, 12);
  Frame("A");  // the third frame completes the burst
  EXPECT_EQ(s0().Countdown, 52);
  EXPECT_EQ(s0().BurstsTotal, 1);
  EXPECT_EQ(s0().Phases[0].FramesInBurst, 0);
  Frame("A");
  Frame("A");
  Frame("A");  // second burst: phase 1 done, phase 2's burst time-out
  EXPECT_EQ(s0().PhaseIndex, 1);
  EXPECT_EQ(s0().Countdown, 22);
  Frame("A");  // phase 1's pair no longer counts
  EXPECT_EQ(s0().FramesTotal, 6);
  Frame("B");
  EXPECT_EQ(s0().PhaseText, "2");
  EXPECT_EQ(s0().Countdown, 7);
  Frame("B");
  EXPECT_EQ(s0().PhaseText, "End");
  EXPECT_EQ(s0().Countdown, 0);
  EXPECT_FALSE(s0().Phases[1].Enabled);
  Frame("B");
  Ticks(100);
  EXPECT_EQ(s0().FramesTotal, 8);
  EXPECT_EQ(s0().BurstsTotal, 3);
  EXPECT_TRUE(written.empty());
}

TEST_F(SupervisionTest, AMissingFrameWritesATimeoutRowAndCountsAsMissing) {
  Start(MakeGrid());
  Frame("A");
  Ticks(11);
  EXPECT_TRUE(written.empty());
  // Eleven ticks bring 12 down to 1, and this tick reaches 0. A missed frame fills a slot of the
  // burst, so FramesInBurst is 2 and the countdown re-arms to 12.
  sup.Tick();  // the twelfth tick without a frame
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0].RowText, "Time=\"7\" Channel=\"Supervising\" Desc=\"Timeout\" ID=\"AB12\"");
  EXPECT_EQ(written[0].IdText, "AB12");
  EXPECT_EQ(s0().MissingTotal, 1);
  EXPECT_EQ(s0().FramesTotal, 1);
  EXPECT_EQ(s0().Phases[0].FramesInBurst, 2);
  EXPECT_EQ(s0().Countdown, 12);
  // The third slot of the burst of three is missed as well. The burst is complete, so the burst
  // time-out is armed.
  Ticks(12);  // the burst's last frame missing too: the burst is over
  EXPECT_EQ(s0().MissingTotal, 2);
  EXPECT_EQ(s0().BurstsTotal, 1);
  EXPECT_EQ(s0().Countdown, 52);
}

TEST_F(SupervisionTest, TheLongestTimeOutStillTimesOut) {
  SupGrid g = MakeGrid();
  // 2147483645 is the largest time-out, and 2147483645+2 fills the int countdown exactly.
  g[9][1] = "2147483645";
  g[4][1] = "2147483647";  // counts are not bounded
  Start(g);
  Frame("A");
  EXPECT_EQ(s0().Countdown, 2147483647);
  // Three ticks from 3 reach 0, so exactly one Timeout row is written.
  sup.Ids[0].Countdown = 3;  // the same countdown, near its end
  Ticks(3);
  EXPECT_EQ(written.size(), 1u);
}

TEST_F(SupervisionTest, PhaseTwoDisabledWithZeroCountsEndsAfterOneTimeout) {
  SupGrid g = MakeGrid();
  g[4][1] = "1";  // one burst of one frame
  g[7][1] = "1";
  g[10][1] = "0";
  g[13][1] = "0";
  // With phase 2 off and its counts at zero, only its burst time-out matters: 4+2=6 ticks.
  g[15][1] = "4";
  g[16][1] = "0";
  Start(g);
  Frame("A");
  EXPECT_EQ(s0().PhaseIndex, 1);
  Ticks(5);
  EXPECT_TRUE(written.empty());
  // The sixth tick writes the single Timeout row and ends supervision of this ID.
  sup.Tick();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(s0().PhaseText, "End");
  EXPECT_EQ(s0().MissingTotal, 1);
  Ticks(100);
  EXPECT_EQ(written.size(), 1u);
}

TEST_F(SupervisionTest, ATimeoutRowThatHoldsThePairCountsAsReceivedToo) {
  SupGrid g = MakeGrid();
  // With the pair ID="AB12", the Timeout row itself matches once it is offered back through
  // WriteRow.
  g[2][1] = "ID";
  g[3][1] = "AB12";
  Start(g);
  sup.SuperviseFrame(Row("AB12", "ID=\"AB12\" "));
  Ticks(12);
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(s0().MissingTotal, 1);
  // The burst of three fills as: the frame received, the missed slot, then the Timeout row counted
  // as received. That completes the burst and arms 52.
  EXPECT_EQ(s0().FramesTotal, 2);
  // received, then missed: the burst of three is complete
  EXPECT_EQ(s0().BurstsTotal, 1);
  EXPECT_EQ(s0().Countdown, 52);
}

TEST_F(SupervisionTest, RestartClearsTheRunState) {
  Start(MakeGrid());
  Frame("A");
  Ticks(12);
  // Reinit on the same watcher clears every counter and the phase index.
  Start(MakeGrid());
  EXPECT_EQ(s0().PhaseText, "Wait..");
  EXPECT_EQ(s0().Countdown + s0().FramesTotal + s0().MissingTotal + s0().BurstsTotal +
                s0().Phases[0].FramesInBurst + s0().PhaseIndex,
            0);
}

}  // namespace
