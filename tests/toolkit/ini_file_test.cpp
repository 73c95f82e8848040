/*
 * Tests IniFile from end to end. Text comes in through SetText or LoadFromFile and is queried by
 * section and key, with case ignored. The Write calls change it, and Text or SaveToFile give it
 * back with CR LF line ends and an empty line after each section. The small helpers make a
 * throwaway folder, read and write raw bytes and read a file's permission bits, so tests can
 * compare exact file contents and modes. The save tests pin how SaveToFile treats existing
 * targets: modes and symbolic links are kept, no temporary file is left behind, read-only and
 * non-regular targets are refused, and a folder without room for a new file gets the file written
 * in place. Some tests fork a child so that user, file size limit or a fatal signal affect only
 * that child.
 */
#include "toolkit/core/ini_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "common/fifo_rescue.h"
#include "toolkit/core/byte_string.h"

namespace toolkit {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A fresh folder under the system temp folder, removed with everything in it.
class TempDir {
 public:
  // mkdtemp replaces the trailing XXXXXX in place and creates the folder; on failure path_ stays
  // empty, which ok() reports, so every test asserts ok() before using the folder.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tellavix-ini-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  // Copies are deleted so that exactly one object removes the folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  // File("") yields the folder itself with a trailing separator; later tests pass that to chmod
  // and open.
  std::string File(std::string_view name) const { return (fs::path(path_) / name).string(); }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    // Only direct entries are listed; tests compare this set to catch a temporary file a save left
    // behind.
    for (const auto& e : fs::directory_iterator(path_)) names.insert(e.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses keep the first argument from being read as a function declaration.
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, std::string_view bytes) {
  // trunc makes shorter content replace the old bytes instead of leaving their tail.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

unsigned ModeOf(const std::string& path) {
  struct stat st {};
  // All ones is returned when stat fails, so it never equals a real mode; 07777 keeps permission,
  // setuid, setgid and sticky bits and drops the file type.
  if (::stat(path.c_str(), &st) != 0) return 0xFFFFFFFFu;
  return st.st_mode & 07777;
}

// Saves ini to a fresh file and loads that file into a new IniFile.
IniFile SaveAndReload(const IniFile& ini, const TempDir& dir) {
  const std::string path = dir.File("reload.ini");
  // EXPECT rather than ASSERT, because ASSERT returns void and cannot be used in a function that
  // returns a value.
  EXPECT_TRUE(ini.SaveToFile(path));
  IniFile back;
  EXPECT_TRUE(back.LoadFromFile(path));
  return back;
}

TEST(IniFileTest, RoundTripKeepsWhatItDoesNotKnowAndWritesCrLf) {
  // Mixed line ends on purpose: CR LF, a lone LF and a lone CR.
  const std::string input =
      "; settings written by hand\r\n"
      "stray=before any section\r\n"
      "[Main]\r\n"
      "  Name = Alpha \xAC  \r\n"
      "; a comment inside\n"
      "Count=3\r\n"
      "\trawline without equals\r\n"
      "Unknown=keep me\r"
      "Path=C:\\x\xA0\r\n"
      "\r\n"
      "   \r\n"
      "[ Extra ]\r\n"
      "key = a=b\r\n";
  // The parsed text is later written back, so this input pins both the reader and what the writer
  // keeps, normalizes or drops.
  IniFile ini;
  ini.SetText(input);

  // Section and key match in any case; the value loses its outer spaces but keeps the inner one
  // and the byte above 0x7F.
  EXPECT_EQ(ini.ReadString("MAIN", "NAME", "-"), "Alpha \xAC");
  EXPECT_EQ(ini.ReadString("main", "path", "-"), "C:\\x\xA0");
  EXPECT_EQ(ini.ReadInteger("mAiN", "COUNT", 0), 3);
  EXPECT_EQ(ini.ReadString("EXTRA", "Key", "-"), "a=b");
  // A line without '=' is kept in the text but is never a key.
  EXPECT_EQ(ini.ReadString("Main", "rawline without equals", "none"), "none");
  EXPECT_FALSE(ini.ValueExists("Main", "rawline without equals"));
  // A key above the first header belongs to no section.
  EXPECT_FALSE(ini.ValueExists("Main", "stray"));
  EXPECT_FALSE(ini.ValueExists("Main", "; a comment inside"));

  ini.WriteInteger("MAIN", "Count", 7);
  ini.WriteString("main", "Added", "new");
  ini.WriteString("Fresh", "k", "v");

  // Comments, blank and whitespace-only lines and the line above the first header are gone; key
  // lines become name=value with both sides trimmed; "[ Extra ]" loses its inner spaces; the raw
  // line loses its tab; the lone CR counted as a line end; an added key goes after the last line
  // of its section and a new section at the end.
  const std::string expected =
      "[Main]\r\n"
      "Name=Alpha \xAC\r\n"
      "Count=7\r\n"
      "rawline without equals\r\n"
      "Unknown=keep me\r\n"
      "Path=C:\\x\xA0\r\n"
      "Added=new\r\n"
      "\r\n"
      "[Extra]\r\n"
      "key=a=b\r\n"
      "\r\n"
      "[Fresh]\r\n"
      "k=v\r\n"
      "\r\n";
  EXPECT_EQ(ini.Text(), expected);

  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("settings.ini");
  ASSERT_TRUE(ini.SaveToFile(path));
  EXPECT_EQ(ReadBytes(path), expected);

  IniFile back;
  ASSERT_TRUE(back.LoadFromFile(path));
  // Loading the saved file gives the same text byte for byte, so a second round trip changes
  // nothing.
  EXPECT_EQ(back.Text(), expected);
  EXPECT_EQ(back.ReadString("FRESH", "K", "-"), "v");
}

TEST(IniFileTest, ParsesEachLineByItsShape) {
  struct Case {
    std::string text;
    std::string section;
    std::string key;
    std::optional<std::string> value;  // nullopt: the key must not exist
  };
  // A header must start with '[' and end with ']' after trimming, so "[T] ; note" and "[T]x" stay
  // ordinary lines and k remains in S. Only spaces and tabs are trimmed, so a leading 0xA0 byte
  // stays in the key name. A ';' first after trimming makes a comment. For duplicate keys, and for
  // sections whose names differ only in case, the first one wins.
  const Case cases[] = {
      {"[S]\r\nk=\r\n", "S", "k", ""},
      {"[S]\r\nk = v = w \r\n", "S", "k", "v = w"},
      {"[S]\r\n\t k\t=\tv\t\r\n", "S", "K", "v"},
      {"[S]\r\nk=v\xA0\r\n", "S", "k", "v\xA0"},
      {"[S]\r\n\xA0k=v\r\n", "S", "\xA0k", "v"},
      {"[S]\r\n  ;k=v\r\n", "S", ";k", std::nullopt},
      {"[S]\r\n;k=v\r\n", "S", "k", std::nullopt},
      {"k=v\r\n[S]\r\n", "S", "k", std::nullopt},
      {"[S]\r\n[T]\r\nk=v\r\n", "S", "k", std::nullopt},
      {"[S]\r\n[T]\r\nk=v\r\n", "T", "k", "v"},
      {"  [  Long Name  ]  \r\nk=v\r\n", "long name", "k", "v"},
      {"[S]\r\n[T] ; note\r\nk=v\r\n", "S", "k", "v"},  // not a header: stays in S
      {"[S]\r\n[T]x\r\nk=v\r\n", "S", "k", "v"},
      {"[S]\nk=v", "S", "k", "v"},  // no line end after the last line
      {"[S]\rk=v\rj=w\r", "S", "j", "w"},
      {"[S]\r\nk=v\r\nk=w\r\n", "S", "k", "v"},  // the first one counts
      {"[\xC9t\xE9]\r\nCl\xE9=1\r\n", "\xE9T\xC9", "CL\xC9", "1"},
      {"[S]\r\na=1\r\n[s]\r\nk=v\r\n", "S", "k", std::nullopt},  // the first section counts
  };
  for (const Case& c : cases) {
    IniFile ini;
    ini.SetText(c.text);
    // The trace names the case in any failure message from the two checks below.
    SCOPED_TRACE(testing::Message() << "text '" << c.text << "' [" << c.section << "] " << c.key);
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.value.has_value());
    // value_or yields the default exactly when the key must be absent, so both checks agree.
    EXPECT_EQ(ini.ReadString(c.section, c.key, "<default>"), c.value.value_or("<default>"));
  }
}

TEST(IniFileTest, WritesReplaceInPlaceOrAppend) {
  IniFile ini;
  // x, y and a raw line in A, then an empty line, then B; each write below tests replacing,
  // inserting or appending.
  ini.SetText("[A]\r\nx=1\r\nraw line\r\ny=2\r\n\r\n[B]\r\nz=3\r\n");
  ini.WriteString("a", "X", "10");   // replaced, not a second x
  // The new key goes after y but before the empty line that separates A from B.
  ini.WriteString("A", "new", "n");  // after the last line of A, not at the end of the file
  ini.WriteString("B", "z", "30");
  ini.WriteString("C", "c", "c");
  ini.WriteString("a", "raw line", "r");  // a kept raw line is no key: this adds one

  EXPECT_EQ(ini.ReadString("A", "x", "-"), "10");
  const std::string text = ini.Text();
  // Key spelling of a replaced line is not pinned here, only that it stays one line in place.
  const std::string folded = [&] {
    std::string s = text;
    for (char& ch : s) ch = static_cast<char>(UpperByte(static_cast<unsigned char>(ch)));
    return s;
  }();
  EXPECT_EQ(folded,
            "[A]\r\nX=10\r\nRAW LINE\r\nY=2\r\nNEW=N\r\nRAW LINE=R\r\n\r\n"
            "[B]\r\nZ=30\r\n\r\n"
            "[C]\r\nC=C\r\n\r\n");
  // Written as "a" and "A", the header still reads "[A]", as it was loaded.
  EXPECT_EQ(text.substr(0, 4), "[A]\r") << "the section keeps its own spelling";
}

// A second run that writes only L0 to L2 into the loaded file still saves L3 and L4, because
// writes only replace or add keys.
TEST(IniFileTest, ShorterListLeavesTheOldTail) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("list.ini");
  {
    IniFile ini;
    for (int i = 0; i < 5; ++i)
      ini.WriteString("List", "L" + std::to_string(i), "old" + std::to_string(i));
    ASSERT_TRUE(ini.SaveToFile(path));
  }
  {
    IniFile ini;
    ASSERT_TRUE(ini.LoadFromFile(path));
    for (int i = 0; i < 3; ++i)
      ini.WriteString("List", "L" + std::to_string(i), "new" + std::to_string(i));
    ASSERT_TRUE(ini.SaveToFile(path));
  }
  IniFile ini;
  ASSERT_TRUE(ini.LoadFromFile(path));
  EXPECT_EQ(ReadBytes(path),
            "[List]\r\nL0=new0\r\nL1=new1\r\nL2=new2\r\nL3=old3\r\nL4=old4\r\n\r\n");
  EXPECT_EQ(ini.ReadString("List", "L3", "-"), "old3");
  EXPECT_EQ(ini.ReadString("List", "L4", "-"), "old4");
}

// CR, LF and NUL are dropped from sections, keys and values before writing, so injected text stays
// on one line: "x\r\n[RUN]\r\nLevelMax=18" is read back as the single value "x[RUN]LevelMax=18".
TEST(IniFileTest, OutsideTextCannotOpenSectionsOrAddKeys) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  IniFile ini;
  ini.WriteString("Main", "Info", "x\r\n[RUN]\r\nLevelMax=18");
  // The s suffix makes a std::string that holds the NUL; a plain literal would end at it.
  ini.WriteString("Main", "Nul", "a\0b\nc=1"s);
  // With CR and LF removed this names section Main and key Key, so it lands in the existing
  // section.
  ini.WriteString("Ma\r\nin", "Ke\ny", "v");
  // The ']' and '[' stay, so the header "[Other][RUN]" reads back as section "Other][RUN", not
  // RUN.
  ini.WriteString("Other]\r\n[RUN", "LevelMax", "1");
  ini.WriteString("Main", "Key\r\nLevelMax", "18");

