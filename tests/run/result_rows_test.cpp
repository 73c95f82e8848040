/*
 * Tests the result-row writer: the XML files it keeps for a run (a Full series and one series per
 * ID), its in-memory per-ID table, the host and view calls it makes for each row, and the raw
 * acquisition save and read. Each fixture test builds a writer over a fresh temporary folder, with
 * a FakeHost that logs every call it gets, an injected row limit and an injected folder clock,
 * then calls StartRun before any row. Rows go in through WriteResultRow or WriteEventRow, and the
 * tests read the files back byte for byte, check which files are held open and compare the host's
 * log. The folder clock moves only when a test calls Later, so each test decides which row
 * triggers a look at the results folder, where held files whose names changed are dealt with.
 */
#include "run/core/result_rows.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <vector>

#include "calc/calculator.h"
#include "common/file_size_limit.h"
#include "common/open_files.h"
#include "common/xml_rows.h"
#include "frames/core/rf_analysis.h"
#include "run/core/decoder.h"
#include "run/core/supervision.h"

namespace fs = std::filesystem;

namespace {

// Every result file starts with these bytes. A file holding N rows is kHead, then N Line()s, then
// kFoot, with CRLF endings throughout.
const std::string kHead = "<?xml version=\"1.0\"?>\r\n<ROWDATA>\r\n";
// Twelve bytes long, which is why several tests cut or compare the last 12 bytes of a file: an
// append rewrites only this footer.
const std::string kFoot = "</ROWDATA>\r\n";

// One row as it is written in a file: two spaces after the tag name, then the row text unchanged
// (rows already end with a space), then " />" and CRLF.
std::string Line(const std::string& row) {
  return "<ROW  " + row + " />\r\n";
}

// Reads in binary so that CRLF and UTF-8 bytes are compared exactly as written. A missing file
// gives an empty string.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A binary write that replaces any earlier content. It sets up damaged or old files before a call.
void WriteAll(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// Records every call of the row writer to its host and its view, in order.
class FakeHost : public RowHost, public RowView {
 public:
  // One entry per call, as "name" or "name number". Tests compare whole sequences, so the order of
  // the calls a row makes is part of what is checked.
  std::vector<std::string> log;
  // Every gauge update, in order, kept so that two writers fed the same rows can be compared value
  // by value.
  std::vector<GaugeValues> gauges;
  // Mirrors the ID list on screen: ShowIdRows replaces it, and AddIdRow grows it and trims it from
  // the front to the max it is given.
  std::deque<RowItem> shownRows;
  // The index that SelectedId reports. At -1 no entry is selected, so found rows are not sent to
  // the ID view.
  int selected = -1;
  // What Supervising reports. Tests set it so they can check that rows reach SuperviseRow.
  bool supervising = false;
  // The answer to PluginRowGraphical. When a test sets it false, channel-4 plug-in rows stay out
  // of the ID table and the ID files.
  bool pluginRowsGraphical = true;
  std::vector<std::string> askedPluginRows;  // the rows asked about

  void CountEMCFrame(int ch, TRXREC&) override { Log("CountEMCFrame", ch); }
  void CountTSTLFFrame(int ch, TRXREC&) override { Log("CountTSTLFFrame", ch); }
  void ChannelActivity(int ch) override { Log("ChannelActivity", ch); }
  // Logs the channel and the list limit. In every test here the writer passes 100, the Full list's
  // size.
  void AddFullRow(const RowItem& row, int max) override {
    log.push_back("AddFullRow " + std::to_string(row.Channel) + " " + std::to_string(max));
  }
  bool Supervising() override { return supervising; }
  void SuperviseRow(const std::string&, const std::string&) override {
    log.push_back("SuperviseFrame");
  }
  // Records each row it is asked about, so a test can check that only channel-4 rows are asked.
  bool PluginRowGraphical(const std::string& row) override {
    askedPluginRows.push_back(row);
    return pluginRowsGraphical;
  }
  void RepaintBargraph() override { log.push_back("RepaintBargraph"); }
  void AddBar() override { log.push_back("AddBar"); }
  void RewriteBar(int j) override { Log("RewriteBar", j); }
  void AddIdLine(const std::string& id) override { log.push_back("AddIdLine " + id); }
  void SetIdLine(int j, const std::string& id) override {
    log.push_back("SetIdLine " + std::to_string(j) + " " + id);
  }
  int SelectedId() override { return selected; }
  void ShowIdRows(int j, const std::deque<RowItem>& rows) override {
    Log("ShowIdRows", j);
    shownRows = rows;
  }
  // Trims from the oldest end as the view would, so shownRows can match the writer's own trimmed
  // IdLists.
  void AddIdRow(int j, const RowItem& row, int max) override {
    Log("AddIdRow", j);
    shownRows.push_back(row);
    while (static_cast<int>(shownRows.size()) > max) shownRows.pop_front();
  }
  void ShowGauge(int j, const std::string& id) override {
    log.push_back("ShowGauge " + std::to_string(j) + " " + id);
  }
  void ScrollGauges() override { log.push_back("ScrollGauges"); }
  void UpdateGauge(int j, const std::string& plotText, const std::array<std::string, 4>& names,
                   const std::array<std::string, 4>& values,
                   const std::array<bool, 4>& shown) override {
    Log("UpdateGauge", j);
    gauges.push_back(GaugeValues{plotText, names, values, shown});
  }
  void UpdateGaugeFromCandidate(int j) override { Log("UpdateGaugeFromCandidate", j); }
  // A fixed speed text. The rotation-sensor gauge case expects it as both plot text and value, in
  // place of the row's own reading.
  std::string LseSpeedText() override { return "1500.0"; }
  // In IPC mode this is the only call logged for each row.
  void AfterRow() override { log.push_back("AfterRow"); }

 private:
  // The shared "what n" format for calls that carry one number.
  void Log(const char* what, int n) { log.push_back(std::string(what) + " " + std::to_string(n)); }
};

// Builds a record with only the texts the row writer uses: the row, the ID, the display text kept
// per entry, and the frame's hex.
TRXREC Rec(const std::string& row, const std::string& id, const std::string& display = "",
           const std::string& hex = "") {
  TRXREC r;
  r.RowText = row;
  r.IdText = id;
  r.DisplayText = display;
  r.FrameHex = hex;
  return r;
}

class ResultRowsTest : public ::testing::Test {
 protected:
  // Each test gets its own folder from mkdtemp, so file listings and open-file checks see only
  // that test's files.
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so the pattern needs a writable buffer, which data()
    // of the std::string provides.
    std::string pattern = (fs::temp_directory_path() / "rows-test-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    rows_.SetView(&host_);
    // Every file of the run is this base, then "_Full" or "_" plus the ID, then "#", a six-digit
    // series number and ".xml".
    rows_.ResultsBase = (dir_ / "20131002_225158_Bench").string();
    // Read through a lambda so that a test can change max_ afterwards. The default of 1000 is the
    // limit the rollover tests count against.
    rows_.MaxLines = [this] { return max_; };
    // A clock the test owns: it stays at now_ until Later moves it, so folder looks happen only
    // where a test asks for them.
    rows_.FolderClock = [this] { return now_; };
    // Called last, after the limit and the clock are in place. A test that changes max_ calls
    // StartRun again so the writer reads the new limit at the start.
    rows_.StartRun();
  }
  // Removes the folder and every file the test wrote.
  void TearDown() override { fs::remove_all(dir_); }

  // The path of one file of the run, built from the suffix after the base, e.g. "_X#000001.xml".
  fs::path File(const std::string& suffix) const {
    return dir_ / ("20131002_225158_Bench" + suffix);
  }
  // Names of everything in the folder, open or closed, used to check which files a row created.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
  // The time for the next look at the results folder.
  void Later() { now_ += ResultRows::kFolderLookMicroseconds; }
  // A new run in an empty folder whose first row went to X.
  void AfreshWithOneRow() {
    // Restarting first lets go of the files held by the previous case. The folder is then emptied,
    // so each case starts from a single row A=1 in both the Full and X series #000001.
    rows_.StartRun();
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
    Write("A=\"1\" ", "X");
  }
  // What lets a held file go: its name, the row limit for it, the act.
  struct LetGoCase {
    const char* what;
    // The row limit set before AfreshWithOneRow. A limit of 2 makes the third row of X roll its
    // series over.
    int max;
    std::function<void()> letGo;
  };
  // The acts that close every file held.
  std::vector<LetGoCase> ClosingCases() {
    // The three acts shared by the let-go tests. Each one is expected to close every held file,
    // not only the ID files.
    return {{"stop", 1000, [this] { rows_.CloseFiles(); }},
            {"new run", 1000, [this] { rows_.StartRun(); }},
            {"ID list cleared", 1000, [this] { rows_.ClearIds(); }}};
  }
  // Sends a row through the writer, accepted and on channel 1 unless told otherwise, and returns
  // the outcome of its Full and ID file writes.
  RowFiles Write(const std::string& row, const std::string& id, int channel = 1,
                 bool accepted = true) {
    TRXREC r = Rec(row, id);
    return rows_.WriteResultRow(channel, r, accepted);
  }

  fs::path dir_;
  int max_ = 1000;
  // Microseconds of the injected folder clock. It starts at 0, the same time StartRun saw.
  std::int64_t now_ = 0;
  FakeHost host_;
  // Declared after host_, so host_ is already constructed when the writer takes it as its host.
  ResultRows rows_{host_};
};

// ---- Time attributes ----

TEST(RowTime, FormatsTenthsOfMicrosecondsAsMilliseconds) {
  struct Case {
    std::int64_t tenths;
    const char* text;
  };
  // Input is in tenths of a microsecond and output in milliseconds with three decimals: 1234500
  // tenths is 123450 µs, so "123.450".
  const Case cases[] = {
      {0, "0.000"},            // sample 0
      {500, "0.050"},          // sample 5
      {1234500, "123.450"},    // sample 12345
      {10000000, "1000.000"},  // sample 100000
      {10, "0.001"},
      {-100, "-0.010"},  // sample -1
      {-39900, "-3.990"},
      {-5, "0.000"},  // rounds to zero: no sign
      {123456789012345600, "12345678901234.560"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatRowTime(c.tenths), c.text) << c.tenths;
}

TEST(RowTime, PrefixHasTheThreeAttributes) {
  // Without a record, _PTime equals _RTime. The first argument counts samples of 10 µs each, so
  // 12345 gives 123.450 ms.
  EXPECT_EQ(TimePrefix(12345, nullptr, "10/2/2013 10:51:58 PM"),
            "_RTime=\"123.450\" _ATime=\"10/2/2013 10:51:58 PM\" _PTime=\"123.450\" ");

  TRXREC rec;
  rec.PreambleSample = 1000;  // 10 ms
  rec.BitTime = 100;
  rec.PreambleChipCount = 16;  // 1.6 ms of preamble before the match
  // The expected _PTime is the preamble's time minus its length: 10.000 − 1.600 = 8.400 ms.
  EXPECT_EQ(TimePrefix(2000, &rec, "x"), "_RTime=\"20.000\" _ATime=\"x\" _PTime=\"8.400\" ");
  // A preamble that began before the first sample.
  rec.PreambleSample = 1;
  rec.BitTime = 500;
  rec.PreambleChipCount = 8;
  // Here 0.010 − 500 × 8 / 1000 = −3.990 ms: the result may go below zero and keeps its sign.
  EXPECT_EQ(TimePrefix(10, &rec, "x"), "_RTime=\"0.100\" _ATime=\"x\" _PTime=\"-3.990\" ");
}

TEST(RowTime, DateTimeIsTheUsShortDateAndLongTime) {
  struct Case {
    int year, mon, day, hour, min, sec;
    const char* text;
  };
  // Covers the 12-hour edges: hour 0 is 12 AM and hour 12 is 12 PM. Month, day and hour have no
  // leading zero, while minutes and seconds keep two digits.
  const Case cases[] = {
      {2013, 10, 2, 22, 51, 58, "10/2/2013 10:51:58 PM"},
      {2024, 1, 15, 0, 5, 9, "1/15/2024 12:05:09 AM"},
      {2024, 12, 31, 12, 0, 0, "12/31/2024 12:00:00 PM"},
      {2024, 7, 4, 9, 30, 1, "7/4/2024 9:30:01 AM"},
  };
  for (const Case& c : cases) {
    // The struct is zeroed first, so fields not set here, such as the weekday, hold no
    // indeterminate value.
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.mon - 1;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.min;
    t.tm_sec = c.sec;
    EXPECT_EQ(FormatDateTime(t), c.text);
  }
}

TEST_F(ResultRowsTest, MemberPrefixUsesTheInjectedClock) {
  // The member version takes _ATime from DateTimeText instead of from a passed text, so the output
  // is fixed for the comparison.
  rows_.DateTimeText = [] { return std::string("CLOCK"); };
  EXPECT_EQ(rows_.TimePrefix(5, nullptr), "_RTime=\"0.050\" _ATime=\"CLOCK\" _PTime=\"0.050\" ");
}

// ---- XML files ----

TEST_F(ResultRowsTest, FullFileIsByteExactAndAnAppendReplacesOnlyTheFooter) {
  const std::string r1 = "_RTime=\"0.050\" Channel=\"1-RF 433.92MHz\" ID=\"0A\" ";
  // 0xE9 is é in cp1252. The file must hold its UTF-8 form C3 A9, while the other rows pass
  // through unchanged.
  const std::string r2 = "_RTime=\"1.000\" Desc=\"caf\xE9\" ";     // cp1252, written as UTF-8
  const std::string r3 = "Value=\"a&lt;b &amp; &quot;c&quot;\" ";  // escaped when it was built
  // With an empty ID these rows reach only the Full file.
  for (const std::string& r : {r1, r2, r3}) Write(r, "");
  const std::string three = ReadAll(File("_Full#000001.xml"));
  EXPECT_EQ(three,
            kHead + Line(r1) + Line("_RTime=\"1.000\" Desc=\"caf\xC3\xA9\" ") + Line(r3) + kFoot);

  const std::string r4 = "_RTime=\"9.990\" ";
  Write(r4, "");
  const std::string four = ReadAll(File("_Full#000001.xml"));
  // The fourth row adds only its line: the old 12-byte footer goes, and the line and a new footer
  // come in its place.
  ASSERT_EQ(four.size(), three.size() - 12 + Line(r4).size() + 12);
  // Everything before the old footer is untouched, so an append never rewrites earlier rows.
  EXPECT_EQ(four.substr(0, three.size() - 12), three.substr(0, three.size() - 12));
  EXPECT_EQ(four.substr(three.size() - 12), Line(r4) + kFoot);
}

TEST_F(ResultRowsTest, FullSeriesRollsOverAfterMaxLines) {
  // Exactly MaxLines rows fit in one file: after 1000 rows there is still only #000001.
  for (int i = 1; i <= 1000; ++i) Write("N=\"" + std::to_string(i) + "\" ", "");
  EXPECT_EQ(Files(), std::set<std::string>{"20131002_225158_Bench_Full#000001.xml"});
  // The 1001st row starts #000002 and leaves #000001 whole, footer included.
  Write("N=\"1001\" ", "");
  const std::string first = ReadAll(File("_Full#000001.xml"));
  std::string expected = kHead;
  for (int i = 1; i <= 1000; ++i) expected += Line("N=\"" + std::to_string(i) + "\" ");
  EXPECT_EQ(first, expected + kFoot);
  EXPECT_EQ(ReadAll(File("_Full#000002.xml")), kHead + Line("N=\"1001\" ") + kFoot);
  // FullFileIndex is the number of the current file, and FullRowCount is the number of rows in it.
  EXPECT_EQ(rows_.FullFileIndex, 2);
  EXPECT_EQ(rows_.FullRowCount, 1);
}

TEST_F(ResultRowsTest, FirstRowOpensAFileEvenWhenTheLimitGrewSinceTheStart) {
  // The writer must start the first file even though the limit it reads now is not the one it read
  // at StartRun.
  max_ = 100000;  // larger than at StartRun
  EXPECT_EQ(Write("A=\"1\" ", "").Full.State, FileWrite::Written);
  EXPECT_EQ(ReadAll(File("_Full#000001.xml")), kHead + Line("A=\"1\" ") + kFoot);
}

// Another program may read a result file at any moment: after every row it is a whole document,
// while only the current file of each series is held open.
TEST_F(ResultRowsTest, HeldFilesAreWholeForAnotherReaderAfterEveryRow) {
  // Three rows per file. StartRun runs again so the writer reads this limit.
  max_ = 3;
  rows_.StartRun();
  std::string lines;
  for (int i = 1; i <= 7; ++i) {
    const std::string row = "N=\"" + std::to_string(i) + "\" ";
    Write(row, "X");
    if (i % 3 == 1) lines.clear();  // both series roll over every three rows
    lines += Line(row);
    // File number for row i: (i + 2) / 3 gives 1 for rows 1 to 3, 2 for rows 4 to 6 and 3 for row
    // 7.
    const std::string number = "#00000" + std::to_string((i + 2) / 3) + ".xml";
    // The whole document, header to footer, is on disk after each row, not only once the file is
    // closed.
    EXPECT_EQ(ReadAll(File("_Full" + number)), kHead + lines + kFoot) << i;
    EXPECT_EQ(ReadAll(File("_X" + number)), kHead + lines + kFoot) << i;
    // Only the current file of each series is open, so a rollover must close the previous file.
    EXPECT_EQ(OpenFilesIn(dir_), (std::set<std::string>{"20131002_225158_Bench_Full" + number,
                                                        "20131002_225158_Bench_X" + number}))
        << i;
  }
  // After CloseFiles no file is held at all.
  rows_.CloseFiles();
  EXPECT_TRUE(OpenFilesIn(dir_).empty());
}

// Each run gets its own names: a run started under another base writes none of its rows into
// the files of the one before.
TEST_F(ResultRowsTest, ANewRunUnderAnotherBaseWritesItsOwnFiles) {
  Write("A=\"1\" ", "X");
  rows_.CloseFiles();
  rows_.ResultsBase = (dir_ / "20131002_225159_Bench").string();
  // StartRun takes the new base. Rows after it must not go to the files under the old base.
  rows_.StartRun();
  Write("A=\"2\" ", "X");
  // The old files and the new files each hold exactly their own single row.
  for (const char* name : {"_Full#000001.xml", "_X#000001.xml"}) {
    EXPECT_EQ(ReadAll(File(name)), kHead + Line("A=\"1\" ") + kFoot) << name;
    EXPECT_EQ(ReadAll(dir_ / (std::string("20131002_225159_Bench") + name)),
              kHead + Line("A=\"2\" ") + kFoot)
        << name;
  }
}

// What another program does to a file's name.
struct NameChange {
  const char* what;
  // Acts on the path from outside the writer, as another program would. The second argument is
  // what a replacement file holds.
  void (*change)(const fs::path& file, const std::string& other);
};
// A whole document with one row of its own, put in place of a result file in the replaced case.
const std::string kOther = kHead + Line("O=\"1\" ") + kFoot;
const NameChange kNameChanges[] = {
    {"removed", [](const fs::path& f, const std::string&) { fs::remove(f); }},
    {"renamed", [](const fs::path& f, const std::string&) { fs::rename(f, f.string() + ".old"); }},
    {"replaced",
     [](const fs::path& f, const std::string& other) {
       // Written under another name first, then renamed over the result file, so the name leads to
       // a new file while the writer still holds the old one.
       std::ofstream(f.string() + ".new", std::ios::binary) << other;
       fs::rename(f.string() + ".new", f);
     }},
};

// A change looked at after the row that follows it: that row goes to the file of the name, as
// when every row opened its file; a renamed file has it as well.
TEST_F(ResultRowsTest, AHeldFileWhoseNameChangedMeanwhileTakesTheNextRowUnderItsName) {
  const std::string kRow2 = kHead + Line("A=\"2\" ") + kFoot;
  const std::string kRows12 = kHead + Line("A=\"1\" ") + Line("A=\"2\" ") + kFoot;
  // What the named file holds after row 2, per change. Removed and renamed each give a new file
  // with row 2 alone; replaced keeps the other program's row and gets row 2 after it.
  const std::string after[] = {kRow2, kRow2, kHead + Line("O=\"1\" ") + Line("A=\"2\" ") + kFoot};
  // Only in the renamed case is the old file still found, under .old. It also got row 2, so it
  // holds rows 1 and 2.
  const std::string moved[] = {"", kRows12, ""};
  for (std::size_t k = 0; k < std::size(kNameChanges); ++k) {
    const NameChange& c = kNameChanges[k];
    // Each change starts from a fresh run with row A=1 in both X and Full #000001.
    AfreshWithOneRow();
    c.change(File("_X#000001.xml"), kOther);
    // Moves the clock so that row 2 triggers a look at the folder.
    Later();
    EXPECT_EQ(Write("A=\"2\" ", "X").Id.State, FileWrite::Written) << c.what;
    EXPECT_EQ(ReadAll(File("_X#000001.xml")), after[k]) << c.what;
    if (!moved[k].empty()) {
      EXPECT_EQ(ReadAll(File("_X#000001.xml.old")), moved[k]) << c.what;
    }
    // The Full file's name did not change, so it simply gets row 2 after row 1.
    EXPECT_EQ(ReadAll(File("_Full#000001.xml")), kRows12) << c.what;
    // Row 3 goes to the file now under the name, replacing only its footer.
    Write("A=\"3\" ", "X");
    EXPECT_EQ(ReadAll(File("_X#000001.xml")),
              after[k].substr(0, after[k].size() - kFoot.size()) + Line("A=\"3\" ") + kFoot)
        << c.what;
  }
}

// Rows written between two looks to files that lost their names meanwhile are put into the files
// now of those names at the next look, whole documents again.
TEST_F(ResultRowsTest, AHeldFileWhoseNameChangedBetweenLooksLosesNoRow) {
  // The three rows written after the change. Row 1 went into the file before its name changed.
  const std::string kRows = Line("A=\"2\" ") + Line("A=\"3\" ") + Line("A=\"4\" ");
  const std::string after[] = {kHead + kRows + kFoot, kHead + kRows + kFoot,
                               kHead + Line("O=\"1\" ") + kRows + kFoot};
  for (std::size_t k = 0; k < std::size(kNameChanges); ++k) {
    const NameChange& c = kNameChanges[k];
    AfreshWithOneRow();
    // Both held files lose their names, so both series are checked.
    c.change(File("_X#000001.xml"), kOther);
    c.change(File("_Full#000001.xml"), kOther);
    // Rows 2 and 3 go to the held files, which their names no longer lead to.
    Write("A=\"2\" ", "X");
    Write("A=\"3\" ", "X");  // no look yet
    // Only now does a row trigger a look. Row 4 then finds the changes and must bring rows 2 and 3
    // with it.
    Later();
    Write("A=\"4\" ", "X");
    for (const char* name : {"_X#000001.xml", "_Full#000001.xml"}) {
      EXPECT_EQ(ReadAll(File(name)), after[k]) << c.what << name;
      // k == 1 is the renamed case: the moved file also got all the rows, so it holds rows 1 to 4.
      if (k == 1) {
        EXPECT_EQ(ReadAll(File(name + std::string(".old"))),
                  kHead + Line("A=\"1\" ") + kRows + kFoot)
            << name;
      }
    }
    EXPECT_EQ(OpenFilesIn(dir_).size(), 0u) << c.what;  // let go, opened again by the next row
  }
}

// A file held is let go at the stop, at a new run, when the ID list is cleared, when its series
// rolls over and when its entry is replaced: a change not looked at yet loses none of its rows
// then either.
TEST_F(ResultRowsTest, FilesLetGoBeforeALookLoseNoRow) {
  // The closing acts, plus two acts that let go of only the X file.
  std::vector<LetGoCase> cases = ClosingCases();
  cases.insert(cases.end(), {
                                {"roll-over", 2,
                                 [this] {
                                   // With a limit of 2, X already holds rows 1 and 2, so row 3
                                   // starts #000002 and lets #000001 go.
                                   Write("A=\"3\" ", "X");
                                   EXPECT_EQ(ReadAll(File("_X#000002.xml")),
                                             kHead + Line("A=\"3\" ") + kFoot);
                                 }},
                                {"entry replaced", 1000,
                                 [this] {
                                   // X has the fewest rows of the hundred entries.
                                   for (int i = 1; i < ResultRows::kIdEntries; ++i)
                                     for (int n = 0; n < 3; ++n)
                                       Write("B ", "ID" + std::to_string(i));
                                   // X has two rows against three for every other entry, so NEW
                                   // takes entry 0 and X's file is let go.
                                   Write("C ", "NEW");
                                   EXPECT_EQ(rows_.IdTexts[0], "NEW");
                                 }},
                            });
  for (const LetGoCase& c : cases) {
    max_ = c.max;
    AfreshWithOneRow();
    // The name is removed after row 1. Row 2 then goes to the held file with no look, so letting
    // go must put row 2 under the name.
    fs::remove(File("_X#000001.xml"));
    Write("A=\"2\" ", "X");
    c.letGo();
    // In every case the file under the name holds row 2 alone, since row 1 left with the removed
    // file.
    EXPECT_EQ(ReadAll(File("_X#000001.xml")), kHead + Line("A=\"2\" ") + kFoot) << c.what;
  }
}

// When the rows of a file that lost its name cannot be put into the file of that name, and the
// file is then closed for good, they are lost: they are told, with their file and the reason.
TEST_F(ResultRowsTest, RowsLostWhenAHeldFileIsClosedForGoodAreTold) {
  std::vector<LetGoCase> cases = ClosingCases();
  // Here the rollover only writes the row; the checks after the act are the same for every case.
  cases.push_back({"roll-over", 2, [this] { Write("A=\"3\" ", "X"); }});
  for (const LetGoCase& c : cases) {
    SCOPED_TRACE(c.what);
    max_ = c.max;
    AfreshWithOneRow();
    fs::remove(File("_X#000001.xml"));
    // Row 2 is the row left in a file that has no name.
    Write("A=\"2\" ", "X");
    (void)rows_.TakeUnsaved();
    {
      FileSizeLimit full(10);  // the file of that name cannot be started again
      // The act runs while the limit is in force, so starting the file of that name again fails.
      c.letGo();
    }
    EXPECT_FALSE(fs::exists(File("_X#000001.xml")));
    // TakeUnsaved hands over the lost rows and empties its list. The call before the act cleared
    // anything left from earlier cases.
    const std::vector<UnsavedRows> lost = rows_.TakeUnsaved();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].File.State, FileWrite::Failed);
    EXPECT_EQ(lost[0].File.Path, File("_X#000001.xml").string());
    // The reason is the errno of the failure, which is EFBIG under the size limit.
    EXPECT_EQ(lost[0].File.Error, EFBIG);
    // One row was lost, row 2. Row 1 went away with the removed file and is not counted.
    EXPECT_EQ(lost[0].Rows, 1);
    EXPECT_TRUE(rows_.TakeUnsaved().empty());  // told once
  }
  // Put back in time, nothing is lost nor told.
  max_ = 1000;
  AfreshWithOneRow();
  fs::remove(File("_X#000001.xml"));
  Write("A=\"2\" ", "X");
  // Without the limit, the close puts row 2 under its name, so there is nothing to tell.
  rows_.CloseFiles();
  EXPECT_TRUE(rows_.TakeUnsaved().empty());
}

// A row writer that goes without the run's stop (the program closing) looks first all the same.
TEST_F(ResultRowsTest, ARunNotStoppedLosesNoRowEither) {
  // The fixture's writer closes its files first, so the open-file check at the end is about the
  // local writer only.
  rows_.CloseFiles();
  {
    ResultRows rows(host_);
    rows.SetView(&host_);
    rows.ResultsBase = rows_.ResultsBase;
    // A clock stuck at 0 means no row ever triggers a look, so only the writer's end can deal with
    // the removed file.
    rows.FolderClock = [] { return 0; };
    rows.StartRun();
    TRXREC r1 = Rec("A=\"1\" ", "X"), r2 = Rec("A=\"2\" ", "X");
    rows.WriteResultRow(1, r1, true);
    fs::remove(File("_X#000001.xml"));
    rows.WriteResultRow(1, r2, true);
  }
  // After the writer is destroyed, the file under the name holds row 2.
  EXPECT_EQ(ReadAll(File("_X#000001.xml")), kHead + Line("A=\"2\" ") + kFoot);
  EXPECT_TRUE(OpenFilesIn(dir_).empty());
}

// Rows that cannot be put back under their name (a full disk) go in with the next row of that
// file, whose outcome tells whether they could.
TEST_F(ResultRowsTest, RowsThatCouldNotBePutBackGoInWithTheNextRow) {
  Write("A=\"1\" ", "X");
  fs::remove(File("_X#000001.xml"));
  // Row 2 goes to the held file whose name was removed.
  Write("A=\"2\" ", "X");
  // The next row triggers a look, which must put row 2 under the name.
  Later();
  RowFiles f;
  {
    FileSizeLimit limit(10);
    // Under a 10-byte limit the look cannot start the file again, and row 3 fails along with it.
    f = Write("A=\"3\" ", "X");
  }
  EXPECT_EQ(f.Id.State, FileWrite::Failed);
  EXPECT_FALSE(fs::exists(File("_X#000001.xml")));
  // With the limit gone, row 4 takes row 2 in with it. Row 3, which failed, is not in the file.
  f = Write("A=\"4\" ", "X");
  EXPECT_EQ(f.Id.State, FileWrite::Written);
  EXPECT_EQ(ReadAll(File("_X#000001.xml")), kHead + Line("A=\"2\" ") + Line("A=\"4\" ") + kFoot);
}

TEST_F(ResultRowsTest, AnEntrysFileIsClosedWhenTheEntryGoes) {
  // A hundred IDs, each with a held file, plus the Full file: 101 open files.
  for (int i = 0; i < 100; ++i) Write("A ", "ID" + std::to_string(i));
  EXPECT_EQ(OpenFilesIn(dir_).size(), 101u);
  Write("B ", "NEW");  // in place of ID0, the first with the fewest rows
  std::set<std::string> open = OpenFilesIn(dir_);
  // The count stays at 101: the replaced entry's file closed and the new entry's file opened.
  EXPECT_EQ(open.size(), 101u);
  EXPECT_EQ(open.count("20131002_225158_Bench_ID0#000001.xml"), 0u);
  EXPECT_EQ(open.count("20131002_225158_Bench_NEW#000001.xml"), 1u);
  // Clearing the ID table closes every ID file but keeps the Full file held.
  rows_.ClearIds();
  EXPECT_EQ(OpenFilesIn(dir_), std::set<std::string>{"20131002_225158_Bench_Full#000001.xml"});
  Write("C ", "NEW");
  rows_.StartRun();  // a new run closes what the last one held
  EXPECT_TRUE(OpenFilesIn(dir_).empty());
}

TEST_F(ResultRowsTest, DamagedTailGetsTheRowAtTheEnd) {
  const fs::path p = dir_ / "damaged.xml";
  struct Case {
    const char* name;
    std::string before;
  };
  // Four tails that a file may have, none of which ends in a whole footer.
  const Case cases[] = {
      {"cut in the footer", kHead + Line("A=\"1\" ") + "</ROWD"},
      {"no footer", kHead + Line("A=\"1\" ")},
      {"shorter than the footer", "<?xml"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    WriteAll(p, c.before);
    // Returns true on success. The row and a footer go after whatever the tail holds, and no
    // header is added, even to an empty file.
    ASSERT_TRUE(AppendXmlRow(p.string(), "B=\"2\" ")) << c.name;
    EXPECT_EQ(ReadAll(p), c.before + Line("B=\"2\" ") + kFoot) << c.name;
  }
}

TEST_F(ResultRowsTest, FailedAppendLeavesTheFileAsItWas) {
  const fs::path p = dir_ / "full.xml";
  const std::string before = kHead + Line("A=\"1\" ") + kFoot;
  // Room for part of the row only; or less than the file already holds, so that not even the
  // whole footer could be written again.
  for (const std::size_t limit : {before.size() + 5, before.size() - 2}) {
    // Each case starts from the same whole file.
    WriteAll(p, before);
    {
      FileSizeLimit full(limit);
      // The row is longer than five bytes, so the first limit leaves room for only part of it.
      const bool written = AppendXmlRow(p.string(), "B=\"a longer row than five bytes\" ");
      // errno is read at once, before any other call can change it.
      const int error = errno;
      EXPECT_FALSE(written);
      EXPECT_EQ(error, EFBIG);
    }
    // On failure the file keeps its earlier bytes exactly, footer included.
    EXPECT_EQ(ReadAll(p), before) << limit;
  }
}

TEST_F(ResultRowsTest, FailedNewFileLeavesNoFile) {
  FileSizeLimit limit(10);
  // Ten bytes cannot hold the XML header, so both the file with a first row and the empty started
  // file fail.
  EXPECT_FALSE(CreateXmlFile((dir_ / "new.xml").string(), "A=\"1\" "));
  EXPECT_FALSE(StartXmlFile((dir_ / "new2.xml").string()));
  // A failed start leaves nothing behind, not even an empty file.
  EXPECT_TRUE(Files().empty());
}

TEST_F(ResultRowsTest, FileThatCannotBeOpenedIsReportedAndTheRowStillReachesTheLists) {
  // A folder that does not exist, so every open fails.
  rows_.ResultsBase = (dir_ / "missing-folder" / "base").string();
  const RowFiles f = Write("A=\"1\" ", "ID1");
  EXPECT_EQ(f.Full.State, FileWrite::Failed);
  EXPECT_EQ(f.Id.State, FileWrite::Failed);
  // The row still enters the ID table and list, even though neither file was written.
  EXPECT_EQ(rows_.IdCount, 1);
  EXPECT_EQ(rows_.IdLists[0].size(), 1u);
  // The host still sees the channel's activity and then the Full list row, in that order.
  EXPECT_EQ(host_.log.front(), "ChannelActivity 1");
  EXPECT_EQ(host_.log[1], "AddFullRow 1 100");
}

TEST_F(ResultRowsTest, AFailedWriteNamesTheFileAndTheReasonAndTheNextRowGoesIn) {
  Write("A=\"1\" ", "X");
  // The X file and the Full file hold the same single row, so both are this size and neither can
  // grow under the limit.
  const std::uintmax_t size = fs::file_size(File("_X#000001.xml"));
  RowFiles f;
  {
    FileSizeLimit limit(size);  // a full disk: no file can grow
    f = Write("A=\"2\" ", "X");
  }
  EXPECT_EQ(f.Full.State, FileWrite::Failed);
  EXPECT_EQ(f.Full.Path, File("_Full#000001.xml").string());
  EXPECT_EQ(f.Full.Error, EFBIG);
  EXPECT_EQ(f.Id.State, FileWrite::Failed);
  EXPECT_EQ(f.Id.Path, File("_X#000001.xml").string());
  EXPECT_EQ(f.Id.Error, EFBIG);
  EXPECT_EQ(rows_.IdRows[0], 2);  // the lists keep the row
  EXPECT_EQ(rows_.IdLists[0].size(), 2u);

  // Once the limit is gone the next row goes in. Row 2 stays missing from both files.
  f = Write("A=\"3\" ", "X");
  EXPECT_EQ(f.Full.State, FileWrite::Written);
  EXPECT_EQ(f.Id.State, FileWrite::Written);
  // Error is 0 when the write succeeds.
  EXPECT_EQ(f.Id.Error, 0);
  const std::string whole = kHead + Line("A=\"1\" ") + Line("A=\"3\" ") + kFoot;
  EXPECT_EQ(ReadAll(File("_Full#000001.xml")), whole);
  EXPECT_EQ(ReadAll(File("_X#000001.xml")), whole);
}

TEST_F(ResultRowsTest, AFileWhoseStartFailedIsStartedWithTheNextRow) {
  RowFiles f;
  {
    FileSizeLimit limit(10);
    // Too small for a header, so neither file is started.
    f = Write("A=\"1\" ", "X");
  }
  EXPECT_EQ(f.Full.State, FileWrite::Failed);
  EXPECT_EQ(f.Id.State, FileWrite::Failed);
  EXPECT_TRUE(Files().empty());
  // The next row starts both files afresh as #000001, with row 2 as their first row.
  f = Write("A=\"2\" ", "X");
  EXPECT_EQ(f.Full.State, FileWrite::Written);
  EXPECT_EQ(f.Id.State, FileWrite::Written);
  EXPECT_EQ(ReadAll(File("_Full#000001.xml")), kHead + Line("A=\"2\" ") + kFoot);
  EXPECT_EQ(ReadAll(File("_X#000001.xml")), kHead + Line("A=\"2\" ") + kFoot);
}

// ---- The per-ID table ----

TEST_F(ResultRowsTest, NewIdThenFoundId) {
  // The lists per ID keep at most two rows.
  rows_.DataListSize = 2;
  // The third text is the display text kept per entry. Each row of the ID replaces it.
  TRXREC r = Rec("A=\"1\" ", "0A", "P=\"1bar\" ");
  EXPECT_EQ(rows_.WriteResultRow(2, r, true).Id.State, FileWrite::Written);
  // A new ID on channel 2: after the Full list row it gets a bar, a line in the ID list and, as
  // entry 0, a gauge.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"ChannelActivity 2", "AddFullRow 2 100", "AddBar",
                                                 "AddIdLine 0A", "ShowGauge 0 0A",
                                                 "UpdateGaugeFromCandidate 0"}));
  EXPECT_EQ(ReadAll(File("_0A#000001.xml")), kHead + Line("A=\"1\" ") + kFoot);
  EXPECT_EQ(rows_.IdCount, 1);
  EXPECT_EQ(rows_.IdRows[0], 1);
  EXPECT_EQ(rows_.IdTexts[0], "0A");
  EXPECT_EQ(rows_.IdDisplay[0], "P=\"1bar\" ");

  // Entry 0 is selected from now on, so found rows also go to the shown ID list.
  host_.selected = 0;
  for (int i = 2; i <= 3; ++i) {
    // Cleared on each pass, so the log compared after the loop holds only the third row's calls.
    host_.log.clear();
    TRXREC again =
        Rec("A=\"" + std::to_string(i) + "\" ", "0A", "P=\"" + std::to_string(i) + "\" ");
    rows_.WriteResultRow(3, again, true);
  }
  // A found ID rewrites its bar and its gauge, then, being selected, gets its row in the shown
  // list.
  EXPECT_EQ(host_.log,
            (std::vector<std::string>{"ChannelActivity 3", "AddFullRow 3 100", "RewriteBar 0",
                                      "UpdateGaugeFromCandidate 0", "AddIdRow 0"}));
  EXPECT_EQ(rows_.IdRows[0], 3);
  EXPECT_EQ(rows_.IdDisplay[0], "P=\"3\" ");
  ASSERT_EQ(rows_.IdLists[0].size(), 2u);  // trimmed to DataListSize, oldest gone
  EXPECT_EQ(rows_.IdLists[0][0].Text, "A=\"2\" ");
  EXPECT_EQ(rows_.IdLists[0][1].Text, "A=\"3\" ");
  // Each list row keeps the channel its row came on.
  EXPECT_EQ(rows_.IdLists[0][1].Channel, 3);
  ASSERT_EQ(host_.shownRows.size(), 2u);
  EXPECT_EQ(host_.shownRows[1].Text, "A=\"3\" ");
  // The file keeps all three rows, because DataListSize limits only the lists.
  EXPECT_EQ(ReadAll(File("_0A#000001.xml")),
            kHead + Line("A=\"1\" ") + Line("A=\"2\" ") + Line("A=\"3\" ") + kFoot);
}

