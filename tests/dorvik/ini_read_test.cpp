// Reading single keys: how keys are found, and each type's conversion.
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <string>

#include "common/fifo_rescue.h"
#include "dorvik.h"
#include "dorvik_test_support.h"

namespace {

// Uses DorvikFilesTest as it is: one temporary folder per test.
class DorvikIniRead : public DorvikFilesTest {};

std::string GetString(const char* section, const char* key, const char* dflt,
                      const std::string& path) {
  char out[100];
  // The 'Z' fill makes bytes the call did not write visible; const_cast is needed because the
  // library takes the default as char*.
  std::memset(out, 'Z', sizeof out);
  GetStringIniFile(section, key, const_cast<char*>(dflt), out, path.c_str());
  return out;
}

TEST_F(DorvikIniRead, FindsKeysTheWayThePrivateProfileCallsDo) {
  // Covers a key before any section, padded keys and values, quotes, empty values, keys without
  // '=', a high byte in a key, a repeated section in another case, text after ']' and the three
  // line endings.
  const std::string path = WriteFile("read.ini",
                                     "; comment before any section\r\n"
                                     "orphan=outside\r\n"
                                     "[General]\r\n"
                                     "  Name = Alpha  \r\n"
                                     "quoted=\"  padded  \"\r\n"
                                     "single='x'\r\n"
                                     "half=\"open\r\n"
                                     "Empty=\r\n"
                                     "Blank=   \r\n"
                                     "semi=a;b ; c\r\n"
                                     "eq=a=b\r\n"
                                     "dup=first\r\n"
                                     "DUP=second\r\n"
                                     "bare line\r\n"
                                     "\xE9t\xE9=summer\r\n"
                                     "[  Spaced Section  ] trailing\r\n"
                                     "k=spaced\r\n"
                                     "[general]\r\n"
                                     "late=never read\r\n"
                                     "[LF]\n"
                                     "k=lf\n"
                                     "[CR]\r"
                                     "k=cr\r");
  struct Case {
    const char* section;
    const char* key;
    const char* dflt;
    const char* expected;
  };
  // Quotes are stripped only in pairs and keep the spaces inside; the first of dup and DUP wins;
  // the default "dflt  " is trimmed like a value; text after ']' is ignored and the section name
  // is trimmed.
  const Case cases[] = {
      {"General", "Name", "d", "Alpha"},
      {"GENERAL", "name", "d", "Alpha"},  // any case, trimmed
      {"General", "quoted", "d", "  padded  "},
      {"General", "single", "d", "x"},
      {"General", "half", "d", "\"open"},  // no closing quote: kept
      {"General", "Empty", "d", ""},       // "k=" is present and empty
      {"General", "Blank", "d", ""},
      {"General", "Missing", "dflt  ", "dflt"},
      {"General", "semi", "d", "a;b ; c"},  // no inline comments
      {"General", "eq", "d", "a=b"},
      {"General", "dup", "d", "first"},
      {"General", "bare line", "d", "d"},  // no '=': no key
      {"General", "\xE9t\xE9", "d", "summer"},
      {"General", "\xC9T\xC9", "d", "d"},  // case folding is ASCII only
      {"General", "late", "d", "d"},       // only the first [general] counts
      {"General", "orphan", "d", "d"},
      {"Spaced Section", "k", "d", "spaced"},
      {"LF", "k", "d", "lf"},
      {"CR", "k", "d", "cr"},
      {"Nowhere", "k", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetString(c.section, c.key, c.dflt, path), c.expected)
        << "[" << c.section << "] " << c.key;
  }
  // A missing file gives the default.
  EXPECT_EQ(GetString("General", "Name", "absent file", PathOf("none.ini")), "absent file");
}

TEST_F(DorvikIniRead, StringsAreCutTo99Characters) {
  const std::string long_value(150, 'v');
  const std::string path = WriteFile("long.ini", "[S]\r\nk=" + long_value + "\r\n");
  char out[120];
  std::memset(out, 'Z', sizeof out);
  GetStringIniFile("S", "k", const_cast<char*>("d"), out, path.c_str());
  // 99 characters plus the NUL fill exactly 100 bytes.
  EXPECT_EQ(std::string(out), long_value.substr(0, 99));
  EXPECT_EQ(out[100], 'Z');  // nothing written past the 100 characters

  std::string long_default(150, 'd');
  std::memset(out, 'Z', sizeof out);
  GetStringIniFile("S", "absent", long_default.data(), out, path.c_str());
  // A default longer than 99 characters is cut the same way.
  EXPECT_EQ(std::string(out), long_default.substr(0, 99));
  EXPECT_EQ(out[100], 'Z');

  // The default may be the output buffer itself.
  char same[100] = "keep me  ";
  // Default and output may overlap; the trailing spaces of the default are trimmed.
  GetStringIniFile("S", "absent", same, same, path.c_str());
  EXPECT_STREQ(same, "keep me");
}

TEST_F(DorvikIniRead, IntegersTakeASignAndTheLeadingDigits) {
  struct Case {
    const char* line;  // nullptr: key absent
    unsigned int expected;
  };
  const unsigned int kDefault = 77;
  // Quotes are stripped before digits are read; values above the unsigned range stop at 4294967295
  // and those below INT_MIN at INT_MIN; an empty value gives the default, where GetStringIniFile
  // gives "".
  const Case cases[] = {
      {"42", 42},
      {"-7", static_cast<unsigned int>(-7)},
      {"+5", 5},
      {"007", 7},
      {"42A9", 42},
      {"1 2", 1},
      {"B42", 0},
      {"-", 0},
      {"0x1F", 0},  // no hexadecimal
      {"\"12\"", 12},
      {"4294967295", 4294967295u},
      {"99999999999", 4294967295u},  // saturated, not wrapped
      {"-99999999999", static_cast<unsigned int>(INT_MIN)},
      {"", kDefault},
      {nullptr, kDefault},
  };
  for (const Case& c : cases) {
    const std::string path =
        WriteFile("int.ini", c.line ? std::string("[S]\r\nk=") + c.line + "\r\n" : "[S]\r\n");
    unsigned int value = 0;
    GetIntIniFile("S", "k", kDefault, &value, path.c_str());
    EXPECT_EQ(value, c.expected) << (c.line ? c.line : "(absent)");
  }
}

TEST_F(DorvikIniRead, BytesConvertInTheirFormatOrGiveTheDefault) {
  struct Case {
    const char* value;  // nullptr: key absent
    int format;
    unsigned int dflt;
    unsigned int expected;
  };
  // Format 0 reads up to two hexadecimal digits, so "1FF" gives 0x1F = 31; format 1 accepts
  // decimal 0 to 255 and gives the default otherwise.
  const Case cases[] = {
      {"1FF", 0, 9, 31},  // two hexadecimal digits at most
      {"0A", 0, 9, 10},       {"ff", 0, 9, 255}, {"G1", 0, 9, 9}, {"", 0, 9, 9},
      {"10", 1, 9, 10},       {"300", 1, 9, 9},  {"-1", 1, 9, 9}, {"B4", 1, 9, 9},
      {"255", 1, 9, 255},     {"10", 2, 9, 9},  // no such format: nothing converted
      {nullptr, 0, 300, 300},  // the default itself, not its text "12C" read back as 0x12
      {nullptr, 1, 7, 7},
  };
  for (const Case& c : cases) {
    const std::string path =
        WriteFile("byte.ini", c.value ? std::string("[S]\r\nb=") + c.value + "\r\n" : "[S]\r\n");
    // 12345 shows whether the call stored anything.
    unsigned int value = 12345;
    GetByteIniFile("S", "b", c.dflt, &value, path.c_str(), c.format);
    EXPECT_EQ(value, c.expected) << (c.value ? c.value : "(absent)") << " format " << c.format;
  }
}

TEST_F(DorvikIniRead, BooleansAreTrueOrFalseInAnyCase) {
  struct Case {
    const char* value;  // nullptr: key absent
    int dflt;
    int expected;
  };
  // Only true and false count, in any case and inside quotes; "yes", "1" and "truest" give the
  // default, and the default 7 is stored though it is no boolean.
  const Case cases[] = {
      {"true", 0, 1},  {"TRUE", 0, 1},   {"True", 0, 1},  {"\"tRuE\"", 0, 1},
      {"false", 1, 0}, {"FALSE", 1, 0},  {"yes", 7, 7},   {"1", 7, 7},
      {"", 7, 7},      {"truest", 7, 7}, {nullptr, 1, 1}, {nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    const std::string path =
        WriteFile("bool.ini", c.value ? std::string("[S]\r\nb=") + c.value + "\r\n" : "[S]\r\n");
    int value = -1;
    GetBooleanIniFile("S", "b", c.dflt, &value, path.c_str());
    EXPECT_EQ(value, c.expected) << (c.value ? c.value : "(absent)");
  }
}

TEST_F(DorvikIniRead, DoublesAreDecimalsWithAPoint) {
  struct Case {
    const char* value;  // nullptr: key absent
    double expected;
  };
  // "1,5" stops at the comma and gives 1.0; "abc" and "" give 0.0 instead of the default; the
  // absent key's default 0.125 is formatted "%.2f" as "0.12" and read back.
  const Case cases[] = {
      {"12.5", 12.5}, {"-3.25e2", -325.0}, {"1,5", 1.0},     {"abc", 0.0},
      {"", 0.0},      {"7.5kg", 7.5},      {nullptr, 0.12},  // the default's "%.2f" text read
  };
  for (const Case& c : cases) {
    const std::string path =
        WriteFile("double.ini", c.value ? std::string("[S]\r\nd=") + c.value + "\r\n" : "[S]\r\n");
    double value = -1;
    GetDoubleIniFile("S", "d", 0.125, &value, path.c_str());
    EXPECT_EQ(value, c.expected) << (c.value ? c.value : "(absent)");
  }
}

// A default is written as "%.2f" and read back like a stored value, wherever the key is missing
// from; a stored value keeps all its digits.
TEST_F(DorvikIniRead, AMissingDoubleReadsAsItsDefaultsTwoDecimalText) {
  const std::string file = WriteFile("dft.ini", "[S]\r\nother=1\r\nd=1.234\r\n");
  const std::string absentFile = PathOf("none.ini");
  struct Case {
    double dflt;
    double expected;
  };
  // 1.234 reads back as 1.23, 1.235 as 1.24 and -0.005 as -0.01; 1e20's "%.2f" text keeps every
  // integer digit and reads back equal.
  const Case cases[] = {{1.234, 1.23}, {1.235, 1.24}, {-0.005, -0.01}, {1e20, 1e20}};
  for (const Case& c : cases) {
    double value = -1;
    GetDoubleIniFile("S", "absent", c.dflt, &value, file.c_str());
    EXPECT_EQ(value, c.expected) << "absent key, default " << c.dflt;
    value = -1;
    GetDoubleIniFile("Absent", "d", c.dflt, &value, file.c_str());
    EXPECT_EQ(value, c.expected) << "absent section, default " << c.dflt;
    value = -1;
    GetDoubleIniFile("S", "d", c.dflt, &value, absentFile.c_str());
    EXPECT_EQ(value, c.expected) << "absent file, default " << c.dflt;
    value = -1;
    GetDoubleIniFile("S", "d", c.dflt, &value, file.c_str());
    EXPECT_EQ(value, 1.234) << "present key, default " << c.dflt;
  }
}

TEST_F(DorvikIniRead, ASectionExistsWhenItHoldsALine) {
  const std::string path = WriteFile("sections.ini",
                                     "[Empty]\r\n"
                                     "\r\n"
                                     "[Comments]\r\n"
                                     "; only a comment\r\n"
                                     "[Bare]\r\n"
                                     "word\r\n"
                                     "[Full]\r\n"
                                     "k=v\r\n");
  // A section exists only when it holds a line that is neither blank nor a comment; a bare word
  // without '=' counts, and the name matches in any case.
  EXPECT_EQ(ExistSectionIniFile("Empty", path.c_str()), 0);
  EXPECT_EQ(ExistSectionIniFile("Comments", path.c_str()), 0);
  EXPECT_EQ(ExistSectionIniFile("Bare", path.c_str()), 1);
  EXPECT_EQ(ExistSectionIniFile("full", path.c_str()), 1);
  EXPECT_EQ(ExistSectionIniFile("Absent", path.c_str()), 0);
  EXPECT_EQ(ExistSectionIniFile("Full", PathOf("none.ini").c_str()), 0);
}

TEST_F(DorvikIniRead, NullArgumentsGiveTheDefault) {
  const std::string path = WriteFile("n.ini", "[S]\r\nk=5\r\n");
  unsigned int u = 3;
  // A null section or path leaves the default.
  GetIntIniFile(nullptr, "k", 3, &u, path.c_str());
  EXPECT_EQ(u, 3u);
  GetIntIniFile("S", "k", 3, &u, nullptr);
  EXPECT_EQ(u, 3u);
  GetIntIniFile("S", "k", 3, nullptr, path.c_str());  // nowhere to store: nothing happens
  EXPECT_EQ(GetString("S", nullptr, "d", path), "d");
  // A null default gives the empty string.
  EXPECT_EQ(GetString("S", "absent", nullptr, path), "");
  GetStringIniFile("S", "k", nullptr, nullptr, path.c_str());
  EXPECT_EQ(ExistSectionIniFile(nullptr, path.c_str()), 0);
}

TEST_F(DorvikIniRead, AFifoIsRefusedWithoutWaitingAndStaysAFifo) {
  const std::string fifo = PathOf("fifo.ini");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  FifoRescue rescue(fifo);
  testing::internal::CaptureStderr();
  // The fifo has no writer, so opening it for reading would block; getting the default back shows
  // the call refused the path without opening it to read.
  EXPECT_EQ(GetString("S", "k", "dflt", fifo), "dflt");
  unsigned int u = 7;
  GetIntIniFile("S", "k", 7, &u, fifo.c_str());
  EXPECT_EQ(u, 7u);
  EXPECT_EQ(ExistSectionIniFile("S", fifo.c_str()), 0);
  ElementTrame* elements = nullptr;
  int count = -1;
  EXPECT_EQ(GetTrameIniFile("Demo", &elements, &count, fifo.c_str(), ';', 0), 2);
  // The writer returns 0 here, where a write to a regular file returns 1.
  EXPECT_EQ(WriteStringIniFile("S", "k", const_cast<char*>("v"), fifo.c_str()), 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(rescue.Rescued());
  EXPECT_NE(said.find("Dorvik: '" + fifo + "' is not a regular file\n"), std::string::npos) << said;
  struct stat st {};
  // lstat checks that the path is still a fifo and was not replaced by a regular file.
  EXPECT_TRUE(lstat(fifo.c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
}

TEST(DorvikVersionTest, VersionAndCode) {
  double version = 0;
  DorvikVersion(&version);
  EXPECT_EQ(version, 2.0);
  char code[16];
  // The 'Z' fill shows the code is 7 characters plus a NUL and nothing is written past index 7.
  std::memset(code, 'Z', sizeof code);
  DorvikVersionQuorvane(code);
  EXPECT_STREQ(code, "I01A00A");
  EXPECT_EQ(code[8], 'Z');
}

}  // namespace