  const IniFile back = SaveAndReload(ini, dir);
  EXPECT_FALSE(back.SectionExists("RUN"));
  EXPECT_FALSE(back.ValueExists("Main", "LevelMax"));
  EXPECT_FALSE(back.ValueExists("RUN", "LevelMax"));
  EXPECT_FALSE(back.ValueExists("Main", "c"));
  EXPECT_EQ(back.ReadString("Main", "Info", "-"), "x[RUN]LevelMax=18");
  EXPECT_EQ(back.ReadString("Main", "Nul", "-"), "abc=1");
  EXPECT_EQ(back.ReadString("Main", "Key", "-"), "v");
  EXPECT_EQ(back.ReadString("Main", "KeyLevelMax", "-"), "18");
  EXPECT_EQ(back.ReadString("Other][RUN", "LevelMax", "-"), "1");
  EXPECT_EQ(back.Text(),
            "[Main]\r\nInfo=x[RUN]LevelMax=18\r\nNul=abc=1\r\nKey=v\r\nKeyLevelMax=18\r\n\r\n"
            "[Other][RUN]\r\nLevelMax=1\r\n\r\n");
}

// Decimal takes an optional sign; "$" or "0x" in either case gives hex. Hex takes up to 32 bits
// and wraps, so $80000000 gives INT32_MIN and $FFFFFFFF gives -1. Decimal outside int32 is
// refused. A sign may come before a hex prefix but not after it, and leading zeros are allowed.
TEST(IniFileTest, IntegerReaderTable) {
  constexpr std::int32_t kDef = 4242;
  struct Case {
    std::string text;
    std::optional<std::int32_t> value;  // nullopt: the default
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"-42", -42},
      {"+42", 42},
      {"-0", 0},
      {"007", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$10", 16},
      {"$ff", 255},
      {"$7FFFFFFF", INT32_MAX},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$FFFFFFFE", -2},
      {"0x1F", 31},
      {"0X1f", 31},
      {"0xffffffff", -1},
      {"-$10", -16},
      {"-0x10", -16},
      {"+0x10", 16},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"0x", std::nullopt},
      {"-0x", std::nullopt},
      {"12abc", std::nullopt},
      {"abc", std::nullopt},
      {"1.5", std::nullopt},
      {"1e3", std::nullopt},
      {"1 2", std::nullopt},
      {"12\xA0", std::nullopt},
      {"--5", std::nullopt},
      {"+-5", std::nullopt},
      {"$-5", std::nullopt},
      {"0x+5", std::nullopt},
      {"0x0x5", std::nullopt},
      {"$G", std::nullopt},
      {"x10", std::nullopt},
      {"0b101", std::nullopt},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"4294967295", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"$100000000", std::nullopt},
      {"0x1FFFFFFFF", std::nullopt},
      {"$FFFFFFFFFFFFFFFFFF", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text '" + c.text + "'");
    // ParseInteger returns an optional; ReadInteger must return its default exactly when that is
    // empty.
    EXPECT_EQ(ParseInteger(c.text), c.value);
    IniFile ini;
    ini.SetText("[S]\r\nv=" + c.text + "\r\n");
    EXPECT_EQ(ini.ReadInteger("S", "v", kDef), c.value.value_or(kDef));
    // A second default shows the value is not just the default: for "$FFFFFFFF" the first check
    // gets -1 from the text, not from kDef.
    EXPECT_EQ(ini.ReadInteger("S", "v", -1), c.value.value_or(-1));
  }
  IniFile empty;
  EXPECT_EQ(empty.ReadInteger("S", "missing", kDef), kDef);
}

