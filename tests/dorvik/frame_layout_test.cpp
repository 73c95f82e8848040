// Frame layouts: reading the OCTET and BIT sections, the error text, and the element writer that
// writes nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorvik.h"
#include "dorvik_test_support.h"

namespace {

// Adds Read, which wraps GetTrameIniFile, copies the elements out and frees the library's array,
// so tests work only with vectors.
class DorvikFrame : public DorvikFilesTest {
 protected:
  // Reads the frame into a vector; the state goes to *state.
  std::vector<ElementTrame> Read(const std::string& path, const char* frame, char separator,
                                 int* state = nullptr, int show_error = 0) {
    ElementTrame dummy{};
    // Starting at a local dummy instead of null lets the failure check prove GetTrameIniFile
    // itself reset the pointer.
    ElementTrame* elements = &dummy;  // must come back null on failure
    int count = -1;
    int s = GetTrameIniFile(frame, &elements, &count, path.c_str(), separator, show_error);
    if (state) *state = s;
    std::vector<ElementTrame> out;
    // The elements are copied before FreeTrameIniFile releases the library's array, so the
    // returned vector stays valid.
    if (s == 0)
      out.assign(elements, elements + count);
    else {
      // The failure contract: the pointer comes back null and the count zero.
      EXPECT_EQ(elements, nullptr);
      EXPECT_EQ(count, 0);
    }
    // Only a successful read hands back memory; on failure null is passed, which FreeTrameIniFile
    // accepts.
    FreeTrameIniFile(s == 0 ? elements : nullptr);
    return out;
  }
};

// Standard error of the calls made meanwhile, as bytes.
class StderrCapture {
 public:
  // stderr is flushed first so earlier buffered text is not redirected; dup keeps the real stream,
  // then the file replaces descriptor 2.
  explicit StderrCapture(std::string path) : path_(std::move(path)) {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  // Flushing before restoring descriptor 2 puts buffered text into the file; Finish closes saved_,
  // so each capture is finished exactly once.
  std::string Finish() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    return ReadFileBytes(path_);
  }

 private:
  std::string path_;
  int saved_;
};

// Field by field: padding bytes carry nothing.
void ExpectSameElement(const ElementTrame& actual, const ElementTrame& expected) {
  SCOPED_TRACE(expected.Nom);
  // memcmp over the whole array also compares the bytes after the NUL, so both names must be
  // zero-filled alike.
  EXPECT_EQ(std::memcmp(actual.Nom, expected.Nom, sizeof actual.Nom), 0);
  EXPECT_EQ(actual.ub_Index_Debut, expected.ub_Index_Debut);
  EXPECT_EQ(actual.ub_Size, expected.ub_Size);
  EXPECT_EQ(actual.ui_Value_1, expected.ui_Value_1);
  EXPECT_EQ(actual.ui_Value_2, expected.ui_Value_2);
  EXPECT_EQ(actual.ui_Mask, expected.ui_Mask);
  EXPECT_EQ(actual.cComparateur, expected.cComparateur);
  EXPECT_EQ(std::memcmp(actual.Signification, expected.Signification, sizeof actual.Signification),
            0);
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(std::memcmp(&actual.st_Bit[k], &expected.st_Bit[k], sizeof(ElementTrameBit)), 0)
        << "bit " << k;
  }
}

// True when none of the 16 bit slots has a name or a meaning.
bool NoBitNamed(const ElementTrame& e) {
  for (const ElementTrameBit& bit : e.st_Bit) {
    if (bit.Nom[0] || bit.Signification[0]) return false;
  }
  return true;
}

// Three elements: Status, Id, and Spare with an empty value; the "; " line is a comment. In BIT,
// LowBat names bit 7 of the element at start 2, X's start 9 matches no element and Bad's bit 16 is
// past the 16 slots, so both are dropped.
const char kDemo[] =
    "[OCTET Demo]\r\n"
    "Status=2;1;0;0;255;=;Battery status\r\n"
    "Id=0;4\r\n"
    "; Comment=9;9\r\n"
    "Spare=\r\n"
    "[BIT Demo]\r\n"
    "LowBat=2;7;Battery low\r\n"
    "X=9;3;y\r\n"
    "Bad=2;16;z\r\n";

