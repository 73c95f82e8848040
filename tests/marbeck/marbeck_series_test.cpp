// Writing a series: line ends, rollover by lines and by counted size, the last number, protection.
#include <cstring>
#include <fstream>

#include "common/fifo_rescue.h"
#include "common/file_size_limit.h"
#include "marbeck_fixture.h"

namespace marbeck_test {
namespace {

using MarbeckSeries = MarbeckFixture;
using MarbeckProtection = MarbeckFixture;

struct RolloverCase {
  const char* name;
  unsigned lineMax;
  unsigned sizeMax;
  bool closeEachLine;
  std::vector<std::string> lines;
  std::vector<std::string>
      files;  // expected bytes of 000, 001, ...; the next number must not exist
};

void PrintTo(const RolloverCase& c, std::ostream* os) {
  *os << c.name;
}

class MarbeckRollover : public MarbeckFixture,
                        public ::testing::WithParamInterface<RolloverCase> {};

TEST_P(MarbeckRollover, WritesTheExpectedFiles) {
  const RolloverCase& c = GetParam();
  const int index = Create(c.lineMax, c.sizeMax);
  for (const std::string& line : c.lines) ASSERT_EQ(Add(index, line, c.closeEachLine), 0) << line;
  ASSERT_EQ(Close(index), c.closeEachLine ? -12 : 0);
  for (std::size_t n = 0; n < c.files.size(); ++n) {
    EXPECT_EQ(ReadBytes(FileName(static_cast<int>(n))), c.files[n]) << "file " << n;
  }
  EXPECT_FALSE(Exists(FileName(static_cast<int>(c.files.size()))));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarbeckRollover,
    ::testing::Values(
        RolloverCase{"LineLimit3",
                     3,
                     UINT_MAX,
                     false,
                     {"H", "A", "B", "C"},
                     {"H\r\nA\r\nB\r\n", "H\r\nC\r\n"}},
        RolloverCase{"LineLimit3Closing",
                     3,
                     UINT_MAX,
                     true,
                     {"H", "A", "B", "C"},
                     {"H\r\nA\r\nB\r\n", "H\r\nC\r\n"}},
        RolloverCase{"LineLimit1",
                     1,
                     UINT_MAX,
                     false,
                     {"H", "A", "B"},
                     {"H\r\n", "H\r\nA\r\n", "H\r\nB\r\n"}},
        // Counted size runs one byte per line ahead of the disk until a close resynchronises it:
        // 9, 18, then 26 > 25 rolls at the third line; closing each time gives 8, 16, 24, 32.
        RolloverCase{"SizeCountedAheadWhileOpen",
                     100,
                     25,
                     false,
                     {"line-1", "line-2", "line-3", "line-4"},
                     {"line-1\r\nline-2\r\n", "line-1\r\nline-3\r\n", "line-1\r\nline-4\r\n"}},
        RolloverCase{"SizeResyncedAtEachClose",
                     100,
                     25,
                     true,
                     {"line-1", "line-2", "line-3", "line-4"},
                     {"line-1\r\nline-2\r\nline-3\r\n", "line-1\r\nline-4\r\n"}},
        // The first line stays in file 000 and is the header even when it alone passes the limit.
        RolloverCase{"SizeLimitBelowOneLine",
                     100,
                     5,
                     false,
                     {"Header line", "x", "y"},
                     {"Header line\r\n", "Header line\r\nx\r\n", "Header line\r\ny\r\n"}},
        RolloverCase{"SizeLimitZero",
                     100,
                     0,
                     true,
                     {"Header line", "x"},
                     {"Header line\r\n", "Header line\r\nx\r\n"}},
        RolloverCase{"LineFeedInsideALine",
                     2,
                     UINT_MAX,
                     false,
                     {"a\nb", "c", "d"},
                     {"a\r\nb\r\nc\r\n", "a\r\nb\r\nd\r\n"}},
        RolloverCase{"EmptyLines", 2, UINT_MAX, false, {"", "", ""}, {"\r\n\r\n", "\r\n\r\n"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarbeckSeries, CountedSizeFollowsTheDiskAtOpenAndClose) {
  const int index = Create(100);
  const TabFileEntry& slot = table_[index];
  ASSERT_EQ(Add(index, "line-1"), 0);
  ASSERT_EQ(Add(index, "line-2"), 0);
  EXPECT_EQ(slot.uiCptSizeFile, 18u);
  ASSERT_EQ(Close(index), 0);
  EXPECT_EQ(slot.uiCptSizeFile, 16u);

  // Another writer appended while the slot was closed: reopening counts from the disk.
  WriteBytes(FileName(0), ReadBytes(FileName(0)) + "extra\r\n");
  ASSERT_EQ(Open(index), 0);
  EXPECT_EQ(slot.uiCptSizeFile, 23u);
  EXPECT_EQ(slot.iCptNbLineFile, 2);
}

// A full disk: the file may grow by a few bytes only, so a line is cut short on the disk.
TEST_F(MarbeckSeries, AFailedWriteLeavesOnlyWholeLinesAndTheNextLineStandsAlone) {
  // Shorter and longer than the stream's buffer.
  for (const std::size_t length : {100, 10000}) {
    SCOPED_TRACE(length);
    const int index = Create(100);
    ASSERT_EQ(Add(index, "H"), 0);
    ASSERT_EQ(Add(index, "A"), 0);
    const unsigned counted = table_[index].uiCptSizeFile;
    {
      FileSizeLimit full(ReadBytes(FileName(0)).size() + 10);
      EXPECT_EQ(Add(index, std::string(length, 'x')), -9);
      EXPECT_EQ(ReadBytes(FileName(0)), "H\r\nA\r\n");
    }
    EXPECT_EQ(table_[index].uiCptSizeFile, counted);
    EXPECT_EQ(table_[index].iCptNbLineFile, 2);
    ASSERT_EQ(Add(index, "B"), 0);
    ASSERT_EQ(Close(index), 0);
    EXPECT_EQ(ReadBytes(FileName(0)), "H\r\nA\r\nB\r\n");
    int error = 1;
    MarbeckResetFile(table_.data(), kSlots, index, &error);
  }
}

// The write calls the process has made so far, as the system counts them; -1 where it does not.
long long WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value) {
    if (name == "syscw:") return value;
  }
  return -1;
}

// A line reaches the file in one write, so that a writer killed meanwhile leaves it whole or
// not at all; a new file takes its header in one more.
TEST_F(MarbeckSeries, EachLineGoesToTheFileInOneWrite) {
  if (WriteCalls() < 0) GTEST_SKIP() << "the system does not count write calls";
  const int index = Create(2);
  // A line feed inside a line becomes CR LF within the same write.
  const auto line = [](std::size_t length) {
    std::string text(length, 'x');
    text[length / 2] = '\n';
    return text;
  };
  const auto onDisk = [](std::string text) {
    text.replace(text.find('\n'), 1, "\r\n");
    return text + "\r\n";
  };
  struct Step {
    std::size_t length;
    int writes;
  };
  // The third line starts file 001, which takes the header first.
  for (const Step step : {Step{1000, 1}, Step{90000, 1}, Step{500, 2}}) {
    SCOPED_TRACE(step.length);
    const long long before = WriteCalls();
    ASSERT_EQ(Add(index, line(step.length)), 0);
    EXPECT_EQ(WriteCalls() - before, step.writes);
  }
  ASSERT_EQ(Close(index), 0);
  EXPECT_EQ(ReadBytes(FileName(0)), onDisk(line(1000)) + onDisk(line(90000)));
  EXPECT_EQ(ReadBytes(FileName(1)), onDisk(line(1000)) + onDisk(line(500)));
}

TEST_F(MarbeckSeries, AHeaderCutShortByAFullDiskIsWrittenWithTheNextLine) {
  const int index = Create(2);
  ASSERT_EQ(Add(index, "Header"), 0);
  ASSERT_EQ(Add(index, "A"), 0);
  {
    FileSizeLimit full(3);  // the next file takes 3 bytes of the header
    EXPECT_EQ(Add(index, "B"), -9);
  }
  EXPECT_EQ(ReadBytes(FileName(1)), "");
  ASSERT_EQ(Add(index, "C"), 0);
  ASSERT_EQ(Close(index), 0);
  EXPECT_EQ(ReadBytes(FileName(0)), "Header\r\nA\r\n");
  EXPECT_EQ(ReadBytes(FileName(1)), "Header\r\nC\r\n");
  EXPECT_FALSE(Exists(FileName(2)));
}

TEST_F(MarbeckSeries, StopsAfterFile999WithoutWriting) {
  const int index = Create(1);
  ASSERT_EQ(Add(index, "H"), 0);
  for (int n = 1; n <= 999; ++n) ASSERT_EQ(Add(index, "line " + std::to_string(n)), 0) << n;
  const std::string last = FileName(999);
  ASSERT_EQ(ReadBytes(last), "H\r\nline 999\r\n");

  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_EQ(Add(index, "one too many"), -16);
    EXPECT_EQ(ReadBytes(last), "H\r\nline 999\r\n");
    const TabFileEntry& slot = table_[index];
    EXPECT_EQ(slot.bFileOpen, 0);
    EXPECT_EQ(slot.ptSystemFileHandle, nullptr);
    EXPECT_EQ(slot.iFileNameIndex, 999);
    EXPECT_EQ(std::string(slot.sFullPathName), last);
  }
  EXPECT_FALSE(Exists(Base() + "1000.txt"));
}

// Something in the way of the next file: the rollover fails, the slot stays on its current file
// and the next line tries again once the way is clear.
struct Obstacle {
  const char* name;
  void (*place)(const std::string& path);
};

void PrintTo(const Obstacle& c, std::ostream* os) {
  *os << c.name;
}

class MarbeckFailedRollover : public MarbeckFixture,
                              public ::testing::WithParamInterface<Obstacle> {};

TEST_P(MarbeckFailedRollover, KeepsTheCurrentFileAndRetries) {
  const int index = Create(2);
  ASSERT_EQ(Add(index, "H"), 0);
  ASSERT_EQ(Add(index, "A"), 0);
  const std::string next = FileName(1);
  GetParam().place(next);
  FifoRescue rescue(next);
  const std::string before = ReadBytes(next);
  const mode_t modeBefore = Mode(next);

  EXPECT_EQ(Add(index, "B"), -6);
  const TabFileEntry& slot = table_[index];
  EXPECT_EQ(slot.iFileNameIndex, 0);
  EXPECT_EQ(std::string(slot.sFullPathName), FileName(0));
  EXPECT_EQ(slot.bFileOpen, 0);
  EXPECT_EQ(ReadBytes(next), before);
  EXPECT_EQ(Mode(next), modeBefore);
  EXPECT_FALSE(rescue.Rescued());

  std::filesystem::remove_all(next);
  ASSERT_EQ(Add(index, "B"), 0);
  ASSERT_EQ(Close(index), 0);
  EXPECT_EQ(ReadBytes(FileName(0)), "H\r\nA\r\n");
  EXPECT_EQ(ReadBytes(next), "H\r\nB\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, MarbeckFailedRollover,
    ::testing::Values(Obstacle{"Directory",
                               [](const std::string& path) {
                                 ASSERT_TRUE(std::filesystem::create_directory(path));
                               }},
                      // Left read-only by an earlier run: never overwritten, not even by root.
                      Obstacle{"ReadOnlyFile",
                               [](const std::string& path) {
                                 WriteBytes(path, "kept\r\n");
                                 ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
                               }},
                      // The lines would vanish into it while every add said they were written.
                      Obstacle{"Fifo",
                               [](const std::string& path) {
                                 ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MarbeckProtection, ClosedFilesAreReadOnlyAndReopeningGivesOwnerWrite) {
  const int index = Create(2, UINT_MAX, 1);
  const std::string first = FileName(0);
  ASSERT_EQ(Add(index, "H", true), 0);
  EXPECT_EQ(Mode(first) & kWriteBits, 0u);

  ASSERT_EQ(Add(index, "A"), 0);
  EXPECT_NE(Mode(first) & S_IWUSR, 0u);

  // The rollover closes 000, which becomes read-only again; 001 is open and writable.
  ASSERT_EQ(Add(index, "B"), 0);
  EXPECT_EQ(Mode(first) & kWriteBits, 0u);
  const std::string second = FileName(1);
  EXPECT_NE(Mode(second) & S_IWUSR, 0u);

  ASSERT_EQ(Close(index), 0);
  EXPECT_EQ(Mode(second) & kWriteBits, 0u);
  // Reopening gives write back to the owner only.
  ASSERT_EQ(Open(index), 0);
  EXPECT_EQ(Mode(second) & kWriteBits, static_cast<mode_t>(S_IWUSR));
  ASSERT_EQ(Close(index), 0);

  EXPECT_EQ(ReadBytes(first), "H\r\nA\r\n");
  EXPECT_EQ(ReadBytes(second), "H\r\nB\r\n");
}

// Without protection a file made read-only from outside is not written to.
TEST_F(MarbeckProtection, UnprotectedReadOnlyFileIsNotReopened) {
  const int index = Create(10);
  ASSERT_EQ(Add(index, "H", true), 0);
  ASSERT_EQ(::chmod(FileName(0).c_str(), 0444), 0);

  EXPECT_EQ(Open(index), -6);
  EXPECT_EQ(Add(index, "A"), -14);
  EXPECT_EQ(table_[index].bFileOpen, 0);
  EXPECT_EQ(ReadBytes(FileName(0)), "H\r\n");
  EXPECT_EQ(Mode(FileName(0)), 0444u);
}

TEST_F(MarbeckSeries, SeriesInSeveralSlotsAreIndependent) {
  const int a = Create(2, UINT_MAX, 0, "a");
  const int b = Create(3, UINT_MAX, 0, "b");
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  for (const char* line : {"1", "2", "3"}) {
    ASSERT_EQ(Add(a, std::string("a") + line), 0);
    ASSERT_EQ(Add(b, std::string("b") + line), 0);
  }
  ASSERT_EQ(Close(a), 0);
  ASSERT_EQ(Close(b), 0);
  EXPECT_EQ(ReadBytes(FileName(0, "a")), "a1\r\na2\r\n");
  EXPECT_EQ(ReadBytes(FileName(1, "a")), "a1\r\na3\r\n");
  EXPECT_EQ(ReadBytes(FileName(0, "b")), "b1\r\nb2\r\nb3\r\n");
  EXPECT_FALSE(Exists(FileName(1, "b")));
}

}  // namespace
}  // namespace marbeck_test