TEST_F(ResultRowsTest, EmptyIdNeverEntersTheTable) {
  Write("A=\"1\" ", "");
  EXPECT_EQ(rows_.IdCount, 0);
  EXPECT_EQ(Files(), std::set<std::string>{"20131002_225158_Bench_Full#000001.xml"});
  // An empty ID adds no bar, no line and no gauge: only channel activity and the Full list row.
  EXPECT_EQ(host_.log, (std::vector<std::string>{"ChannelActivity 1", "AddFullRow 1 100"}));
}

TEST_F(ResultRowsTest, BargraphScaleGrowsWhenACountReachesIt) {
  // NoFiles keeps this test to the table and the log.
  rows_.NoFiles = true;
  // Ninety-nine rows of X leave the scale at its starting value of 100.
  for (int i = 0; i < 99; ++i) Write("A ", "X");
  EXPECT_EQ(rows_.BargraphScale, 100);
  host_.log.clear();
  // The 100th row makes the count reach the scale, which doubles to 200. The host is told to
  // repaint right after the activity and Full list calls.
  Write("A ", "X");
  EXPECT_EQ(rows_.IdRows[0], 100);
  EXPECT_EQ(rows_.BargraphScale, 200);
  EXPECT_EQ(host_.log[2], "RepaintBargraph");
  // Clearing the IDs sets the scale back to 100.
  rows_.ClearIds();
  EXPECT_EQ(rows_.BargraphScale, 100);
}