TEST_F(DorvikFrame, ReadsElementsAndTheirNamedBits) {
  const std::string path = WriteFile("demo.ini", kDemo);
  int state = -1;
  // The lowercase "demo" finds [OCTET Demo], so frame names match in any case.
  std::vector<ElementTrame> frame = Read(path, "demo", ';', &state);
  ASSERT_EQ(state, 0);
  ASSERT_EQ(frame.size(), 3u);

  const ElementTrame& status = frame[0];
  EXPECT_STREQ(status.Nom, "Status");
  EXPECT_EQ(status.ub_Index_Debut, 2);
  EXPECT_EQ(status.ub_Size, 1);
  EXPECT_EQ(status.ui_Value_1, 0u);
  EXPECT_EQ(status.ui_Value_2, 0u);
  EXPECT_EQ(status.ui_Mask, 255u);
  EXPECT_EQ(status.cComparateur, '=');
  EXPECT_STREQ(status.Signification, "Battery status");
  EXPECT_STREQ(status.st_Bit[7].Nom, "LowBat");
  EXPECT_STREQ(status.st_Bit[7].Signification, "Battery low");
  for (int k = 0; k < 16; ++k) {
    if (k != 7) {
      EXPECT_EQ(status.st_Bit[k].Nom[0], '\0') << k;  // X and Bad skipped
    }
  }

  const ElementTrame& id = frame[1];
  EXPECT_STREQ(id.Nom, "Id");
  EXPECT_EQ(id.ub_Index_Debut, 0);
  EXPECT_EQ(id.ub_Size, 4);
  // Id=0;4 gives only start and size; every later field stays zero.
  EXPECT_EQ(id.ui_Value_1 | id.ui_Value_2 | id.ui_Mask, 0u);
  EXPECT_EQ(id.cComparateur, '\0');
  EXPECT_STREQ(id.Signification, "");
  EXPECT_TRUE(NoBitNamed(id));

  ElementTrame spare{};
  std::strcpy(spare.Nom, "Spare");
  ExpectSameElement(frame[2], spare);

  // Sizes 1 + 4 + 0 give 5; the first element alone gives 1; a null array gives 0.
  EXPECT_EQ(Get_Taille_Trame(frame.data(), 3), 5);
  EXPECT_EQ(Get_Taille_Trame(frame.data(), 1), 1);
  EXPECT_EQ(Get_Taille_Trame(nullptr, 3), 0);
  EXPECT_STREQ(Get_Error_Ini_File(), ".");
}

TEST_F(DorvikFrame, FieldsAreReadUpToTheFirstMissingSeparator) {
  const std::string path = WriteFile("fields.ini",
                                     "[OCTET F]\r\n"
                                     "Empty=1;;3\r\n"
                                     "Wide=258;300;4294967295;-1;99999999999\r\n"
                                     "NoComparator=1;2;3;4;5;;Meaning; with; separators\r\n"
                                     "LongComparator=1;2;3;4;5;<=;m\r\n"
                                     "LastField=1;2;3;4;5;>\r\n"
                                     "NoEqual\r\n"
                                     "Comma=7,1,2\r\n");
  std::vector<ElementTrame> frame = Read(path, "F", ';');
  ASSERT_EQ(frame.size(), 7u);
  // Empty=1;;3: the empty size field reads 0 and reading goes on, so the third field still gives
  // 3.
  EXPECT_EQ(frame[0].ub_Size, 0);
  EXPECT_EQ(frame[0].ui_Value_1, 3u);
  // start and size keep their low 8 bits; the 32-bit fields take the unsigned pattern
  EXPECT_EQ(frame[1].ub_Index_Debut, 2);
  // 258 keeps its low 8 bits as 2 and 300 as 44; -1 and 99999999999 both give 4294967295.
  EXPECT_EQ(frame[1].ub_Size, 44);
  EXPECT_EQ(frame[1].ui_Value_1, 4294967295u);
  EXPECT_EQ(frame[1].ui_Value_2, 4294967295u);
  EXPECT_EQ(frame[1].ui_Mask, 4294967295u);
  // an empty comparator field is no comparator; the meaning is the rest of the line
  EXPECT_EQ(frame[2].cComparateur, '\0');
  EXPECT_STREQ(frame[2].Signification, "Meaning; with; separators");
  // Only the first character of "<=" is kept.
  EXPECT_EQ(frame[3].cComparateur, '<');
  EXPECT_STREQ(frame[3].Signification, "m");
  EXPECT_EQ(frame[4].cComparateur, '>');
  EXPECT_STREQ(frame[4].Signification, "");
  ExpectSameElement(frame[5], ElementTrame{});  // a line without '='
  EXPECT_EQ(frame[6].ub_Index_Debut, 7);
  // With ';' as separator "7,1,2" yields only its leading 7; reading it again with ',' gives the
  // fields 7, 1 and 2.
  EXPECT_EQ(frame[6].ub_Size, 0);  // ',' is not this frame's separator

  std::vector<ElementTrame> with_comma = Read(path, "F", ',');
  EXPECT_EQ(with_comma[6].ub_Size, 1);
  EXPECT_EQ(with_comma[6].ui_Value_1, 2u);
}

