// The data logger's core: the .dtlg file, the run check's refusals, the channel of a command,
// the decoding of readings into row attributes and the point count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "calc/calculator.h"
#include "plugins/core/dtlg_check.h"
#include "plugins/core/dtlg_file.h"
#include "plugins/core/dtlg_reading.h"

namespace {

using namespace dtlg;
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Joins the four fields of a command line with the \xAC byte, as the .dtlg file stores them.
std::string Line(const std::string& name, const std::string& command, const std::string& conversion,
                 const std::string& unit) {
  return name + '\xAC' + command + '\xAC' + conversion + '\xAC' + unit;
}

// The commands checked with the default constants.
std::vector<DtlgCommand> Checked(const std::vector<std::string>& lines, Variables& vars) {
  // The conversions read the constants from vars, so the constants are evaluated first. The
  // message is streamed only when the check failed, which is when the optional holds one.
  EvaluateConstants(DefaultDtlgFile().Constants, vars);
  std::vector<DtlgCommand> commands;
  const auto error = CheckCommands(lines, commands);
  EXPECT_FALSE(error) << *error;
  return commands;
}

// A reading's fields are value, stamp, channel and a fourth, and blanks around them are dropped.
// The value 26.195 through x*2 gives 52.39. The stamp 00000000.017 gives 17 ms, written as the six
// digits 000017. Channel 104 picks the command Temp.
TEST(DtlgReading, TheWorkedReadingGivesItsRow) {
  Variables vars;
  const auto commands =
      Checked({Line("Temp", "CONF:VOLT:DC 10,0.01, (@104)", "x*2", "DegC")}, vars);
  const std::string reading = "2.61950000E+01 , 00000000.017 , 104 , 0";
  const DtlgReading r = DecodeReading(reading, commands, vars);
  EXPECT_EQ(r.Time, "000017");
  EXPECT_EQ(r.Port, "104");
  EXPECT_EQ(r.Name, "Temp");
  EXPECT_EQ(r.Value, "52.39");
  EXPECT_EQ(r.Unit, "DegC");
  // The row's attributes come in a fixed order: Channel; Desc, which is 'Dtlg' plus the name;
  // _DTime; Port; the value under the command's name; and the unit under the name plus 'U'. The
  // display pairs the name with the value and the unit run together.
  const DtlgRowParts row = RowParts(r, reading);
  EXPECT_EQ(row.Attributes, (Attributes{{"Channel", "Plugin"},
                                        {"Desc", "DtlgTemp"},
                                        {"_DTime", "000017"},
                                        {"Port", "104"},
                                        {"Temp", "52.39"},
                                        {"TempU", "DegC"}}));
  EXPECT_EQ(row.Display, (std::pair<std::string, std::string>{"Temp", "52.39DegC"}));
  EXPECT_EQ(row.IdText, "DtlgTemp");
}

// A reading that cannot be decoded gets Desc 'Dtlg-' and keeps the reading as Buffer, minus a
// trailing line feed. Port is the third field plus '_Undefined' when that field is a number:
// '105', or '104' with a bad value or stamp. It is '-_Undefined' when the field is missing or is
// no number, as with '1x4', or '104' joined to '9' by a control byte.
TEST(DtlgReading, ReadingsWithoutAValueGiveTheUndefinedRow) {
  struct Case {
    const char* reading;
    const char* desc;
    const char* port;
    const char* buffer;
  };
  // Each of these stopped the run's polling with a conversion error before.
  const Case cases[] = {
      {"1.0,2", "Dtlg-", "-_Undefined", "1.0,2"},                                    // short
      {"", "Dtlg-", "-_Undefined", ""},                                              // empty
      {"+1.0,00000000.017,105", "Dtlg-", "105_Undefined", "+1.0,00000000.017,105"},  // no command
      {"+1.0 VDC,00000000.017,104", "Dtlg-", "104_Undefined", "+1.0 VDC,00000000.017,104"},
      {"+1.0,0000000x.017,104", "Dtlg-", "104_Undefined", "+1.0,0000000x.017,104"},
      {"+1.0,00000000.017,1x4", "Dtlg-", "-_Undefined", "+1.0,00000000.017,1x4"},
      // A double quote stays (the row writer escapes it); a control byte inside becomes '_'.
      {"\"1\",0.017,104\n", "Dtlg-", "104_Undefined", "\"1\",0.017,104"},
      {"+1.0,00000000.017,104\x01"
       "9",
       "Dtlg-", "-_Undefined", "+1.0,00000000.017,104_9"},
  };
  Variables vars;
  const auto commands = Checked({Line("Temp", "CONF:VOLT:DC (@104)", "x*2", "DegC")}, vars);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reading);
    // RowParts also gets the raw reading, for the Buffer attribute.
    const DtlgRowParts row = RowParts(DecodeReading(c.reading, commands, vars), c.reading);
    EXPECT_EQ(
        row.Attributes,
        (Attributes{
            {"Channel", "Plugin"}, {"Desc", c.desc}, {"Port", c.port}, {"Buffer", c.buffer}}));
    // Such a row has no display pair and counts under the ID 'Dtlg-'.
    EXPECT_TRUE(row.Display.first.empty());
    EXPECT_EQ(row.IdText, "Dtlg-");
  }
}