TEST_F(ResultRowsTest, OnlyTheFirstEightIdsHaveGauges) {
  rows_.NoFiles = true;
  // Fills entries 0 to 8, so the ninth ID, ID8, lands in entry 8.
  for (int i = 0; i < 9; ++i) Write("A ", "ID" + std::to_string(i));
  host_.log.clear();
  // Entry 8 gets only its bar. Entry 7, one of the first eight, also gets its gauge updated.
  Write("A ", "ID8");
  Write("A ", "ID7");
  EXPECT_EQ(host_.log,
            (std::vector<std::string>{"ChannelActivity 1", "AddFullRow 1 100", "RewriteBar 8",
                                      "ChannelActivity 1", "AddFullRow 1 100", "RewriteBar 7",
                                      "UpdateGaugeFromCandidate 7"}));
}

TEST_F(ResultRowsTest, The101stIdReplacesTheEarliestWithTheFewestRows) {
  // Each of the hundred entries holds one row.
  for (int i = 0; i < 100; ++i) Write("A ", "ID" + std::to_string(i));
  for (int i = 0; i < 100; ++i)
    if (i != 3 && i != 7) Write("A ", "ID" + std::to_string(i));  // entries 3 and 7 keep 1 row
  // The entry about to be replaced is the selected one.
  host_.selected = 3;
  host_.log.clear();
  const RowFiles f = Write("B=\"new\" ", "NEW");
  // Replacing rewrites the bar and the ID line in place, and the selected entry's list is shown
  // again from its new rows.
  EXPECT_EQ(host_.log,
            (std::vector<std::string>{"ChannelActivity 1", "AddFullRow 1 100", "RewriteBar 3",
                                      "SetIdLine 3 NEW", "ShowIdRows 3"}));  // no gauge
  // The table stays at a hundred entries.
  EXPECT_EQ(rows_.IdCount, 100);
  EXPECT_EQ(rows_.IdTexts[3], "NEW");
  EXPECT_EQ(rows_.IdRows[3], 1);
  ASSERT_EQ(rows_.IdLists[3].size(), 1u);
  EXPECT_EQ(rows_.IdLists[3][0].Text, "B=\"new\" ");
  EXPECT_EQ(f.Id.State, FileWrite::Written);
  // The new ID starts its own file series at #000001.
  EXPECT_EQ(ReadAll(File("_NEW#000001.xml")), kHead + Line("B=\"new\" ") + kFoot);
  // Entry 7, also at one row, is left alone because entry 3 comes first.
  EXPECT_EQ(rows_.IdTexts[7], "ID7");
  // The replaced ID comes back in place of entry 7, now the first with the fewest rows.
  Write("B2 ", "NEW");
  // NEW now has two rows, so entry 7 with its single row is the first with the fewest, and ID3
  // takes it.
  Write("C ", "ID3");
  EXPECT_EQ(rows_.IdTexts[7], "ID3");
  // ID3's numbering goes on from its first entry, so its file is #000002.
  EXPECT_EQ(ReadAll(File("_ID3#000002.xml")), kHead + Line("C ") + kFoot);
}