TEST(IniFileTest, IntegersAndBooleansSurviveTheFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  IniFile ini;
  // Both ends of int32 must survive writing and reading.
  ini.WriteInteger("N", "min", INT32_MIN);
  ini.WriteInteger("N", "max", INT32_MAX);
  ini.WriteInteger("N", "neg", -5);
  ini.WriteBool("B", "on", true);
  ini.WriteBool("B", "off", false);
  // WriteBool stores 1 or 0; integers are written in decimal even when negative.
  EXPECT_EQ(ini.Text(),
            "[N]\r\nmin=-2147483648\r\nmax=2147483647\r\nneg=-5\r\n\r\n"
            "[B]\r\non=1\r\noff=0\r\n\r\n");
  const IniFile back = SaveAndReload(ini, dir);
  EXPECT_EQ(back.ReadInteger("N", "min", 0), INT32_MIN);
  EXPECT_EQ(back.ReadInteger("N", "max", 0), INT32_MAX);
  EXPECT_EQ(back.ReadInteger("N", "neg", 0), -5);
  EXPECT_TRUE(back.ReadBool("B", "on", false));
  EXPECT_FALSE(back.ReadBool("B", "off", true));
}

// ReadBool goes through the integer reader, so any hex or decimal form counts, nonzero is true,
// and words like "yes" fall back to the default.
TEST(IniFileTest, BooleanIsAnyNonZeroInteger) {
  struct Case {
    std::optional<std::string> text;  // nullopt: no such key
    std::optional<bool> value;        // nullopt: the default
  };
  const Case cases[] = {
      {"1", true},
      {"0", false},
      {"2", true},
      {"-1", true},
      {"$0", false},
      {"0x10", true},
      {"$FFFFFFFF", true},
      {"00", false},
      {"yes", std::nullopt},
      {"true", std::nullopt},
      {"", std::nullopt},
      {"1x", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("text '" + c.text.value_or("<missing>") + "'");
    IniFile ini;
    // For the missing-key case only the header is written.
    ini.SetText(c.text ? "[S]\r\nb=" + *c.text + "\r\n" : "[S]\r\n");
    // Running both defaults shows a default only where the table expects one.
    EXPECT_EQ(ini.ReadBool("S", "b", false), c.value.value_or(false));
    EXPECT_EQ(ini.ReadBool("S", "b", true), c.value.value_or(true));
  }
}

TEST(IniFileTest, TextsComeBackTrimmedAndOtherwiseByteForByte) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Every byte except the line breaks and NUL, inside a value, is kept as it is.
  std::string raw = "<";
  // Starting at 1 leaves out NUL, which writes drop.
  for (int b = 1; b < 256; ++b) {
    if (b != '\r' && b != '\n') raw.push_back(static_cast<char>(b));
  }
  raw += ">";
  struct Case {
    std::string written;
    std::string read;
  };
  const Case cases[] = {
      {"abc  ", "abc"},   {"  abc", "abc"},   {"\tab  c\t", "ab  c"},
      {"   ", ""},        {"x\xA0", "x\xA0"}, {"\xA0x", "\xA0x"},
      {"x\xAC", "x\xAC"}, {"a=b;c", "a=b;c"}, {raw, raw},
  };
  IniFile ini;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    ini.WriteString("T", "k" + std::to_string(i), cases[i].written);
  }
  const IniFile back = SaveAndReload(ini, dir);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(back.ReadString("T", "k" + std::to_string(i), "-"), cases[i].read) << "case " << i;
  }
  // The saved file itself must hold the raw bytes, not only what a reload gives back.
  EXPECT_NE(ReadBytes(dir.File("reload.ini"))
                .find("k" + std::to_string(std::size(cases) - 1) + "=" + raw + "\r\n"),
            std::string::npos);
}

