// Refused calls: their codes, the order of the checks, and that nothing is left half done.
#include <cstring>

#include "common/fifo_rescue.h"
#include "marbeck_fixture.h"

namespace marbeck_test {
namespace {

bool IsClear(const TabFileEntry& slot) {
  static const TabFileEntry kClear{};
  return std::memcmp(&slot, &kClear, sizeof slot) == 0;
}

// Counts every entry directly in `dir`, whether file, folder or FIFO; comparing the count before
// and after a refused create shows that no file was made.
std::size_t FilesIn(const std::string& dir) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

// Chooses how the case builds the base name passed to MarbeckCreate, or what it places at the
// series' first file name beforehand.
enum class BaseKind {
  kGood,
  kEmpty,
  kNull,
  kTooLong,
  kNoFolder,
  kReadOnlyFileInTheWay,
  kFifoInTheWay
};

// One refused create: `tableFull` takes all kSlots slots first, and `code` is the error the call
// must report.
struct CreateCase {
  const char* name;
  unsigned lineMax;
  const char* extension;
  bool tableFull;
  BaseKind base;
  int code;
};

// Lets gtest print a case by its name alone in failure messages.
void PrintTo(const CreateCase& c, std::ostream* os) {
  *os << c.name;
}

class MarbeckCreateErrors : public MarbeckFixture,
                            public ::testing::WithParamInterface<CreateCase> {};

// Every case snapshots the table and the folder first, then requires the call to leave both
// unchanged, leave `index` at its sentinel and report only the expected code.
TEST_P(MarbeckCreateErrors, RefusesInOrderAndTakesNoSlot) {
  const CreateCase& c = GetParam();
  if (c.tableFull) {
    // Distinct names keep the kSlots series from sharing files, so only the missing free slot can
    // make later creates fail.
    for (unsigned i = 0; i < kSlots; ++i) Create(1, UINT_MAX, 0, "full" + std::to_string(i));
  }
  std::string base = Base();
  if (c.base == BaseKind::kEmpty) base.clear();
  // Full name of 260 characters: one more than its field holds with the terminator.
  if (c.base == BaseKind::kTooLong) base = dir_ + "/" + std::string(253 - dir_.size() - 1, 'n');
  // The folder "missing" is never made, so the file cannot be created there.
  if (c.base == BaseKind::kNoFolder) base = dir_ + "/missing/res";
  // A writable older file is truncated by a create (see StartsEmptyOverAnOlderWritableFile); a
  // read-only one must be refused and keep its bytes, as checked below.
  if (c.base == BaseKind::kReadOnlyFileInTheWay) {
    WriteBytes(FileName(0), "older results\r\n");
    ASSERT_EQ(::chmod(FileName(0).c_str(), 0444), 0);
  }
  // Lines written to it would go to whoever reads it, or block the caller once its buffer fills.
  if (c.base == BaseKind::kFifoInTheWay) {
    ASSERT_EQ(::mkfifo(FileName(0).c_str(), 0644), 0);
  }
  FifoRescue rescue(FileName(0));
  // A copy, so the table's bytes after the call can be compared with memcmp.
  const std::vector<TabFileEntry> before = table_;
  const std::size_t files = FilesIn(dir_);

  // -7 is never a slot number and 1 is never a code the test expects, so any write to either
  // shows.
  int index = -7;
  int error = 1;
  // kNull passes a null pointer, unlike kEmpty, which passes a pointer to an empty string.
  MarbeckCreate(table_.data(), kSlots, c.base == BaseKind::kNull ? nullptr : base.c_str(),
                c.extension, 0, 1000, c.lineMax, &index, &error);
  EXPECT_EQ(error, c.code);
  EXPECT_EQ(index, -7);
  EXPECT_EQ(std::memcmp(before.data(), table_.data(), sizeof(TabFileEntry) * kSlots), 0);
  EXPECT_EQ(FilesIn(dir_), files);
  if (c.base == BaseKind::kReadOnlyFileInTheWay) {
    EXPECT_EQ(ReadBytes(FileName(0)), "older results\r\n");
  }
  if (c.base == BaseKind::kFifoInTheWay) {
    EXPECT_FALSE(rescue.Rescued());
    struct stat st {};
    EXPECT_TRUE(::lstat(FileName(0).c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
  }
}

// Some cases break several rules at once to fix the order of the checks: with lineMax 0, the
// extension "txt2", a full table and an empty base, the code is still -2. With lineMax 1 and the
// rest unchanged it is -3, then -4 once the extension is "txt". So line limit, extension, free
// slot and base are checked in that order.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarbeckCreateErrors,
    ::testing::Values(CreateCase{"LineMaxBeforeAllElse", 0, "txt2", true, BaseKind::kEmpty, -2},
                      CreateCase{"LineMaxZero", 0, "txt", false, BaseKind::kGood, -2},
                      CreateCase{"ExtensionBeforeFreeSlot", 1, "txt2", true, BaseKind::kEmpty, -3},
                      CreateCase{"ExtensionEmpty", 1, "", false, BaseKind::kGood, -3},
                      CreateCase{"ExtensionNull", 1, nullptr, false, BaseKind::kGood, -3},
                      CreateCase{"FreeSlotBeforeBase", 1, "txt", true, BaseKind::kEmpty, -4},
                      CreateCase{"BaseEmpty", 1, "txt", false, BaseKind::kEmpty, -5},
                      CreateCase{"BaseNull", 1, "txt", false, BaseKind::kNull, -5},
                      CreateCase{"FullNameTooLong", 1, "txt", false, BaseKind::kTooLong, -5},
                      CreateCase{"FolderMissing", 1, "txt", false, BaseKind::kNoFolder, -5},
                      CreateCase{"ReadOnlyFileInTheWay", 1, "txt", false,
                                 BaseKind::kReadOnlyFileInTheWay, -5},
                      CreateCase{"FifoInTheWay", 1, "txt", false, BaseKind::kFifoInTheWay, -5}),
    [](const auto& info) { return std::string(info.param.name); });

using MarbeckCreateSeries = MarbeckFixture;

TEST_F(MarbeckCreateSeries, LongestFullNameThatFitsIsAccepted) {
  // The base is dir_.size() + 1 + (252 - dir_.size() - 1) = 252 characters; adding "000.txt" gives
  // 259, one less than the refused case.
  const std::string base = dir_ + "/" + std::string(252 - dir_.size() - 1, 'n');
  int index = -1;
  int error = 1;
  MarbeckCreate(table_.data(), kSlots, base.c_str(), "txt", 0, 1000, 5, &index, &error);
  ASSERT_EQ(error, 0);
  // Holds the 259 characters and the terminator.
  char name[260];
  MarbeckGetFullPathname(table_.data(), index, kSlots, name, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(name), base + "000.txt");
  EXPECT_EQ(std::strlen(name), 259u);
  EXPECT_TRUE(Exists(name));
}

// The older file is emptied, not appended to, and the slot starts at file number 0 with zero lines
// and zero counted bytes, open.
TEST_F(MarbeckCreateSeries, StartsEmptyOverAnOlderWritableFile) {
  WriteBytes(FileName(0), "older results\r\n");
  const int index = Create(5);
  EXPECT_EQ(ReadBytes(FileName(0)), "");
  const TabFileEntry& slot = table_[index];
  EXPECT_EQ(slot.bFileOpen, 1);
  EXPECT_NE(slot.ptSystemFileHandle, nullptr);
  EXPECT_EQ(slot.iFileNameIndex, 0);
  EXPECT_EQ(slot.iCptNbLineFile, 0);
  EXPECT_EQ(slot.uiCptSizeFile, 0u);
  EXPECT_STREQ(slot.sExtension, "txt");
}

using MarbeckAddErrors = MarbeckFixture;

// Index kSlots is one past the table (-13), slot 1 was never created (-14), and a null text is
// refused with -9. None of these writes a byte or changes a count, and the unused slot stays
// clear.
TEST_F(MarbeckAddErrors, RefusedCallsChangeNothing) {
  const int index = Create(5);
  int error = 1;
  MarbeckAdd(table_.data(), kSlots, kSlots, "x", 0, &error);
  EXPECT_EQ(error, -13);
  EXPECT_EQ(Add(1, "x"), -14);
  EXPECT_TRUE(IsClear(table_[1]));
  MarbeckAdd(table_.data(), kSlots, index, nullptr, 0, &error);
  EXPECT_EQ(error, -9);
  EXPECT_EQ(table_[index].iCptNbLineFile, 0);
  EXPECT_EQ(ReadBytes(FileName(0)), "");
}

// With a line limit of 1, a first line of 99999 characters is refused with -7 and leaves the
// header field empty, while 99998 is accepted. The header alone fills file 000, and the next line
// rolls over to 001, which starts with the repeated header.
TEST_F(MarbeckAddErrors, FirstLineMustFitTheHeaderField) {
  const int index = Create(1);
  const TabFileEntry& slot = table_[index];
  EXPECT_EQ(Add(index, std::string(99999, 'x')), -7);
  EXPECT_EQ(ReadBytes(FileName(0)), "");
  EXPECT_EQ(slot.sFirstLineFile[0], '\0');
  EXPECT_EQ(slot.iCptNbLineFile, 0);

  // The longest header that fits is repeated whole; later lines have no such limit.
  const std::string header(99998, 'h');
  const std::string later(300000, 'z');
  ASSERT_EQ(Add(index, header), 0);
  ASSERT_EQ(Add(index, later), 0);
  ASSERT_EQ(Close(index), 0);
  EXPECT_EQ(ReadBytes(FileName(0)), header + "\r\n");
  EXPECT_EQ(ReadBytes(FileName(1)), header + "\r\n" + later + "\r\n");
}

using MarbeckOpenClose = MarbeckFixture;

// Out-of-range indexes give -13 for both calls. On an unused slot, Open gives -14 but Close gives
// -12, the same code as closing a slot twice.
TEST_F(MarbeckOpenClose, Errors) {
  EXPECT_EQ(Open(kSlots), -13);
  EXPECT_EQ(Close(kSlots), -13);
  EXPECT_EQ(Open(1), -14);
  EXPECT_EQ(Close(1), -12);

  const int index = Create(5);
  // Kept to show that Open on a slot that is already open succeeds without changing its stream.
  std::FILE* handle = table_[index].ptSystemFileHandle;
  EXPECT_EQ(Open(index), 0);
  EXPECT_EQ(table_[index].ptSystemFileHandle, handle);
  ASSERT_EQ(Add(index, "H"), 0);
  EXPECT_EQ(Close(index), 0);
  EXPECT_EQ(Close(index), -12);

  // Once the closed file is gone, Open reports -15 and neither Open nor the following Add brings
  // the file back.
  ASSERT_EQ(std::remove(FileName(0).c_str()), 0);
  EXPECT_EQ(Open(index), -15);
  EXPECT_EQ(Add(index, "A"), -14);
  EXPECT_FALSE(Exists(FileName(0)));
}

// A FIFO put in the place of the closed file: neither opened nor made writable.
TEST_F(MarbeckOpenClose, AFifoInPlaceOfTheFileIsNotOpened) {
  // With protection on, closing leaves the file read-only. The FIFO replacing it is refused with
  // -6, stays unopened, and keeps its 0444 mode, so the write bit protection restores at reopen is
  // not given to it.
  const int index = Create(5, UINT_MAX, /*protect=*/1);
  ASSERT_EQ(Add(index, "H", /*close=*/true), 0);
  ASSERT_EQ(std::remove(FileName(0).c_str()), 0);
  ASSERT_EQ(::mkfifo(FileName(0).c_str(), 0444), 0);
  FifoRescue rescue(FileName(0));
  EXPECT_EQ(Open(index), -6);
  EXPECT_EQ(Add(index, "A"), -14);
  EXPECT_EQ(table_[index].bFileOpen, 0);
  EXPECT_EQ(table_[index].ptSystemFileHandle, nullptr);
  EXPECT_FALSE(rescue.Rescued());
  EXPECT_EQ(Mode(FileName(0)), 0444u);
}

// The close is reported as failed with -15, yet the slot ends closed with no handle, so a later
// Open starts over.
TEST_F(MarbeckOpenClose, CloseOfAVanishedFileLeavesTheSlotClosed) {
  const int index = Create(5);
  ASSERT_EQ(Add(index, "H"), 0);
  ASSERT_EQ(std::remove(FileName(0).c_str()), 0);
  EXPECT_EQ(Close(index), -15);
  EXPECT_EQ(table_[index].bFileOpen, 0);
  EXPECT_EQ(table_[index].ptSystemFileHandle, nullptr);
}

using MarbeckReset = MarbeckFixture;

// A successful reset closes the file first, so its line is on disk, and then clears every byte of
// the slot.
TEST_F(MarbeckReset, ResetFileClosesAndClearsTheSlot) {
  int error = 1;
  MarbeckResetFile(table_.data(), kSlots, kSlots, &error);
  EXPECT_EQ(error, -13);

  const int index = Create(5);
  ASSERT_EQ(Add(index, "H"), 0);
  MarbeckResetFile(table_.data(), kSlots, index, &error);
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(IsClear(table_[index]));
  EXPECT_EQ(ReadBytes(FileName(0)), "H\r\n");

  // A close that fails stops the reset: the slot stays in use, closed.
  const int again = Create(5);
  ASSERT_EQ(std::remove(FileName(0).c_str()), 0);
  MarbeckResetFile(table_.data(), kSlots, again, &error);
  EXPECT_EQ(error, -15);
  EXPECT_EQ(MarbeckGetNbFilesInUse(table_.data(), kSlots), 1);
  EXPECT_EQ(table_[again].ptSystemFileHandle, nullptr);
}

// The third argument is the number of slots to reset. kSlots + 1 is refused with -17 and resets
// nothing; 2 resets slots 0 and 1.
TEST_F(MarbeckReset, ResetAllClearsEverySlotAndKeepsAFailure) {
  int error = 1;
  Create(5);
  MarbeckResetAll(table_.data(), kSlots, kSlots + 1, &error);
  EXPECT_EQ(error, -17);
  EXPECT_EQ(MarbeckGetNbFilesInUse(table_.data(), kSlots), 1);

  // The first slot's close fails, the second's succeeds afterwards: the failure is reported.
  const int b = Create(5, UINT_MAX, 0, "b");
  ASSERT_EQ(Add(b, "B"), 0);
  ASSERT_EQ(std::remove(FileName(0).c_str()), 0);
  // Unlike MarbeckResetFile, a failed close does not stop the reset: both slots are cleared, slot
  // 1's file is written out, and slot 0's -15 is still reported.
  MarbeckResetAll(table_.data(), kSlots, 2, &error);
  EXPECT_EQ(error, -15);
  EXPECT_TRUE(IsClear(table_[0]));
  EXPECT_TRUE(IsClear(table_[1]));
  EXPECT_EQ(ReadBytes(FileName(0, "b")), "B\r\n");

  Create(5);
  // A leftover value is overwritten with 0 when every slot resets.
  error = -99;
  MarbeckResetAll(table_.data(), kSlots, kSlots, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(MarbeckGetNbFilesInUse(table_.data(), kSlots), 0);
}

using MarbeckQueries = MarbeckFixture;

// Here the index comes before the slot count, unlike the other calls. On error the buffer is not
// touched; after "H" and "A" with a line limit of 1, the name is already that of file 001.
TEST_F(MarbeckQueries, FullPathnameFollowsTheSeries) {
  char name[260] = "untouched";
  int error = 1;
  MarbeckGetFullPathname(table_.data(), kSlots, kSlots, name, &error);
  EXPECT_EQ(error, -13);
  EXPECT_STREQ(name, "untouched");

  const int index = Create(1);
  ASSERT_EQ(Add(index, "H"), 0);
  ASSERT_EQ(Add(index, "A"), 0);
  MarbeckGetFullPathname(table_.data(), index, kSlots, name, &error);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(std::string(name), FileName(1));
}

// The fourth create fills the table, so no slot is free (-1); resetting slot 2 makes it both the
// first free slot and the only one.
TEST_F(MarbeckQueries, SlotsInUseAndFirstFreeSlot) {
  EXPECT_EQ(MarbeckGetNbFilesInUse(table_.data(), kSlots), 0);
  EXPECT_EQ(MarbeckGetFreeIndex(table_.data(), kSlots), 0);
  for (unsigned i = 0; i < kSlots; ++i) Create(1, UINT_MAX, 0, "s" + std::to_string(i));
  EXPECT_EQ(MarbeckGetNbFilesInUse(table_.data(), kSlots), 4);
  EXPECT_EQ(MarbeckGetFreeIndex(table_.data(), kSlots), -1);
  int error = 1;
  MarbeckResetFile(table_.data(), kSlots, 2, &error);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(MarbeckGetNbFilesInUse(table_.data(), kSlots), 3);
  EXPECT_EQ(MarbeckGetFreeIndex(table_.data(), kSlots), 2);
  // Only the first uiNbMaxFiles slots are looked at.
  EXPECT_EQ(MarbeckGetFreeIndex(table_.data(), 2), -1);
  EXPECT_EQ(MarbeckGetNbFilesInUse(table_.data(), 2), 2);
}

TEST_F(MarbeckQueries, NullPointersAreRefusedWithoutACrash) {
  int error = 1;
  int index = -7;
  // A null table gives -4, the code for no free slot, rather than -13.
  MarbeckCreate(nullptr, kSlots, Base().c_str(), "txt", 0, 1000, 5, &index, &error);
  EXPECT_EQ(error, -4);
  EXPECT_EQ(index, -7);
  // Open, Close and ResetFile share one signature, so a single loop checks them all.
  for (auto call : {MarbeckOpen, MarbeckClose, MarbeckResetFile}) {
    error = 1;
    call(nullptr, kSlots, 0, &error);
    EXPECT_EQ(error, -13);
  }
  MarbeckAdd(nullptr, kSlots, 0, "x", 0, &error);
  EXPECT_EQ(error, -13);
  MarbeckResetAll(nullptr, kSlots, 1, &error);
  EXPECT_EQ(error, -17);
  // Both a null table and a null output buffer are refused as -13. The two calls after the counts
  // are only required not to crash.
  MarbeckGetFullPathname(nullptr, 0, kSlots, nullptr, &error);
  EXPECT_EQ(error, -13);
  MarbeckGetFullPathname(table_.data(), 0, kSlots, nullptr, &error);
  EXPECT_EQ(error, -13);
  EXPECT_EQ(MarbeckGetNbFilesInUse(nullptr, kSlots), 0);
  EXPECT_EQ(MarbeckGetFreeIndex(nullptr, kSlots), -1);
  MarbeckGetLastError(-1, nullptr);
  MarbeckDllVersion(nullptr);

  // Without places for the results the calls still do their work.
  MarbeckCreate(table_.data(), kSlots, Base().c_str(), "txt", 0, 1000, 5, nullptr, nullptr);
  MarbeckAdd(table_.data(), kSlots, 0, "H", 1, nullptr);
  EXPECT_EQ(ReadBytes(FileName(0)), "H\r\n");
}

// One code and the exact text MarbeckGetLastError must give for it.
struct MessageCase {
  int code;
  const char* text;
};

void PrintTo(const MessageCase& c, std::ostream* os) {
  *os << c.code;
}

class MarbeckMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MarbeckMessages, TextOfTheCode) {
  char text[64];
  // Filling with '#' makes a missing terminator or a short copy fail EXPECT_STREQ.
  std::memset(text, '#', sizeof text);
  MarbeckGetLastError(GetParam().code, text);
  EXPECT_STREQ(text, GetParam().text);
}

// Every code from zero up gives "No error." (5 is an example), and negatives with no text of their
// own print their number; INT_MIN is printed in full.
INSTANTIATE_TEST_SUITE_P(
    Codes, MarbeckMessages,
    ::testing::Values(MessageCase{0, "No error."}, MessageCase{5, "No error."},
                      MessageCase{-1, "Error: Can't open result file!"},
                      MessageCase{-7, "Error: Line size is too great!"},
                      MessageCase{-13, "Error: Invalid index!"},
                      MessageCase{-16, "Error: Index number must be between 000 and 999!"},
                      MessageCase{-19, "Error: Can't change file mode in read only!"},
                      MessageCase{-20, "Undefined error: -20."},
                      MessageCase{INT_MIN, "Undefined error: -2147483648."}));

TEST(MarbeckVersion, IsThree) {
  double version = 0;
  MarbeckDllVersion(&version);
  // Exact comparison; 3.0 is exactly representable.
  EXPECT_EQ(version, 3.0);
}

}  // namespace
}  // namespace marbeck_test