TEST_F(ResultRowsTest, IdReenteringContinuesItsNumbering) {
  Write("A=\"1\" ", "X");
  // ClearIds empties the table and its lists.
  rows_.ClearIds();
  EXPECT_EQ(rows_.IdCount, 0);
  EXPECT_TRUE(rows_.IdLists[0].empty());
  Write("A=\"2\" ", "X");
  // A re-entering ID continues its file numbering, so its earlier file is not reopened.
  EXPECT_EQ(rows_.IdFileIndex[0], 2);
  EXPECT_EQ(ReadAll(File("_X#000001.xml")), kHead + Line("A=\"1\" ") + kFoot);
  EXPECT_EQ(ReadAll(File("_X#000002.xml")), kHead + Line("A=\"2\" ") + kFoot);
  // A new run forgets the numbers.
  rows_.StartRun();
  Write("A=\"3\" ", "X");
  // After StartRun the numbering starts at 1 again.
  EXPECT_EQ(rows_.IdFileIndex[0], 1);
}

TEST_F(ResultRowsTest, IdSeriesRollsOverAfterMaxLines) {
  max_ = 2;
  // StartRun again so that the writer reads the limit of two.
  rows_.StartRun();
  for (int i = 1; i <= 3; ++i) Write("N=\"" + std::to_string(i) + "\" ", "X");
  EXPECT_EQ(ReadAll(File("_X#000001.xml")), kHead + Line("N=\"1\" ") + Line("N=\"2\" ") + kFoot);
  EXPECT_EQ(ReadAll(File("_X#000002.xml")), kHead + Line("N=\"3\" ") + kFoot);
  // IdFileRows counts the rows in the entry's current file: one after the rollover.
  EXPECT_EQ(rows_.IdFileRows[0], 1);
}