// The stamp is seconds, turned into whole milliseconds and padded to at least six digits. '12.5'
// gives 12500, '.25' gives 250, '1.' gives 1000, and '0.0125' gives 12, dropping the half
// millisecond. One leading '+' is allowed. A second sign or point, a letter, no digit at all, or a
// sign after the point gives '-'.
TEST(DtlgReading, StampsAreSecondsWhateverTheirDecimals) {
  Variables vars;
  const auto commands = Checked({Line("T", "CONF:TEMP TC,K,(@104)", "x", "C")}, vars);
  const std::pair<const char*, const char*> cases[] = {
      {"00000012.345", "012345"},
      {"12.5", "012500"},
      {"17", "017000"},
      {"1.", "001000"},
      {".25", "000250"},
      {"+2.5", "002500"},
      {"0.0125", "000012"},
      {"1.2.3", "-"},
      {"1.5x", "-"},
      {".", "-"},
      {"", "-"},
      {"-", "-"},
      {"+-1.0", "-"},
      {".+40", "-"},
  };
  for (const auto& [stamp, time] : cases)
    EXPECT_EQ(DecodeReading(std::string("+1.0,") + stamp + ",104", commands, vars).Time, time)
        << stamp;
}

TEST(DtlgReading, TheFirstCommandOfTheChannelWinsAndStampsKeepTheirDigits) {
  Variables vars;
  const auto commands = Checked({Line("Scan", "ROUT:SCAN (@104,105)", "x+1", "V"),
                                 Line("Temp", "CONF:TEMP TC,K,(@104)", "x*2", "DegC"),
                                 Line("Volt", "CONF:VOLT:DC (@105)", "x/2", "V")},
                                vars);
  EXPECT_EQ(commands[0].Channel, 104);
  const DtlgReading a = DecodeReading("+3.0,12345678.901,104\n", commands, vars);
  EXPECT_EQ(a.Name, "Scan");
  EXPECT_EQ(a.Value, "4");
  EXPECT_EQ(a.Time, "12345678901");  // beyond 32 bits
  // The scan list's further channels are not the command's; a trailing LF ends the reading.
  const DtlgReading b = DecodeReading("-1.5E+00,00000001.034,105\n", commands, vars);
  EXPECT_EQ(b.Name, "Volt");
  EXPECT_EQ(b.Value, "-0.75");
  EXPECT_EQ(b.Time, "001034");
  // A formula that fails for this x writes the calculator's error as the value.
  const auto log = Checked({Line("L", "CONF:VOLT:DC (@101)", "LN(x)", "V")}, vars);
  EXPECT_EQ(DecodeReading("-1,0.017,101", log, vars).Value, "ER logarithme");
}

// The channel is the number right after '(@', at most three digits, so '1041' gives 104. A command
// without '@' gives -1. An '@' followed by no digit, even by a blank first, gives no value.
TEST(DtlgCheck, CommandChannels) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"CONF:VOLT:DC 10,0.01, (@104)", 104},
      {"ROUT:SCAN (@104,105)", 104},
      {"CONF:TEMP TC,K,(@1041)", 104},  // three digits at most
      {"INIT", -1},
      {"ROUT:SCAN (@)", std::nullopt},
      {"ROUT:SCAN (@ 104)", std::nullopt},
  };
  for (const auto& [command, channel] : cases)
    EXPECT_EQ(CommandChannel(command), channel) << command;
}