TEST_F(DorvikFrame, ASeparatorOfZeroIsNone) {
  const std::string path = WriteFile("zero.ini",
                                     "[OCTET Z]\r\nA=5;1;2;3;4;=;m\r\nB=6\r\n"
                                     "[BIT Z]\r\nb=5;1;m\r\n");
  // With separator 0 only the first field is read: A gets start 5 and nothing else, B gets start
  // 6, and the BIT line b=5;1;m names no bit of A.
  std::vector<ElementTrame> frame = Read(path, "Z", '\0');
  ASSERT_EQ(frame.size(), 2u);
  ElementTrame a{};
  std::strcpy(a.Nom, "A");
  a.ub_Index_Debut = 5;
  ExpectSameElement(frame[0], a);
  EXPECT_EQ(frame[1].ub_Index_Debut, 6);
}

TEST_F(DorvikFrame, LongNamesAndMeaningsAreCutToTheirFields) {
  const std::string name(80, 'N');
  const std::string meaning(100, 'M');
  const std::string bit_name(80, 'b');
  const std::string path =
      WriteFile("long.ini", "[OCTET L]\r\n" + name + "=3;2;1;1;1;=;" + meaning + "\r\n[BIT L]\r\n" +
                                bit_name + "=3;0;" + meaning + "\r\n");
  std::vector<ElementTrame> frame = Read(path, "L", ';');
  ASSERT_EQ(frame.size(), 1u);
  // Names keep 59 characters and meanings 69, each leaving room for its NUL; bit names and
  // meanings are cut the same way.
  EXPECT_EQ(std::string(frame[0].Nom), name.substr(0, 59));
  EXPECT_EQ(frame[0].ub_Index_Debut, 3);
  EXPECT_EQ(frame[0].ub_Size, 2);
  EXPECT_EQ(std::string(frame[0].Signification), meaning.substr(0, 69));
  EXPECT_EQ(std::string(frame[0].st_Bit[0].Nom), bit_name.substr(0, 59));
  EXPECT_EQ(std::string(frame[0].st_Bit[0].Signification), meaning.substr(0, 69));
  EXPECT_EQ(frame[0].st_Bit[1].Nom[0], '\0');
}

TEST_F(DorvikFrame, ASectionLongerThanTenThousandCharactersIsReadWhole) {
  std::string octet = "[OCTET Big]\r\n";
  const int kElements = 300;
  for (int i = 0; i < kElements; ++i)
    octet += "Element_" + std::to_string(1000 + i) + "=" + std::to_string(i % 256) +
             ";1;0;0;255;=;meaning of this element\r\n";
  // Over 12000 bytes ensures the section passes 10000 characters.
  ASSERT_GT(octet.size(), 12000u);
  const std::string path = WriteFile("big.ini", octet + "[BIT Big]\r\nLast=43;5;end\r\n");
  std::vector<ElementTrame> frame = Read(path, "Big", ';');
  ASSERT_EQ(frame.size(), static_cast<size_t>(kElements));
  EXPECT_EQ(Get_Taille_Trame(frame.data(), kElements), kElements);
  EXPECT_STREQ(frame[kElements - 1].Nom, "Element_1299");
  EXPECT_STREQ(frame[kElements - 1].Signification, "meaning of this element");
  // 299 % 256 = 43, so elements 43 and 299 share start 43.
  EXPECT_EQ(frame[kElements - 1].ub_Index_Debut, 299 % 256);
  // Last goes to element 43, the first with that start, not to 299.
  EXPECT_STREQ(frame[43].st_Bit[5].Nom, "Last");  // the first element starting at 43
  EXPECT_EQ(frame[299].st_Bit[5].Nom[0], '\0');
}