TEST_F(ResultRowsTest, IdIsMadeSafeForFileNames) {
  // The length 10 covers the whole text. The slash, the line break and the bytes 0x01 and 0x1F
  // each become an underscore, while the space and 0xE9 stay.
  EXPECT_EQ(FileNameId(std::string("a/b\nc\x01\x1F d\xE9", 10)), "a_b_c__ d\xE9");
  // The explicit length keeps the NUL, which also becomes an underscore.
  EXPECT_EQ(FileNameId(std::string("x\0y", 3)), "x_y");
  // The slash is replaced, so an ID cannot lead the file name up out of the folder.
  EXPECT_EQ(FileNameId("../.."), ".._..");

  // Two IDs that give the same name never share a file.
  Write("A=\"1\" ", "A/B");
  // A_B gives the same safe name as A/B, so the second ID moves on to the next number of that name
  // instead of sharing #000001.
  Write("A=\"2\" ", "A_B");
  EXPECT_EQ(ReadAll(File("_A_B#000001.xml")), kHead + Line("A=\"1\" ") + kFoot);
  EXPECT_EQ(ReadAll(File("_A_B#000002.xml")), kHead + Line("A=\"2\" ") + kFoot);
  EXPECT_EQ(Files().size(), 3u);  // and the Full file
}