// Every refusal reads 'ERROR with <field> field in command <n>', counting n from 1, with the
// reason in parentheses where there is one. A name must be letters, digits and '_', must be an XML
// name with no leading digit, and must not be one of the row's own attributes. A line without a
// command field, or with an empty one, is refused on Command. A unit with a blank or a double
// quote is refused on Unit.
TEST(DtlgCheck, RefusalsNameTheCommand) {
  const std::string ok = Line("Temp", "CONF:VOLT:DC (@104)", "x*2", "DegC");
  struct Case {
    std::vector<std::string> lines;
    const char* error;
  };
  const Case cases[] = {
      {{ok, ""}, "ERROR with Name field in command 2 (the line is empty)"},
      {{"\xAC"
        "INIT"},
       "ERROR with Name field in command 1 (the name is empty)"},
      {{"Te mp\xAC"
        "INIT"},
       "ERROR with Name field in command 1 (a name is letters, digits and '_' only)"},
      {{"..\\x\xAC"
        "INIT"},
       "ERROR with Name field in command 1 (a name is letters, digits and '_' only)"},
      {{"Temp\"\xAC"
        "INIT"},
       "ERROR with Name field in command 1 (a name is letters, digits and '_' only)"},
      // Names an XML reader would refuse in the rows, or that repeat one of the row's attributes.
      {{"1st\xAC"
        "INIT"},
       "ERROR with Name field in command 1 ('1st' is not an XML name (letters, digits, '_', '-' "
       "and '.', not beginning with a digit, '-' or '.'))"},
      {{ok,
        "Port\xAC"
        "INIT"},
       "ERROR with Name field in command 2 ('Port' is an attribute that every row has)"},
      {{"_DTime\xAC"
        "INIT"},
       "ERROR with Name field in command 1 ('_DTime' is an attribute that every row has)"},
      {{"Temp"}, "ERROR with Command field in command 1"},
      {{"Temp\xAC"}, "ERROR with Command field in command 1"},
      {{"NewCommand\xAC\xAC\xAC"}, "ERROR with Command field in command 1"},
      {{ok, Line("T", "ROUT:SCAN (@x)", "", "")},
       "ERROR with Command field in command 2 (no channel number after '@')"},
      {{Line("T", "CONF:VOLT:DC (@104)", "x*2", "Deg C")}, "ERROR with Unit field in command 1"},
      {{Line("T", "CONF:VOLT:DC (@104)", "x*2", "V\"")}, "ERROR with Unit field in command 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::vector<DtlgCommand> commands;
    const auto error = CheckCommands(c.lines, commands);
    // ASSERT ends the case before *error is read when no message came.
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.error);
    // A refusal leaves the list empty even when earlier lines passed, as the cases whose first
    // line is valid show.
    EXPECT_TRUE(commands.empty());
  }
}

// The check looks at no conversion: one that never evaluates (a formula that is wrong, a name
// that is no constant) gives the calculator's error as its channel's value, reading after
// reading, and the other channels convert as usual.
TEST(DtlgCheck, AcceptsEveryConversionAndEachReadingCarriesItsOwnResult) {
  Variables vars;
  auto constants = DefaultDtlgFile().Constants;
  // Gain takes the first constant's slot, so with x = 2 the first conversion gives 2*2.5 + PI =
  // 8.141592654.
  constants[0] = {"Gain", "2.5"};
  // 0 means every constant is a number.
  EXPECT_EQ(EvaluateConstants(constants, vars), 0);
  std::vector<DtlgCommand> commands;
  EXPECT_FALSE(CheckCommands(
      {Line("A", "CONF:VOLT:DC (@101)", "x*Gain+PI", "V"),
       Line("B", "CONF:VOLT:DC (@102)", "LN(x-1)", "V"),
       Line("C", "CONF:VOLT:DC (@103)", "1/(x-1)", "V"),
       Line("D", "CONF:VOLT:DC (@104)", "x*", "V"), Line("E", "CONF:VOLT:DC (@105)", "y*2", "V"),
       Line("F", "CONF:VOLT:DC (@106)", "(x*2", "V"), Line("Start", "INIT", "", "")},
      commands));
  // All seven lines are accepted, including the formulas that cannot evaluate. INIT names no
  // channel and gets -1.
  ASSERT_EQ(commands.size(), 7u);
  EXPECT_EQ(commands[3].Conversion, "x*");
  EXPECT_EQ(commands[6].Channel, -1);
  // Each reading is decoded on its own, and a failure carries nothing over. On 104 'x*' gives its
  // error both times, and on 105 the unknown 'y' gives its error. LN(2-1) gives 0, and x = 3
  // through 1/(x-1) gives 0.5.
  const std::pair<const char*, const char*> readings[] = {
      {"2,0.017,101", "8.141592654"}, {"2,0.018,104", "ER parameter"},
      {"2,0.019,102", "0"},           {"2,0.020,105", "ER calc"},
      {"2,0.021,106", "ER ( or )"},   {"3,0.022,104", "ER parameter"},
      {"3,0.023,103", "0.5"},
  };
  for (const auto& [reading, value] : readings) {
    SCOPED_TRACE(reading);
    EXPECT_EQ(DecodeReading(reading, commands, vars).Value, value);
  }
}