TEST_F(DorvikFrame, BitsGoToTheFirstElementOfTheirStart) {
  const std::string path = WriteFile("starts.ini",
                                     "[OCTET S]\r\n"
                                     "Low=1;1\r\n"
                                     "Wrapped=258;1\r\n"  // kept as start 2
                                     "Two=2;1\r\n"
                                     "[BIT S]\r\n"
                                     "A=2;0;a\r\n"
                                     "B=258;1;b\r\n"  // no element has a start of 258
                                     "C=1;2;c\r\n"
                                     "D=-254;3;d\r\n"
                                     "E=2;4\r\n");
  std::vector<ElementTrame> frame = Read(path, "S", ';');
  ASSERT_EQ(frame.size(), 3u);
  // C's start 1 matches Low, so C names Low's bit 2.
  EXPECT_STREQ(frame[0].st_Bit[2].Nom, "C");
  // A goes to Wrapped, stored with start 2 and listed before Two.
  EXPECT_STREQ(frame[1].st_Bit[0].Nom, "A");
  EXPECT_STREQ(frame[1].st_Bit[0].Signification, "a");
  EXPECT_STREQ(frame[1].st_Bit[4].Nom, "E");
  // B=258 and D=-254 would both be 2 in 8 bits, yet neither lands on Wrapped: a bit line's start
  // is not cut to 8 bits as an element's is.
  EXPECT_EQ(frame[1].st_Bit[1].Nom[0], '\0');
  EXPECT_EQ(frame[1].st_Bit[3].Nom[0], '\0');
  // Two, the second element at start 2, receives no bit.
  EXPECT_TRUE(NoBitNamed(frame[2]));
}

TEST_F(DorvikFrame, AFrameOfMoreThanTenThousandElementsIsRefused) {
  std::string octet = "[OCTET Many]\r\n";
  for (int i = 0; i < 10000; ++i)
    octet += "e" + std::to_string(i) + "=" + std::to_string(i % 256) + ";1\r\n";
  const std::string bits = "[BIT Many]\r\nb=5;3;x\r\n";
  int state = -1;
  std::vector<ElementTrame> frame = Read(WriteFile("many.ini", octet + bits), "Many", ';', &state);
  ASSERT_EQ(state, 0);
  ASSERT_EQ(frame.size(), 10000u);
  // b's start 5 first matches e5, whose start is 5 % 256.
  EXPECT_STREQ(frame[5].st_Bit[3].Nom, "b");
  frame.clear();

  // One more line makes 10001 elements, one past the limit 10000 that was just accepted.
  const std::string path = WriteFile("many.ini", octet + "one=1;1\r\n" + bits);
  StderrCapture shown(PathOf("shown.txt"));
  frame = Read(path, "Many", ';', &state, 1);
  const std::string title = "Erreur allocation m\xE9moire";
  const std::string message = "Le syst\xE8me n'arrive pas \xE0 allouer de la m\xE9moire";
  // With show_error 1 the message reaches stderr as title, ": ", message and a newline.
  EXPECT_EQ(shown.Finish(), title + ": " + message + "\n");
  EXPECT_EQ(state, 1);
  EXPECT_TRUE(frame.empty());
  // The error text joins the same title and message with "." and no newline, and the state is 1.
  EXPECT_EQ(std::string(Get_Error_Ini_File()), title + "." + message);
}