TEST(FileNameId, ALongNameKeepsItsBeginningAndATagOfTheWholeId) {
  // The second argument is the longest name allowed.
  EXPECT_EQ(FileNameId("ABCDEFGHIJKL", 12), "ABCDEFGHIJKL");  // fits: as it is
  // One byte too long: the name keeps its first three characters, then a tilde, then eight
  // hexadecimal digits that depend on the whole ID.
  const std::string cut = FileNameId("ABCDEFGHIJKLM", 12);
  ASSERT_EQ(cut.size(), 12u);
  EXPECT_EQ(cut.substr(0, 4), "ABC~");
  EXPECT_EQ(cut.find_first_not_of("0123456789ABCDEF", 4), std::string::npos) << cut;
  // Same first three characters but a different ID, so the tag differs.
  EXPECT_NE(FileNameId("ABCDEFGHIJKLN", 12), cut);  // same beginning, other ID
  EXPECT_EQ(FileNameId("ABCDEFGHIJKLM", 12), cut);  // and the same ID the same name
  // The kept beginning is the safe form, with the slash already replaced.
  EXPECT_EQ(FileNameId("a/b" + std::string(20, 'c'), 12).substr(0, 3), "a_b");
}

TEST_F(ResultRowsTest, AnIdTooLongForAFileNameStillGetsAFileOfItsOwn) {
  // Two 300-character IDs that differ only in their last character.
  const std::string a = std::string(299, 'A') + "1";
  const std::string b = std::string(299, 'A') + "2";
  EXPECT_EQ(Write("N=\"1\" ", a).Id.State, FileWrite::Written);
  EXPECT_EQ(Write("N=\"2\" ", b).Id.State, FileWrite::Written);
  const RowFiles again = Write("N=\"3\" ", a);
  EXPECT_EQ(again.Id.State, FileWrite::Written);
  std::set<std::string> idFiles = Files();
  idFiles.erase("20131002_225158_Bench_Full#000001.xml");
  ASSERT_EQ(idFiles.size(), 2u);
  for (const std::string& name : idFiles) {
    // Each name stays within 255 bytes.
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_EQ(name.rfind("20131002_225158_Bench_AAAA", 0), 0u) << name;
    // Both are the first files of their series; the tag keeps their names apart.
    EXPECT_EQ(name.substr(name.size() - 11), "#000001.xml") << name;
  }
  // The third row, for a, reaches a's file, found again under the same long name.
  EXPECT_EQ(ReadAll(again.Id.Path), kHead + Line("N=\"1\" ") + Line("N=\"3\" ") + kFoot);
  EXPECT_EQ(again.Id.Path, rows_.IdFileName(a, 1));
  EXPECT_EQ(ReadAll(rows_.IdFileName(b, 1)), kHead + Line("N=\"2\" ") + kFoot);
}

TEST_F(ResultRowsTest, SwappedEntriesKeepTheirFiles) {
  Write("A=\"1\" ", "A");
  Write("B=\"1\" ", "B");
  // Swapping table entries moves each entry's count and file with it.
  rows_.SwapIds(0, 1);
  EXPECT_EQ(rows_.IdTexts[0], "B");
  // B, now entry 0, continues in its own file.
  Write("B=\"2\" ", "B");
  EXPECT_EQ(rows_.IdRows[0], 2);
  EXPECT_EQ(ReadAll(File("_B#000001.xml")), kHead + Line("B=\"1\" ") + Line("B=\"2\" ") + kFoot);
  EXPECT_EQ(ReadAll(File("_A#000001.xml")), kHead + Line("A=\"1\" ") + kFoot);
}

// ---- Modes and stops ----

TEST_F(ResultRowsTest, IpcModeFillsTheFullFileAndTheReadListsOnly) {
  // Run mode 4 with supervision on. In IPC mode neither the counting nor the supervision shows in
  // the log.
  rows_.IpcMode = true;
  rows_.RunMode = 4;
  host_.supervising = true;
  rows_.AwaitedId = "0A";
  TRXREC a = Rec("A=\"1\" ", "0B", "", "F00D");
  TRXREC b = Rec("A=\"2\" ", "0A", "", "BEEF");
  rows_.WriteResultRow(1, a, true);
  // A row of another ID leaves the awaited flag clear.
  EXPECT_FALSE(rows_.AwaitedIdSeen);
  // Not accepted, yet in IPC mode the awaited ID still sets the flag.
  rows_.WriteResultRow(2, b, false);
  EXPECT_TRUE(rows_.AwaitedIdSeen);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"AfterRow", "AfterRow"}));
  // ReadList1 gets each row text and ReadList2 each frame's hex, in order.
  EXPECT_EQ(rows_.ReadList1, (std::vector<std::string>{"A=\"1\" ", "A=\"2\" "}));
  EXPECT_EQ(rows_.ReadList2, (std::vector<std::string>{"F00D", "BEEF"}));
  // This mode makes no ID table entry and no ID file.
  EXPECT_EQ(rows_.IdCount, 0);
  EXPECT_EQ(Files(), std::set<std::string>{"20131002_225158_Bench_Full#000001.xml"});
  EXPECT_EQ(ReadAll(File("_Full#000001.xml")), kHead + Line("A=\"1\" ") + Line("A=\"2\" ") + kFoot);

  // NoFiles stops the file write but not the read lists.
  rows_.NoFiles = true;
  rows_.WriteResultRow(1, a, true);
  EXPECT_EQ(rows_.ReadList1.size(), 3u);
  EXPECT_EQ(ReadAll(File("_Full#000001.xml")), kHead + Line("A=\"1\" ") + Line("A=\"2\" ") + kFoot);
}

// The library build reads an event row as it read the record an event row used to be: its texts
// and no frame.
TEST_F(ResultRowsTest, InIpcModeAnEventRowIsReadAsARecordOfNoFrame) {
  rows_.IpcMode = true;
  rows_.AwaitedId = "Druck";
  // The fields are channel, ID, row text, display text and, last, the optional attribute name,
  // which is empty here.
  const EventRow event{4, "Druck", "Channel=\"Plugin\" Desc=\"Druck\" ", "Pressure=\"1\"", {}};
  TRXREC rec = Rec(event.RowText, event.IdText, event.DisplayText);
  // The same texts go in as a record first, as the earlier build read them.
  rows_.WriteResultRow(4, rec, true);
  EXPECT_TRUE(rows_.AwaitedIdSeen);
  rows_.AwaitedIdSeen = false;
  // The event row is written to the Full file and sets the flag, as the record did.
  EXPECT_EQ(rows_.WriteEventRow(event).Full.State, FileWrite::Written);
  EXPECT_TRUE(rows_.AwaitedIdSeen);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"AfterRow", "AfterRow"}));
  EXPECT_EQ(rows_.ReadList1, (std::vector<std::string>{event.RowText, event.RowText}));
  // There is no frame, so the hex list gets an empty text for both rows.
  EXPECT_EQ(rows_.ReadList2, (std::vector<std::string>{"", ""}));
  EXPECT_EQ(ReadAll(File("_Full#000001.xml")),
            kHead + Line(event.RowText) + Line(event.RowText) + kFoot);
}

TEST_F(ResultRowsTest, NoFilesWritesNothingButFillsTheLists) {
  rows_.NoFiles = true;
  const RowFiles f = Write("A=\"1\" ", "X");
  Write("A=\"2\" ", "X");
  // None means no file was tried, as opposed to Failed.
  EXPECT_EQ(f.Full.State, FileWrite::None);
  EXPECT_EQ(f.Id.State, FileWrite::None);
  EXPECT_TRUE(Files().empty());
  EXPECT_EQ(rows_.IdCount, 1);
  EXPECT_EQ(rows_.IdRows[0], 2);
  EXPECT_EQ(rows_.IdLists[0].size(), 2u);
  // The read lists fill only in IPC mode.
  EXPECT_TRUE(rows_.ReadList1.empty());
}

TEST_F(ResultRowsTest, RowNotAcceptedStopsAfterTheFullListAndSupervision) {
  struct Case {
    int runMode;
    int channel;
    std::vector<std::string> log;
  };
  // Run mode 4 counts an EMC frame and mode 5 a TSTLF frame. Channel 4 also gets no channel
  // activity.
  const Case cases[] = {
      {4, 1, {"CountEMCFrame 1", "ChannelActivity 1", "AddFullRow 1 100", "SuperviseFrame"}},
      {5, 0, {"CountTSTLFFrame 0", "ChannelActivity 0", "AddFullRow 0 100", "SuperviseFrame"}},
      {4, 4, {"AddFullRow 4 100", "SuperviseFrame"}},  // event rows are not counted
  };
  // Supervision is on, so even a rejected row is supervised.
  host_.supervising = true;
  rows_.AwaitedId = "X";
  for (const Case& c : cases) {
    host_.log.clear();
    rows_.RunMode = c.runMode;
    Write("Error=\"(No corresponding description)\" ", "X", c.channel, false);
    EXPECT_EQ(host_.log, c.log) << c.runMode << " " << c.channel;
  }
  // A rejected row goes no further: no ID entry, no ID file, and the awaited flag stays clear even
  // though its ID is the awaited one.
  EXPECT_EQ(rows_.IdCount, 0);
  EXPECT_FALSE(rows_.AwaitedIdSeen);
  EXPECT_EQ(Files(), std::set<std::string>{"20131002_225158_Bench_Full#000001.xml"});
  // All three rejected rows are still in the Full file.
  EXPECT_EQ(rows_.FullRowCount, 3);

  host_.log.clear();
  Write("A ", "X", 1, true);  // an accepted row does count, and sets the awaited flag
  EXPECT_EQ(host_.log.front(), "CountEMCFrame 1");
  EXPECT_TRUE(rows_.AwaitedIdSeen);
}