TEST(IniFileTest, LoadFailsOnMissingOrUnreadableFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  fs::create_directory(dir.File("folder.ini"));
  // The folder is named like an ini file, so only its type makes the load fail; the empty path
  // must fail too.
  for (const std::string& path : {dir.File("missing.ini"), dir.File("folder.ini"), std::string()}) {
    SCOPED_TRACE(path);
    IniFile ini;
    ini.SetText("[Old]\r\nk=v\r\n");
    EXPECT_FALSE(ini.LoadFromFile(path));
    // A failed load still empties what the object held before.
    EXPECT_FALSE(ini.SectionExists("Old"));
    EXPECT_EQ(ini.Text(), "");
  }
}

// Opening a FIFO for reading would block until a writer came, so the load must see the type
// without waiting. /dev/null is a character device that opens at once but is refused just the
// same.
TEST(IniFileTest, AFifoOrADeviceIsRefusedWithoutWaiting) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string fifo = dir.File("fifo.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& path : {fifo, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    FifoRescue rescue(fifo);
    IniFile ini;
    FileReadResult read;
    EXPECT_FALSE(ini.LoadFromFile(path, &read));
    EXPECT_TRUE(read.notRegular);
    EXPECT_EQ(read.error, "not a regular file");
    ini.WriteString("S", "k", "v");
    EXPECT_FALSE(ini.SaveToFile(path));
    EXPECT_FALSE(rescue.Rescued());
  }
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  // lstat looks at the entry itself, so a save that put a regular file under the name would show
  // here.
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "a save must not replace it";
  EXPECT_EQ(dir.Names(), std::set<std::string>{"fifo.ini"});
}