// x holds slot 1 and the constant at index k holds slot k+2. So 'abc' at index 2 (C) gives 4. With
// '1,5' also refused at index 4 (E), the result is the later slot, 6. All names are set anyway:
// Count is 7, x is at slot 1 and C at slot 4.
TEST(DtlgCheck, AConstantThatIsNoNumberGivesItsSlotAndTheLastWins) {
  Variables vars;
  auto constants = DefaultDtlgFile().Constants;
  constants[2].Value = "abc";
  EXPECT_EQ(EvaluateConstants(constants, vars), 4);
  constants[4].Value = "1,5";
  EXPECT_EQ(EvaluateConstants(constants, vars), 6);
  EXPECT_EQ(vars.Count, 7);
  EXPECT_EQ(vars.Name[1], "x");
  EXPECT_EQ(vars.Name[4], "C");
}

// Seventy commands, for channels 101 to 170, are all kept. The reading on 170 finds the last
// command and gives 1 + 170 = 171.
TEST(DtlgCheck, MoreCommandsThanTheOldTableHeld) {
  std::vector<std::string> lines;
  for (int c = 101; c <= 170; ++c)
    lines.push_back(Line("M" + std::to_string(c), "CONF:VOLT:DC (@" + std::to_string(c) + ")",
                         "x+" + std::to_string(c), "V"));
  Variables vars;
  const auto commands = Checked(lines, vars);
  ASSERT_EQ(commands.size(), 70u);
  const DtlgReading r = DecodeReading("1,0.017,170", commands, vars);
  EXPECT_EQ(r.Name, "M170");
  EXPECT_EQ(r.Value, "171");
}

// The count is the first line read as a signed integer, with blanks around it allowed: ' 1\nSDSD'
// gives 1 and '-2' gives -2. A blank first line, letters, a decimal, a lone sign or two signs give
// no count.
TEST(DtlgReading, PointCounts) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {{" 1\nSDSD\n ", 1},
                                                                       {"0 ", 0},
                                                                       {"+3\n", 3},
                                                                       {"-2", -2},
                                                                       {"", std::nullopt},
                                                                       {" \r\n", std::nullopt},
                                                                       {"junk", std::nullopt},
                                                                       {"1.5", std::nullopt},
                                                                       {"+", std::nullopt},
                                                                       {"+-2", std::nullopt}};
  for (const auto& [reply, count] : cases) EXPECT_EQ(ParsePointCount(reply), count) << reply;
}

// Each test gets its own folder from mkdtemp, which turns the six X's into a unique name and
// creates the folder.
class DtlgFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tellavix-dtlg-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  // The owner's permissions are added to the folder before remove_all takes it, with everything
  // inside.
  void TearDown() override {
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir_);
  }
  // Puts a name inside the test's folder.
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Reads the file's bytes as they are, CR LF included.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dir_;
};