// A row that no description made goes where the same texts in a description's record go.
TEST_F(ResultRowsTest, AnEventRowIsWrittenAsTheSameTextsOfARecord) {
  // Four events: two LSE rows of one ID, a plug-in row, and a row with no ID.
  const EventRow events[] = {
      {4, "LSE", "Channel=\"LSE\" RotSpeed=\"12.5\" ", "RotSpeed=\"12.5rpm\"", {}},
      {4, "Druck", "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"1.5\" ", "Pressure=\"1.5\"", {}},
      {4, "LSE", "Channel=\"LSE\" RotSpeed=\"13.0\" ", "RotSpeed=\"13.0rpm\"", {}},
      {4, "", "ID=\"AB\" Desc=\"No frame received\" ", "", {}},
  };
  // A second writer in a folder of its own, so the same base gives the same file names there.
  const fs::path other = dir_ / "other";
  fs::create_directory(other);
  FakeHost eventHost;
  ResultRows eventRows(eventHost);
  eventRows.SetView(&eventHost);
  eventRows.ResultsBase = (other / "20131002_225158_Bench").string();
  eventRows.MaxLines = [this] { return max_; };
  eventRows.StartRun();
  // Both hosts supervise and select entry 0, so both writers take the same branches.
  host_.supervising = eventHost.supervising = true;
  host_.selected = eventHost.selected = 0;
  for (const EventRow& e : events) {
    TRXREC rec = Rec(e.RowText, e.IdText, e.DisplayText);
    // Each event goes as a record to the fixture's writer and as an event row to the other writer.
    const RowFiles a = rows_.WriteResultRow(e.Channel, rec, true);
    const RowFiles b = eventRows.WriteEventRow(e);
    EXPECT_EQ(a.Full.State, b.Full.State) << e.RowText;
    EXPECT_EQ(a.Id.State, b.Id.State) << e.RowText;
  }
  // The two hosts must have seen the same calls in the same order.
  EXPECT_EQ(eventHost.log, host_.log);
  EXPECT_EQ(eventRows.IdCount, rows_.IdCount);
  for (int j = 0; j < rows_.IdCount; ++j) {
    EXPECT_EQ(eventRows.IdTexts[j], rows_.IdTexts[j]);
    EXPECT_EQ(eventRows.IdDisplay[j], rows_.IdDisplay[j]);
    EXPECT_EQ(eventRows.IdLists[j].size(), rows_.IdLists[j].size());
  }
  ASSERT_EQ(eventHost.gauges.size(), host_.gauges.size());
  for (std::size_t g = 0; g < host_.gauges.size(); ++g)
    EXPECT_EQ(eventHost.gauges[g].Values, host_.gauges[g].Values);
  // The files in the two folders must match byte for byte.
  for (const char* name : {"_Full#000001.xml", "_LSE#000001.xml", "_Druck#000001.xml"})
    EXPECT_EQ(ReadAll(other / (std::string("20131002_225158_Bench") + name)), ReadAll(File(name)))
        << name;
}

// ---- Files every XML reader opens ----