// A bound on what a load takes: a file up to it is read, one above it refused unread, with its
// size and the bound.
TEST(IniFileTest, AFileAboveTheLoadsBoundIsRefused) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("big.ini");
  { std::ofstream(path, std::ios::binary) << "[S]\r\nk=v\r\n"; }
  IniFile ini;
  FileReadResult read;
  // The file is 10 bytes: "[S]\r\n" and "k=v\r\n" are 5 each. A bound of 10 passes and 9 fails, so
  // the bound counts as included.
  EXPECT_TRUE(ini.LoadFromFile(path, &read, 10));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  EXPECT_FALSE(ini.LoadFromFile(path, &read, 9));
  EXPECT_TRUE(read.tooLarge);
  EXPECT_FALSE(read.missing);
  EXPECT_EQ(read.error, "the file is too large (10 bytes, at most 9)");
  // The refused load has cleared what the previous load read.
  EXPECT_FALSE(ini.SectionExists("S"));
  // Without a bound, the whole file.
  EXPECT_TRUE(ini.LoadFromFile(path, &read));
  EXPECT_FALSE(read.tooLarge);
}

TEST(IniFileSaveTest, WritesNewAndReplacesOldLeavingNoTempFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("conf.ini");
  IniFile ini;
  ini.WriteString("S", "k", "first");

  // With umask 022 a new file opened with 0666 gets 0644. The result is kept and the mask is
  // restored before asserting, so a failure does not change the mask for later tests.
  const mode_t oldMask = ::umask(022);
  const bool created = ini.SaveToFile(path);
  ::umask(oldMask);
  ASSERT_TRUE(created);
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=first\r\n\r\n");
  EXPECT_EQ(ModeOf(path), 0644u) << "a new file is created as an ordinary open would";
  EXPECT_EQ(dir.Names(), std::set<std::string>{"conf.ini"});

  // A mode no default would give, so a replace that took a fresh file's mode would show.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ini.WriteString("S", "k", "second");
  ASSERT_TRUE(ini.SaveToFile(path));
  EXPECT_EQ(ReadBytes(path), "[S]\r\nk=second\r\n\r\n");
  EXPECT_EQ(ModeOf(path), 0640u) << "a replaced file keeps its permissions";
  EXPECT_EQ(dir.Names(), std::set<std::string>{"conf.ini"});
}