// The existing [COMMANDS] keeps its own key Note and gets Nbr, L0 and L1 after it, and [OTHER]
// stays. [CONSTANTS], absent before, is appended last with all six pairs; the defaults are A to F,
// each 0. Each section written ends with a blank line.
TEST_F(DtlgFileTest, SavesInTheFilesOrderAndKeepsOtherKeys) {
  const std::string path = Path("bench.dtlg");
  std::ofstream(path, std::ios::binary) << "[COMMANDS]\r\nNote=kept\r\n[OTHER]\r\nK=V\r\n";
  DtlgFile file = DefaultDtlgFile();
  file.Constants[1] = {"Gain", "2.5"};
  file.Commands = {Line("Temp", "CONF:VOLT:DC (@104)", "x*2", "DegC"), "Start\xACINIT\xAC\xAC"};
  ASSERT_TRUE(SaveDtlgFile(path, file));
  EXPECT_EQ(Read(path),
            "[COMMANDS]\r\nNote=kept\r\nNbr=2\r\nL0=Temp\xAC"
            "CONF:VOLT:DC (@104)\xACx*2\xAC"
            "DegC\r\nL1=Start\xACINIT\xAC\xAC\r\n\r\n[OTHER]\r\nK=V\r\n\r\n[CONSTANTS]\r\n"
            "C1Name=A\r\nC1Value=0\r\nC2Name=Gain\r\nC2Value=2.5\r\nC3Name=C\r\nC3Value=0\r\n"
            "C4Name=D\r\nC4Value=0\r\nC5Name=E\r\nC5Value=0\r\nC6Name=F\r\nC6Value=0\r\n\r\n");
  // Loading the saved file gives back the same command lines and the changed constant.
  DtlgFile back;
  ASSERT_EQ(LoadDtlgFile(path, back), LoadResult::Loaded);
  EXPECT_EQ(back.Commands, file.Commands);
  EXPECT_EQ(back.Constants[1].Name, "Gain");
  EXPECT_EQ(back.Constants[1].Value, "2.5");
}

// Nbr says three but L2 is absent, so the third command is an empty line. Without [CONSTANTS],
// each constant keeps its default. The run check then refuses that empty third line.
TEST_F(DtlgFileTest, MissingKeysTakeTheirDefaults) {
  const std::string path = Path("short.dtlg");
  std::ofstream(path, std::ios::binary) << "[COMMANDS]\r\nNbr=3\r\nL0=A\xAC"
                                           "INIT\r\nL1=B\xAC"
                                           "INIT\r\n";
  DtlgFile file;
  ASSERT_EQ(LoadDtlgFile(path, file), LoadResult::Loaded);
  ASSERT_EQ(file.Commands.size(), 3u);
  EXPECT_EQ(file.Commands[2], "");
  EXPECT_EQ(file.Constants[5].Name, "F");
  EXPECT_EQ(file.Constants[5].Value, "0");
  std::vector<DtlgCommand> commands;
  EXPECT_EQ(CheckCommands(file.Commands, commands),
            std::optional<std::string>("ERROR with Name field in command 3 (the line is empty)"));
}

// A missing file is told apart from one that cannot be read, here a folder, which also sets a
// message. A save into a missing folder, or onto a read-only file, fails and leaves the file's
// bytes as they were.
TEST_F(DtlgFileTest, FailuresLeaveFilesAsTheyWere) {
  DtlgFile file;
  EXPECT_EQ(LoadDtlgFile(Path("none.dtlg"), file), LoadResult::Missing);
  std::filesystem::create_directory(Path("folder.dtlg"));
  std::string error;
  EXPECT_EQ(LoadDtlgFile(Path("folder.dtlg"), file, &error), LoadResult::Unreadable);
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(SaveDtlgFile(Path("no/such/folder.dtlg"), DefaultDtlgFile()));
  const std::string locked = Path("locked.dtlg");
  std::ofstream(locked, std::ios::binary) << "[COMMANDS]\r\nNbr=0\r\n";
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
  EXPECT_FALSE(SaveDtlgFile(locked, DefaultDtlgFile()));
  EXPECT_EQ(Read(locked), "[COMMANDS]\r\nNbr=0\r\n");
  // Far larger than any bench's file: refused before it is read, and never rewritten.
  const std::string huge = Path("huge.dtlg");
  std::ofstream(huge, std::ios::binary) << "[COMMANDS]\r\nNbr=0\r\n";
  // One byte over kDtlgFileMax: 1048576 + 1 = 1048577, as the message shows.
  std::filesystem::resize_file(huge, kDtlgFileMax + 1);
  error.clear();
  EXPECT_EQ(LoadDtlgFile(huge, file, &error), LoadResult::Unreadable);
  EXPECT_EQ(error, "the file is too large (1048577 bytes, at most 1048576)");
  EXPECT_FALSE(SaveDtlgFile(huge, DefaultDtlgFile()));
  EXPECT_EQ(std::filesystem::file_size(huge), static_cast<std::uintmax_t>(kDtlgFileMax + 1));
}

}  // namespace