// Each row kind built by its own builder, with values that XML gives a meaning, a cp1252 byte
// above 0x7F and control bytes: every file parses and gives the values back as typed.
TEST_F(ResultRowsTest, HostileValuesOfEveryRowKindReadBackAsTyped) {
  // Characters with a meaning in XML: '<', '&' and '"'.
  const std::string hostile = "k<P&a\"";
  // Split into two literals so that 'C' is not read as part of the hex escape. 0xB0 is the degree
  // sign in cp1252.
  const std::string degree =
      "\xB0"
      "C";
  rows_.DateTimeText = [] { return std::string("CLOCK"); };
  // A fixed prefix shared by every row, so the expected attributes can state it.
  const std::string prefix = rows_.TimePrefix(5, nullptr);

  // A decoded frame: the receiver's name, the description's name, a unit and a table text.
  TABLE_FIELD tables;
  // In table 0, entry 1 is a text holding XML's characters and a tab.
  tables.Lists[0] = {"a>b", "R&D \"1\"\t<x>"};
  tables.Count = 1;
  Variables variables;
  FrameDecoder dec(tables, variables);
  dec.TimePrefix = [&](const TRXREC*) { return prefix; };
  // Receiver 1's name, which becomes the Channel attribute of a channel-1 frame.
  dec.Settings.ReceiverNames = {"", "RF <433> & \"868\"", "", ""};
  TRXREC rec;
  rec.DescriptionName = "Tpms\xE9<1>";
  rec.ProcessingLetters = "egi";
  rec.FieldCount = 3;
  const std::string names[3] = {"ID", "Press", "State"};
  const std::string units[3] = {"", hostile, degree};
  for (std::size_t i = 0; i < 3; ++i) {
    rec.FieldName[i] = names[i];
    rec.FieldSize[i] = 4;
    rec.FieldResolution[i] = 1;
    rec.FieldUnit[i] = units[i];
    rec.FieldDisplay[i] = 'N';
    // Only the State field uses table 0; -1 means no table.
    rec.FieldTable[i] = i == 2 ? 0 : -1;
  }
  rec.ExpectedBits = 12;
  // Each bit becomes two symbols, "10" for 1 and "01" for 0, giving 24 symbols for the 12 expected
  // bits.
  for (char b : std::string("101000110001")) rec.Symbols += b == '1' ? "10" : "01";
  // The bits 1010 0011 0001 give ID A, Press 3 and State 1, which picks table entry 1. The frame's
  // hex is A31.
  dec.DecodeSymbols(rec);
  ASSERT_TRUE(dec.DecodeFrame(rec, 1));
  dec.CommitRow(rec);
  // The record's built row goes through the same writer as any frame.
  rows_.WriteResultRow(1, rec, true);

  // Event rows: a plug-in's reply, a supervised ID, a text with controls.
  EventRow druck{4, "Druck", prefix, "", "Pressure"};
  AppendAttribute(druck.RowText, "Channel", "Plugin");
  AppendAttribute(druck.RowText, "Desc", "Druck");
  AppendAttribute(druck.RowText, "Pressure", "DRUCK : \"<1.5>\" & more");
  AppendAttribute(druck.RowText, "PressureU", degree + hostile);
  rows_.WriteEventRow(druck);
  // The supervision timeout text for an ID made of XML's characters.
  EventRow timeout{4, "A<&\"", SupTimeoutRowText(prefix, "A<&\""), "", {}};
  rows_.WriteEventRow(timeout);
  EventRow lines{4, "", prefix, "", {}};
  AppendAttribute(lines.RowText, "Infos", std::string("one\r\ntwo\tthree\x01\x1F!"));
  rows_.WriteEventRow(lines);

  using Attributes = XmlAttributes;
  // The time attributes that every row starts with.
  const Attributes t = {{"_RTime", "0.050"}, {"_ATime", "CLOCK"}, {"_PTime", "0.050"}};
  auto with = [&](Attributes a, const Attributes& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  // What a reader must give back, row by row: the frame, the plug-in reply, the timeout and the
  // text with controls.
  const std::vector<Attributes> expected = {
      with(t, {{"Channel", "1-RF <433> & \"868\""},
               {"Desc", "Tpms\xE9<1>"},
               {"Hex", "A31"},
               {"ID", "A"},
               {"Press", "3.00000"},
               {"PressU", hostile},
               {"State", "R&D \"1\"\t<x>"},
               {"StateU", degree}}),
      with(t, {{"Channel", "Plugin"},
               {"Desc", "Druck"},
               {"Pressure", "DRUCK : \"<1.5>\" & more"},
               {"PressureU", degree + hostile}}),
      with(t, {{"Channel", "Supervising"}, {"Desc", "Timeout"}, {"ID", "A<&\""}}),
      with(t, {{"Infos", "one\r\ntwo\tthree!"}}),  // XML cannot hold the other controls
  };
  // ReadXmlRows parses the file; an empty error means it parsed.
  const XmlRows full = ReadXmlRows(File("_Full#000001.xml").string());
  ASSERT_EQ(full.error, "");
  EXPECT_EQ(full.rows, expected);
  // The per-ID files, the ID in their name made safe.
  for (const auto& [name, row] :
       {std::pair{"_A#000001.xml", 0}, {"_Druck#000001.xml", 1}, {"_A<&\"#000001.xml", 2}}) {
    // The row with no ID has no file of its own. The other three each have one file holding their
    // single row.
    const XmlRows id = ReadXmlRows(File(name).string());
    EXPECT_EQ(id.error, "") << name;
    EXPECT_EQ(id.rows, std::vector<Attributes>{expected[static_cast<std::size_t>(row)]}) << name;
  }
  // The file is UTF-8.
  EXPECT_NE(ReadAll(File("_Full#000001.xml")).find("Desc=\"Tpms\xC3\xA9&lt;1>\""),
            std::string::npos);

  // What FREAD reads is the file's line: the same escaped text, in the program's cp1252.
  rows_.IpcMode = true;
  rows_.WriteEventRow(druck);
  ASSERT_FALSE(rows_.ReadList1.empty());
  // The read list holds the row text as built: escaped, and in cp1252.
  EXPECT_EQ(rows_.ReadList1.back(), druck.RowText);
  const std::string bytes = ReadAll(File("_Full#000001.xml"));
  const QStringList fileLines =
      QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
          .split(QStringLiteral("\r\n"));
  ASSERT_GT(fileLines.size(), 6);
  // XmlCp1252 turns the file's UTF-8 line back into cp1252. The result must be the read list's
  // text inside the ROW tag.
  EXPECT_EQ(XmlCp1252(fileLines[6]), "<ROW  " + rows_.ReadList1.back() + " />");
}

// ---- Gauge values ----

TEST_F(ResultRowsTest, PluginAndLseRowsDriveTheirGaugeFromThemselves) {
  struct Case {
    const char* name;
    std::string row;
    std::string id;
    std::optional<std::string> attribute;     // the row's measurement, as its writer names it
    std::string plot, gaugeName, gaugeValue;  // gaugeName empty: nothing shown
  };
  const std::string t = "_RTime=\"1.000\" _ATime=\"x\" _PTime=\"1.000\" ";
  // In the Port case the second Port attribute is the one read. For the rotation sensor no
  // attribute is named, and both the plot text and the value come from LseSpeedText, 1500.0, not
  // from the row's 1499.9.
  const Case cases[] = {
      {"pressure",
       t + "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"0.9876\" PressureU=\"mbar_g\" ", "Druck",
       "Pressure", "0.9876", "Pressure", "0.9876mbar_g"},
      {"failed measure",
       t + "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"DRUCK : Unable to clear device, error 4\" "
           "PressureU=\"3\" ",
       "Druck", "Pressure", "", "Pressure", "DRUCK : Unable to clear device, error 43"},
      {"logger reading",
       t + "Channel=\"Plugin\" Desc=\"DtlgTemp\" _DTime=\"000017\" Port=\"104\" Temp=\"52.39\" "
           "TempU=\"DegC\" ",
       "DtlgTemp", "Temp", "52.39", "Temp", "52.39DegC"},
      {"reading named like an attribute before it",
       t + "Channel=\"Plugin\" Desc=\"DtlgPort\" _DTime=\"1\" Port=\"104\" Port=\"7.5\" "
           "PortU=\"V\" ",
       "DtlgPort", "Port", "7.5", "Port", "7.5V"},
      {"reply with escaped characters",
       t + "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"&lt;1&amp;2&gt;\" PressureU=\"&quot;\" ",
       "Druck", "Pressure", "", "Pressure", "<1&2>\""},
      {"calculator error",
       t + "Channel=\"Plugin\" Desc=\"DtlgT\" _DTime=\"1\" Port=\"1\" T=\"ER Syntax\" TU=\"V\" ",
       "DtlgT", "T", "", "T", "ER SyntaxV"},
      {"reading of no channel",
       t + "Channel=\"Plugin\" Desc=\"Dtlg-\" Port=\"-_Undefined\" Buffer=\"1,2\" ", "Dtlg-", "",
       "", "", ""},
      {"rotation sensor",
       t + "Channel=\"LSE\" Desc=\"Optical\" RotSpeed=\"1499.9\" RotSpeedU=\"rpm\"", "LSE",
       std::nullopt, "1500.0", "RotSpeed", "1500.0"},
  };
  rows_.NoFiles = true;
  for (const Case& c : cases) {
    host_.gauges.clear();
    host_.log.clear();
    // Every case is an event row on channel 4.
    rows_.WriteEventRow(EventRow{4, c.id, c.row, "", c.attribute});
    ASSERT_EQ(host_.gauges.size(), 1u) << c.name;
    const GaugeValues& g = host_.gauges[0];
    // The plot text is the value only where the value is a number. A failed measure, an escaped
    // reply or a calculator error gives an empty plot text.
    EXPECT_EQ(g.PlotText, c.plot) << c.name;
    EXPECT_EQ(g.Shown[0], !c.gaugeName.empty()) << c.name;
    EXPECT_EQ(g.Names[0], c.gaugeName) << c.name;
    // The value is the unescaped text with the unit joined right after it, so "error 4" with unit
    // "3" gives "error 43".
    EXPECT_EQ(g.Values[0], c.gaugeValue) << c.name;
    // Only the first of the four gauge slots is used.
    EXPECT_FALSE(g.Shown[1] || g.Shown[2] || g.Shown[3]) << c.name;
    // These rows fill the gauge from themselves, never from a candidate.
    EXPECT_TRUE(std::none_of(host_.log.begin(), host_.log.end(), [](const std::string& s) {
      return s.rfind("UpdateGaugeFromCandidate", 0) == 0;
    })) << c.name;
  }
}

TEST_F(ResultRowsTest, PluginRowsStayOutOfTheViewsUnlessChosen) {
  // With plug-in rows not chosen as graphical, channel-4 rows reach only the Full list and the
  // Full file.
  host_.pluginRowsGraphical = false;
  rows_.AwaitedId = "Druck";
  Write("Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"1\" ", "Druck", 4);
  Write("Channel=\"Plugin\" Desc=\"DtlgT\" T=\"1\" ", "DtlgT", 4);
  EXPECT_EQ(rows_.IdCount, 0);
  EXPECT_FALSE(rows_.AwaitedIdSeen);
  EXPECT_EQ(host_.log, (std::vector<std::string>{"AddFullRow 4 100", "AddFullRow 4 100"}));
  EXPECT_EQ(Files(), std::set<std::string>{"20131002_225158_Bench_Full#000001.xml"});

  // Only channel 4 rows are plug-in rows; a telegram may carry such a text.
  Write("Desc=\"Druck\" ", "T", 1);
  // The channel-1 row enters the table under ID T.
  EXPECT_EQ(rows_.IdCount, 1);
  // The writer asked only about the two channel-4 rows.
  ASSERT_EQ(host_.askedPluginRows.size(), 2u);
  EXPECT_NE(host_.askedPluginRows[1].find("Desc=\"DtlgT\" T=\"1\" "), std::string::npos);
  host_.pluginRowsGraphical = true;
  Write("Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"1\" ", "Druck", 4);
  // Once chosen, the plug-in row enters the table and counts for the awaited ID.
  EXPECT_EQ(rows_.IdCount, 2);
  EXPECT_TRUE(rows_.AwaitedIdSeen);
}

// ---- Raw acquisition file ----

TEST_F(ResultRowsTest, AcquisitionRoundTrip) {
  const std::uint8_t bytes[10] = {0x00, 0x21, 0xF0, 0x0F, 0xA5, 0x5A, 0xFF, 0x12, 0x34, 0x80};
  const std::string path = (dir_ / "last.bin").string();
  // The ten bytes are read by index through the callback; a return of 1 means the save succeeded.
  ASSERT_EQ(SaveLastAcquisitions(path, 10, [&](std::uint32_t i) { return bytes[i]; }), 1);
  const std::string file = ReadAll(path);
  // Each byte gives two samples and each sample takes two bytes: 10 × 2 × 2 = 40.
  ASSERT_EQ(file.size(), 40u);
  // Byte 0x00 gives samples 0 and 0, and byte 0x21 gives 1 then 2. Each sample is written as a
  // pair of equal bytes.
  EXPECT_EQ(file.substr(0, 8), std::string("\x00\x00\x00\x00\x01\x01\x02\x02", 8));
  // A sample is a nibble, so no byte of the file goes above 15.
  for (std::size_t i = 0; i < 40; ++i) EXPECT_LE(static_cast<unsigned char>(file[i]), 15u);

  const auto samples = ReadAcquisitionSamples(path);
  ASSERT_TRUE(samples);
  ASSERT_EQ(samples->size(), 20u);
  for (std::size_t i = 0; i < 10; ++i) {
    EXPECT_EQ((*samples)[2 * i], bytes[i] & 0x0F) << i;  // low nibble first
    EXPECT_EQ((*samples)[2 * i + 1], bytes[i] >> 4) << i;
  }
  EXPECT_EQ(Files(), std::set<std::string>{"last.bin"});  // no temporary left

  // A pair gives its sample from its second byte, so (0x00, 0x05) reads as 5.
  WriteAll(path, std::string("\x00\x05\x00", 3));  // an odd last byte is not used
  EXPECT_EQ(ReadAcquisitionSamples(path), std::vector<std::uint8_t>{5});
  // A missing file gives no value at all, rather than an empty list.
  EXPECT_FALSE(ReadAcquisitionSamples((dir_ / "none.bin").string()));
}

// Counts that wrapped past 2^32, as the reception ring's do on a long run.
struct SmallRing {
  std::uint8_t buffer[8];
  std::uint32_t write;
  std::uint32_t received;
  std::uint32_t WriteCount() const { return write; }
  std::uint32_t ReceivedCount() const { return received; }
  // Eight slots, so masking with 7 takes a position modulo 8.
  std::uint8_t At(std::uint32_t position) const { return buffer[position & 7]; }
};

TEST_F(ResultRowsTest, RingIsSavedOldestFirst) {
  // Positions 0xFFFFFFFE, 0xFFFFFFFF, 0, 1, 2 hold 1, 2, 3, 4, 5.
  SmallRing ring{{3, 4, 5, 0, 0, 0, 1, 2}, 3, 5};
  const std::string path = (dir_ / "ring.bin").string();
  // The ring version of the save writes the received bytes oldest first.
  ASSERT_EQ(SaveLastAcquisitions(path, ring), 1);
  const auto samples = ReadAcquisitionSamples(path);
  // Each byte gives two samples, low nibble then high. The values are all under 16, so every
  // second sample is 0.
  EXPECT_EQ(samples, (std::vector<std::uint8_t>{1, 0, 2, 0, 3, 0, 4, 0, 5, 0}));
}

TEST_F(ResultRowsTest, FailedSaveIsReportedAndLeavesNoPartialFile) {
  // The byte at each index is the index itself, cut to eight bits.
  const auto byteAt = [](std::uint32_t i) { return static_cast<std::uint8_t>(i); };
  // A folder that does not exist, so the save reports 0.
  EXPECT_EQ(SaveLastAcquisitions((dir_ / "no" / "such.bin").string(), 10, byteAt), 0);

  const fs::path path = dir_ / "last.bin";
  WriteAll(path, "old");
  {
    // A thousand bytes make a 4000-byte file, far past the 100-byte limit.
    FileSizeLimit limit(100);
    EXPECT_EQ(SaveLastAcquisitions(path.string(), 1000, byteAt), 0);
  }
  EXPECT_EQ(ReadAll(path), "old");  // the earlier save is kept
  // Nothing else is left in the folder either.
  EXPECT_EQ(Files(), std::set<std::string>{"last.bin"});
}

}  // namespace