TEST(IniFileSaveTest, OwnerWriteBitDecidesReadOnly) {
  // The tests may run as root, who can open any file for writing: only the mode counts.
  struct Case {
    unsigned mode;
    bool readOnly;
  };
  // Only the owner write bit 0200 counts: 0622 is writable though group and others are not, and
  // 0466 and 0577 are read-only though others may write.
  const Case cases[] = {
      {0644, false}, {0600, false}, {0700, false}, {0622, false},
      {0444, true},  {0400, true},  {0466, true},  {0577, true},
  };
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  IniFile ini;
  ini.WriteString("S", "k", "new");
  const std::string old = "[S]\r\nk=old\r\n\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << c.mode);
    const std::string path = dir.File("mode.ini");
    // Removed first because the previous case may have left a read-only file that WriteBytes could
    // not open as a non-root user.
    fs::remove(path);
    WriteBytes(path, old);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    EXPECT_EQ(IsReadOnlyFile(path), c.readOnly);
    // A refused save leaves the old bytes; an accepted one writes exactly Text(). Either way the
    // mode stays.
    EXPECT_EQ(ini.SaveToFile(path), !c.readOnly);
    EXPECT_EQ(ReadBytes(path), c.readOnly ? old : ini.Text());
    EXPECT_EQ(ModeOf(path), c.mode);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"mode.ini"});
  }
  // A missing file, or an empty path, is not read-only, so a save may create it.
  EXPECT_FALSE(IsReadOnlyFile(dir.File("missing.ini")));
  EXPECT_FALSE(IsReadOnlyFile(""));
}