TEST_F(DorvikFrame, NoDataGivesState2AndTheErrorText) {
  // [OCTET Empty] holds only a comment and a blank line, and [BIT Absent] has no OCTET Absent
  // section, so neither frame has data.
  const std::string path =
      WriteFile("nodata.ini", "[OCTET Empty]\r\n; nothing\r\n\r\n[BIT Absent]\r\nb=0;1\r\n");
  const std::string expected_text =
      "Aucune donn\xE9"
      "e n'est disponible.V\xE9rifier le fichier '" +
      path + "' ou la section 'Absent'";
  const std::string expected_popup =
      "Aucune donn\xE9"
      "e n'est disponible: V\xE9rifier le fichier '" +
      path + "' ou la section 'Absent'\n";

  // With show_error 0 nothing reaches stderr, yet the error text is still set.
  StderrCapture quiet(PathOf("quiet.txt"));
  int state = -1;
  Read(path, "Absent", ';', &state, 0);
  EXPECT_EQ(quiet.Finish(), "");
  EXPECT_EQ(state, 2);
  EXPECT_EQ(std::string(Get_Error_Ini_File()), expected_text);

  StderrCapture shown(PathOf("shown.txt"));
  Read(path, "Absent", ';', &state, 1);
  EXPECT_EQ(shown.Finish(), expected_popup);
  EXPECT_EQ(state, 2);

  Read(path, "Empty", ';', &state);  // a section of comments and blank lines holds no data
  EXPECT_EQ(state, 2);
  // A missing file gives the same state 2.
  Read(PathOf("none.ini"), "Absent", ';', &state);
  EXPECT_EQ(state, 2);

  // A long path cannot overflow the error text: it is cut at 256 characters.
  const std::string deep = PathOf(std::string(300, 'd') + ".ini");
  Read(deep, "X", ';', &state);
  EXPECT_EQ(state, 2);
  // A 300-character file name makes the text longer than 256, and exactly 256 characters are kept.
  EXPECT_EQ(std::strlen(Get_Error_Ini_File()), 256u);

  // The same path is rewritten with kDemo so the next read succeeds and resets the error text.
  WriteFile("nodata.ini", kDemo);
  Read(path, "Demo", ';', &state);
  EXPECT_EQ(state, 0);
  EXPECT_STREQ(Get_Error_Ini_File(), ".");  // cleared by a successful read
}

TEST_F(DorvikFrame, NullArgumentsAreNoData) {
  const std::string path = WriteFile("demo.ini", kDemo);
  ElementTrame* elements = nullptr;
  int count = 0;
  // Each null argument returns 2 without storing anything, so elements and count keep their
  // starting null and 0.
  EXPECT_EQ(GetTrameIniFile(nullptr, &elements, &count, path.c_str(), ';', 0), 2);
  EXPECT_EQ(GetTrameIniFile("Demo", &elements, &count, nullptr, ';', 0), 2);
  EXPECT_EQ(GetTrameIniFile("Demo", nullptr, &count, path.c_str(), ';', 0), 2);
  EXPECT_EQ(GetTrameIniFile("Demo", &elements, nullptr, path.c_str(), ';', 0), 2);
  EXPECT_EQ(elements, nullptr);
  EXPECT_EQ(count, 0);
  // FreeTrameIniFile takes null without effect.
  FreeTrameIniFile(nullptr);
}

// --- the element writer ---

TEST_F(DorvikFrame, TheElementWriterWritesNothingAndSaysSo) {
  const std::string path = WriteFile("demo.ini", kDemo);
  const std::string before = ReadFile(path);
  const std::vector<ElementTrame> frame = Read(path, "Demo", ';');
  // A copy of Status with a new meaning, a new start and a named bit 3, so a real change would
  // show in the file.
  ElementTrame changed = frame[0];
  std::strcpy(changed.Signification, "changed");
  changed.ub_Index_Debut = 9;
  std::strcpy(changed.st_Bit[3].Nom, "Added");
  ElementTrame added{};
  std::strcpy(added.Nom, "New");
  added.ub_Size = 2;
  // Nothing it is given is read, not even a name without its NUL.
  ElementTrame unterminated{};
  std::memset(unterminated.Nom, 'n', sizeof unterminated.Nom);
  struct Case {
    const char* frame;
    ElementTrame* element;
    const char* path;
    char separator;
  };
  const std::string absent = PathOf("absent.ini");
  // The cases cover a changed and a new element, another frame, the separators ',' and 0, a null
  // frame and element, and absent and null paths; each returns 1.
  const Case cases[] = {
      {"Demo", &changed, path.c_str(), ';'}, {"Demo", &added, path.c_str(), ','},
      {"Other", &added, path.c_str(), ';'},  {"Demo", &unterminated, path.c_str(), '\0'},
      {nullptr, nullptr, path.c_str(), ';'}, {"Demo", &added, absent.c_str(), ';'},
      {"Demo", &added, nullptr, ';'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WriteElementTrameIniFile(c.frame, c.element, c.path, c.separator), 1)
        << (c.frame ? c.frame : "null") << " " << (c.path ? c.path : "null");
  }
  // The file's bytes equal the snapshot taken before any writer call.
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_FALSE(std::filesystem::exists(absent));
  // Reading again confirms the parsed elements match the first read field by field.
  const std::vector<ElementTrame> again = Read(path, "Demo", ';');
  ASSERT_EQ(again.size(), frame.size());
  for (size_t i = 0; i < frame.size(); ++i) ExpectSameElement(again[i], frame[i]);
}

}  // namespace