TEST(IniFileSaveTest, FailureLeavesTheOldFileAndNoTempFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  IniFile ini;
  // 4000 bytes, well above the 512-byte size limit set below.
  ini.WriteString("S", "k", std::string(4000, 'x'));

  // A missing folder is not created.
  EXPECT_FALSE(ini.SaveToFile(dir.File("nope/conf.ini")));
  EXPECT_FALSE(fs::exists(dir.File("nope")));

  // A folder in the way: the rename fails after the temporary file was written.
  fs::create_directory(dir.File("taken.ini"));
  WriteBytes(dir.File("taken.ini/inside"), "keep");
  EXPECT_FALSE(ini.SaveToFile(dir.File("taken.ini")));
  EXPECT_TRUE(fs::is_directory(dir.File("taken.ini")));
  EXPECT_EQ(ReadBytes(dir.File("taken.ini/inside")), "keep");

  // A write that fails half way: the old file stays as it was.
  const std::string path = dir.File("conf.ini");
  const std::string old = "[S]\r\nk=old\r\n\r\n";
  WriteBytes(path, old);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 512;
  // With SIGXFSZ ignored, going over the limit makes the write fail with an error instead of
  // killing the test process.
  void (*oldHandler)(int) = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // Limit and handler are restored before checking, so a failed save cannot leave them in place
  // for later tests.
  const bool savedOk = ini.SaveToFile(path);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(savedOk);
  EXPECT_EQ(ReadBytes(path), old);

  // None of the three failures left a temporary file in the folder.
  EXPECT_EQ(dir.Names(), (std::set<std::string>{"conf.ini", "taken.ini"}));
}

TEST(IniFileSaveTest, ASymbolicLinkKeepsPointingAtItsFile) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  fs::create_directory(dir.File("shared"));
  fs::create_directory(dir.File("work"));
  const std::string shared = dir.File("shared/conf.ini");
  // Relative targets resolve from the link's own folder, so "../shared" means the sibling folder;
  // chain goes through relative.ini and loop1 and loop2 point at each other.
  fs::create_symlink("../shared/conf.ini", dir.File("work/relative.ini"));
  fs::create_symlink(shared, dir.File("work/absolute.ini"));
  fs::create_symlink("relative.ini", dir.File("work/chain.ini"));
  fs::create_symlink("../shared/new.ini", dir.File("work/dangling.ini"));
  fs::create_symlink("loop2.ini", dir.File("work/loop1.ini"));
  fs::create_symlink("loop1.ini", dir.File("work/loop2.ini"));
  const std::set<std::string> links = {"relative.ini", "absolute.ini", "chain.ini",
                                       "dangling.ini", "loop1.ini",    "loop2.ini"};
  struct Case {
    const char* link;
    const char* file;  // what the save writes; nullptr: refused
  };
  const Case cases[] = {{"relative.ini", "shared/conf.ini"},
                        {"absolute.ini", "shared/conf.ini"},
                        {"chain.ini", "shared/conf.ini"},
                        {"dangling.ini", "shared/new.ini"},
                        {"loop1.ini", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    fs::remove(dir.File("shared/new.ini"));
    WriteBytes(shared, "[S]\r\nk=old\r\n\r\n");
    ASSERT_EQ(::chmod(shared.c_str(), 0640), 0);
    IniFile ini;
    ini.WriteString("S", "k", std::string("via ") + c.link);
    // The save goes through the links to their final target; a dangling link has its target
    // created, and a loop is refused.
    EXPECT_EQ(ini.SaveToFile(dir.File("work/") + c.link), c.file != nullptr);
    if (c.file) {
      EXPECT_EQ(ReadBytes(dir.File(c.file)), ini.Text());
      // Mode only for the existing target: a replace through a link must keep its 0640.
      if (std::string(c.file) == "shared/conf.ini") {
        EXPECT_EQ(ModeOf(shared), 0640u);
      }
    }
    std::set<std::string> inWork;
    for (const auto& e : fs::directory_iterator(dir.File("work"))) {
      // symlink_status does not follow the link, so this fails if a save replaced a link with a
      // regular file.
      EXPECT_TRUE(fs::is_symlink(e.symlink_status())) << e.path();
      inWork.insert(e.path().filename().string());
    }
    EXPECT_EQ(inWork, links);
    std::set<std::string> inShared;
    for (const auto& e : fs::directory_iterator(dir.File("shared")))
      inShared.insert(e.path().filename().string());
    EXPECT_EQ(inShared, (c.file && std::string(c.file) == "shared/new.ini"
                             ? std::set<std::string>{"conf.ini", "new.ini"}
                             : std::set<std::string>{"conf.ini"}));
  }
}

// Runs body in a child process of a user who cannot create files in folder (root gives up its
// rights for it); true when body returned true there.
bool AsUserWhoCannotWriteTheFolder(const std::string& folder, const std::function<bool()>& body) {
  // Root passes folder permission checks, so the child must drop to another user and group as
  // well; others are held back by mode 0555 alone.
  const bool root = ::geteuid() == 0;
  ::chmod(folder.c_str(), root ? 0755 : 0555);
  // Only the child drops its rights, which cannot be taken back.
  const pid_t child = ::fork();
  if (child == 0) {
    // setgroups goes first, while the child still has root's rights to change its groups.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
      ::_exit(2);
    ::_exit(body() ? 0 : 1);
  }
  int status = 0;
  // Both fork and waitpid failures count as a failed body.
  const bool waited = child > 0 && ::waitpid(child, &status, 0) == child;
  ::chmod(folder.c_str(), 0700);
  // Only exit code 0 counts; 1 is a failed body and 2 a failed drop of rights.
  return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(IniFileSaveTest, AFolderWithoutRoomForATemporaryFileIsWrittenInPlace) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::string path = dir.File("conf.ini");
  const std::string old = "[S]\r\nk=old\r\n\r\n";
  WriteBytes(path, old);
  // 0666 lets the other user open the file for writing, though it cannot create a file next to it.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  IniFile ini;
  ini.WriteString("S", "k", std::string(4000, 'n'));
  // File("") names the folder itself.
  EXPECT_TRUE(AsUserWhoCannotWriteTheFolder(dir.File(""), [&] { return ini.SaveToFile(path); }));
  EXPECT_EQ(ReadBytes(path), ini.Text());

  // A file that cannot grow is left as it was: the room is taken before anything is written.
  WriteBytes(path, old);
  EXPECT_FALSE(AsUserWhoCannotWriteTheFolder(dir.File(""), [&] {
    struct rlimit small {};
    small.rlim_cur = small.rlim_max = 512;
    ::signal(SIGXFSZ, SIG_IGN);
    // rlim_max is lowered too, which only the child's own limits see.
    return ::setrlimit(RLIMIT_FSIZE, &small) == 0 && ini.SaveToFile(path);
  }));
  EXPECT_EQ(ReadBytes(path), old);

  // A new file needs the folder.
  EXPECT_FALSE(AsUserWhoCannotWriteTheFolder(dir.File(""),
                                             [&] { return ini.SaveToFile(dir.File("new.ini")); }));
  // Neither refused save left a file behind.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"conf.ini"});
}

TEST(IniFileSaveTest, ASaveKilledHalfWayLeavesNoFileBehind) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  // O_TMPFILE makes a file with no name in the folder; without it the test is skipped.
  const int probe = ::open(dir.File("").c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (probe < 0) GTEST_SKIP() << "no unnamed files on this file system";
  ::close(probe);
  const std::string path = dir.File("conf.ini");
  const std::string old = "[S]\r\nk=old\r\n\r\n";
  WriteBytes(path, old);
  IniFile ini;
  ini.WriteString("S", "k", std::string(4000, 'x'));
  // The file size limit kills the saving process in the middle of its write, as kill -9 would.
  const pid_t child = ::fork();
  if (child == 0) {
    struct rlimit none {};
    struct rlimit small {};
    // A core limit of zero keeps the kill from writing a core dump.
    small.rlim_cur = small.rlim_max = 512;
    ::setrlimit(RLIMIT_CORE, &none);
    ::signal(SIGXFSZ, SIG_DFL);
    ::setrlimit(RLIMIT_FSIZE, &small);
    // If the save returns instead, the child exits normally and the WIFSIGNALED check below fails.
    ini.SaveToFile(path);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(ReadBytes(path), old);
  // The killed save left neither a named temporary file nor a changed target.
  EXPECT_EQ(dir.Names(), std::set<std::string>{"conf.ini"});
}

}  // namespace
}  // namespace toolkit
