// The RF description analysis: compiled records, thresholds, table files and fault lines.
#include "frames/core/rf_analysis.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "frames/core/item_string.h"

namespace {

namespace fs = std::filesystem;

// Builds one RF description named T. Its Preamble, Baudrate, Coding 0 and Fields pairs each end
// with \xAC, and the extra pairs are appended as they are. The defaults give 9600 baud and
// preamble AAAh.
std::string Item(const std::string& fields, const std::string& extra = "",
                 const std::string& baud = "9600", const std::string& preamble = "AAAh") {
  return "Name:T\xAC"
         "Preamble:" +
         preamble +
         "\xAC"
         "Baudrate:" +
         baud +
         "\xAC"
         "Coding:0\xAC"
         "Fields:" +
         fields + "\xAC" + extra;
}

// Passes a default-constructed PwmChips, so these tests do not depend on any window's chip
// settings.
RFAnalysis Analyse(const std::vector<std::string>& items) {
  return AnalyseRFDescriptions(items, PwmChips{});
}

// Gives "ok" on success, otherwise the last log line, which is where the fault message is
// expected.
std::string Fault(const RFAnalysis& a) {
  return a.ok ? "ok" : a.log.back();
}

// Each test gets a fresh directory under /tmp for its table files, created from the XXXXXX
// template and removed with its contents afterwards.
class RFAnalysisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tellavix-rf-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Writes in binary mode so that \r\n and lone \r line endings reach the table reader unchanged.
  // Returns the full path, ready for a field's file column.
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string dir_;
};

// t is the bit time in samples: 9600 baud gives 52, 8600 gives 58 and 1000 gives 500. The expected
// values equal (2k+1)·t/20 rounded to nearest with halves going up. For example, t=58 and k=2 give
// 14.5, so 15.
TEST(RFThresholds, AreExactForEveryBaudRate) {
  struct Case {
    unsigned t;
    std::array<int, 8> thresholds;
  };
  const Case cases[] = {
      {500000 / 9600, {3, 8, 13, 18, 23, 29, 34, 39}},
      {500000 / 8600, {3, 9, 15, 20, 26, 32, 38, 44}},
      {500000 / 1000, {25, 75, 125, 175, 225, 275, 325, 375}},
  };
  for (const Case& c : cases) {
    std::array<int, 8> got{};
    for (int k = 0; k < 8; ++k) got[k] = ThresholdSamples(c.t, k);
    EXPECT_EQ(got, c.thresholds) << c.t;
  }
  // A compiled 9600-baud item carries the same bit time, 52, and the same thresholds as the first
  // case.
  const RFAnalysis a = Analyse({Item("ID;32;0;1;;Y;;;")});
  ASSERT_TRUE(a.ok) << Fault(a);
  EXPECT_EQ(a.table[0].BitTime, 52u);
  EXPECT_EQ(a.table[0].Threshold, (std::array<int, 8>{3, 8, 13, 18, 23, 29, 34, 39}));
}

TEST_F(RFAnalysisTest, CompilesADescription) {
  // Fields are joined by \x86. ID has 32 bits. P has 8 bits, offset -1.5, resolution 0.25 and unit
  // kPa. S has only four columns. T has 8 bits and a table file whose three lines end in \r\n, \n
  // and \r. The expected bit count is 32+8+4+8 = 52.
  const std::string fields =
      "ID;32;0;1;;Y;;;\x86P;8;-1.5;0.25;kPa;p;12;;\x86S;4;0;1\x86"
      "T;8;;;;N;;" +
      File("temp.txt", "cold\r\nwarm\nhot\r") + ";";
  std::string comp;
  // Builds six computed fields, C0 to C5, but the record keeps only the first four.
  for (int i = 0; i < 6; ++i)
    comp += (i ? "\x86" : "") + std::string("C") + char('0' + i) + ";x1*2;;Y;;";
  // The checksum pairs choose method 2 with a poly, an init, an empty Xor, size 16 and mode b. The
  // Mask is stored with its spaces removed and padded with '0' to 56 characters.
  const std::string extra = "FieldsComp:" + comp +
                            "\xAC"
                            "CKS:1\xAC"
                            "Mask:FF 00 FF\xAC"
                            "Method:2\xAC"
                            "Poly:1021h\xAC"
                            "Init:FFFFh\xAC"
                            "Xor:\xAC"
                            "Size:16\xAC"
                            "aCRCx:b\xAC"
                            "PMask:00F\xAC";
  const RFAnalysis a = Analyse({Item(fields, extra)});
  ASSERT_TRUE(a.ok) << Fault(a);
  EXPECT_EQ(a.count, 1);
  const TRXREC& e = a.table[0];
  EXPECT_EQ(e.DescriptionName, "T");
  // With Coding 0, each hex A (1010) becomes 10011001: a 1 bit is the chips 10 and a 0 bit is 01.
  // So AAA gives 24 chips, and PreambleHex drops the h suffix.
  EXPECT_EQ(e.PreambleChips, "100110011001100110011001");
  EXPECT_EQ(e.PreambleChipCount, 24);
  EXPECT_EQ(e.PreambleHex, "AAA");
  EXPECT_EQ(e.ProcessingLetters, "egi");
  EXPECT_EQ(e.FieldCount, 4);
  EXPECT_EQ(e.ExpectedBits, 52);
  EXPECT_EQ(e.FieldOffset[1], -1.5);
  EXPECT_EQ(e.FieldResolution[1], 0.25);
  EXPECT_EQ(e.FieldUnit[1], "kPa");
  EXPECT_EQ(e.FieldDisplay[1], 'P');
  EXPECT_EQ(e.FieldDisplay[2], 0);  // four columns: no display letter, unit or table
  EXPECT_EQ(e.FieldTable[2], -1);
  EXPECT_TRUE(e.HasContentFilter);
  EXPECT_EQ(e.FieldTable[3], 0);  // a table field needs no offset and resolution
  EXPECT_EQ(e.FieldOffset[3], 0.0);
  EXPECT_EQ(e.FieldResolution[3], 1.0);
  EXPECT_EQ(a.tables.Count, 1);
  // The table text splits on \r\n, \n and a lone \r alike, giving three entries without line
  // endings.
  EXPECT_EQ(a.tables.Lists[0], (std::vector<std::string>{"cold", "warm", "hot"}));
  EXPECT_TRUE(e.HasComputed);
  EXPECT_EQ(e.ComputedCount, 4);
  EXPECT_EQ(e.ComputedName[3], "C3");
  EXPECT_EQ(e.ComputedDisplay[0], 'Y');
  EXPECT_TRUE(e.CksEnabled);
  EXPECT_EQ(e.DataMask, "FF00FF" + std::string(50, '0'));
  EXPECT_EQ(e.PreambleMask, "00F");
  EXPECT_EQ(e.CksMethod, 2);
  EXPECT_EQ(e.CrcPoly, 0x1021);
  EXPECT_EQ(e.CrcInit, 0xFFFF);
  // An empty Xor value is read as 0.
  EXPECT_EQ(e.CrcXorOut, 0);
  EXPECT_EQ(e.CrcSize, 16);
  EXPECT_TRUE(e.CrcB);
  EXPECT_EQ(e.LastLevel, -1);
}

TEST_F(RFAnalysisTest, EveryFaultNamesItsItemAndStops) {
  // The loop puts 50 one-bit fields in fifty. The line that follows rebuilds fiftyOne as those 50
  // plus one more.
  std::string fifty, fiftyOne;
  for (int i = 0; i < 51; ++i)
    (i < 50 ? fifty : fiftyOne) += (i ? "\x86" : "") + std::string("F;1;0;1;;Y;;;");
  fiftyOne = fifty +
             "\x86"
             "F;1;0;1;;Y;;;";
  // This path is never created, so a field naming it cannot find its table.
  const std::string missing = dir_ + "/none.txt";
  const std::string table = File("t.txt", "a\n");
  struct Case {
    std::string item;
    std::string fault;  // "ok" when the item compiles
  };
  // Fault messages name the item by its Name. An item without a Name is quoted with empty quotes.
  const std::string pre = "ERROR in RF Config, frame 'T' : ";
  // Preamble cases: the preamble must be present and must be hex with a trailing h, with nothing
  // after it. Processing needs three letters, and EGI is accepted. A field needs at least four
  // columns, with a positive decimal bit count and a decimal offset written with a point.
  const Case cases[] = {
      {"Preamble:AAh\xAC"
       "Coding:0\xAC",
       "ERROR in RF Config, frame '' : Name field is NULL"},
      {Item("ID;8;0;1;;Y;;;", "", "9600", ""), pre + "Preamble field is NULL"},
      {Item("ID;8;0;1;;Y;;;", "", "9600", "12x"), pre + "Syntax error in Preamble field"},
      {Item("ID;8;0;1;;Y;;;", "", "9600", "AAh @ID"), pre + "Syntax error in Preamble field"},
      {Item("ID;8;0;1;;Y;;;", "Processing:eg\xAC"), pre + "Syntax error with Processing method"},
      {Item("ID;8;0;1;;Y;;;", "Processing:EGI\xAC"), "ok"},
      {Item(""), pre + "Fields are NULL"},
      {Item("P;8;"), pre + "Syntax error in field P;8;"},
      {Item("P;8;0;1"), "ok"},
      {Item("P;0;0;1;;Y;;;"), pre + "Syntax error in field P;0;0;1;;Y;;;"},
      {Item("P;-8;0;1;;Y;;;"), pre + "Syntax error in field P;-8;0;1;;Y;;;"},
      {Item("P;;0;1;;Y;;;"), pre + "Syntax error in field P;;0;1;;Y;;;"},
      {Item("P;abc;0;1;;Y;;;"), pre + "Syntax error in field P;abc;0;1;;Y;;;"},
      // Shown in hexadecimal a field may be of any size; a unit or a table needs its value.
      {Item("P;64;0;1;;Y;;;"), "ok"},
      {Item("P;65;0;1;;Y;;;"), "ok"},
      {Item("P;2147483647;0;1;;Y;;;"), "ok"},
      {Item("P;64;0;1;bar;Y;;;"), "ok"},
      {Item("P;72;0;1;bar;Y;;;"),
       pre + "Field of more than 64 bits with a unit : P;72;0;1;bar;Y;;;"},
      {Item("P;64;;;;Y;;" + table + ";"), "ok"},
      {Item("P;65;;;;Y;;" + table + ";"),
       pre + "Field of more than 64 bits with a conversion table : P;65;;;;Y;;" + table + ";"},
      {Item("P;2147483647;0;1;;Y;;;\x86Q;1;0;1;;Y;;;"),
       pre + "Fields of more than 2147483647 bits in all : Q;1;0;1;;Y;;;"},
      {Item("P;8;1,5;1;;Y;;;"), pre + "Syntax error in field P;8;1,5;1;;Y;;;"},
      {Item(fifty), "ok"},
      {Item(fiftyOne), pre + "Number of fields must be <=50"},
      {Item("P;8;0;1;;Y;;" + missing + ";"),
       pre + "Error file in field P;8;0;1;;Y;;" + missing + ";"},
      {Item("ID;8;0;1;;Y;;;", "", "abc"), pre + "Syntax error in Baudrate field"},
      {Item("ID;8;0;1;;Y;;;", "", "0"), pre + "Syntax error in Baudrate field"},
      {"Name:T\xAC"
       "Preamble:AAh\xAC"
       "Baudrate:9600\xAC"
       "Coding:7\xAC"
       "Fields:ID;8;0;1;;Y;;;\xAC",
       pre + "Syntax error in Coding field"},
      {Item("ID;8;0;1;;Y;;;",
            "CKS:1\xAC"
            "PMask:0F\xAC"),
       pre + "PMask length does not fit the Preamble"},
      {Item("ID;8;0;1;;Y;;;",
            "CKS:1\xAC"
            "Method:x\xAC"),
       pre + "Syntax error in Method field"},
      {Item("ID;8;0;1;;Y;;;",
            "CKS:1\xAC"
            "Method:2\xAC"
            "Poly:12H\xAC"),
       pre + "Syntax error in Poly field : 12H"},
      {Item("ID;8;0;1;;Y;;;",
            "CKS:1\xAC"
            "Method:2\xAC"
            "Init:FFFFx\xAC"),
       pre + "Syntax error in Init field : FFFFx"},
      {Item("ID;8;0;1;;Y;;;",
            "CKS:1\xAC"
            "Method:2\xAC"
            "Xor:-h\xAC"),
       pre + "Syntax error in Xor field : -h"},
      {Item("ID;8;0;1;;Y;;;",
            "CKS:0\xAC"
            "Method:2\xAC"
            "Poly:12H\xAC"),
       "ok"},
  };
  // Size cases: sizes above 64 bits pass unless the field has a unit or a table. The bits of all
  // fields together may not exceed 2147483647, and the field that crosses the limit is named.
  // Other cases: at most 50 fields; Baudrate must be a positive number; Coding 7 is refused. With
  // CKS:1, a PMask of two characters does not fit the three-digit preamble, and Method, Poly, Init
  // and Xor are checked. With CKS:0 a bad Poly is ignored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    // A valid item goes first, so each fault must come from the second item. Any failing log still
    // opens with the analysis header.
    const RFAnalysis a = Analyse({Item("ID;8;0;1;;Y;;;"), c.item});
    EXPECT_EQ(Fault(a), c.fault);
    if (!a.ok) {
      EXPECT_EQ(a.log.front(), "----- Rx descriptions analysis -----");
    }
  }
  // A missing table gives three log lines: the header, the not-found line with the path, and the
  // fault line.
  const RFAnalysis a = Analyse({Item("P;8;0;1;;Y;;" + missing + ";")});
  ASSERT_EQ(a.log.size(), 3u);
  EXPECT_EQ(a.log[1], "Table file not found : " + missing);
}

TEST_F(RFAnalysisTest, CountLimits) {
  // An empty list succeeds with a count of 0.
  const RFAnalysis empty = Analyse({});
  EXPECT_TRUE(empty.ok);
  EXPECT_EQ(empty.count, 0);

  // 301 empty items are refused before any item is read: only the header and the count message are
  // logged, with no Name fault.
  const RFAnalysis many = Analyse(std::vector<std::string>(301, ""));
  EXPECT_FALSE(many.ok);
  EXPECT_EQ(many.log, (std::vector<std::string>{
                          "----- Rx descriptions analysis -----",
                          "ERROR in RF Config : Number of RF descriptions must be <=300"}));

  // Every field that names a file takes a slot: the 101st is refused.
  const std::string table = File("t.txt", "a\n");
  // Two items with 50 file fields each use 100 slots and pass, even though every field names the
  // same file. A third item's single file field is refused, and Count stops at 100. A separate
  // analysis starts again from zero.
  std::vector<std::string> items;
  std::string fields;
  for (int i = 0; i < 50; ++i)
    fields += (i ? "\x86" : "") + std::string("F;1;;;;Y;;") + table + ";";
  items.push_back(Item(fields));
  items.push_back(Item(fields));
  EXPECT_TRUE(Analyse(items).ok);
  items.push_back(Item("X;1;;;;Y;;" + table + ";"));
  const RFAnalysis full = Analyse(items);
  EXPECT_EQ(Fault(full),
            "ERROR in RF Config, frame 'T' : Max Table fields reached : X;1;;;;Y;;" + table + ";");
  EXPECT_EQ(full.tables.Count, 100);
  EXPECT_EQ(Analyse({Item("X;1;;;;Y;;" + table + ";")}).tables.Count, 1);
}

// A path stored with backslashes is opened with them read as directory separators. Names keeps the
// stored text unchanged, and the \r\n file gives two entries.
TEST_F(RFAnalysisTest, WindowsTablePathsAreFoundWithSlashes) {
  fs::create_directory(dir_ + "/sub");
  File("sub/p.txt", "zero\r\none\r\n");
  const std::string stored = dir_ + "\\sub\\p.txt";
  const RFAnalysis a = Analyse({Item("P;8;;;;Y;;" + stored + ";")});
  ASSERT_TRUE(a.ok) << Fault(a);
  EXPECT_EQ(a.tables.Names[0], stored);
  EXPECT_EQ(a.tables.Lists[0], (std::vector<std::string>{"zero", "one"}));
}

}  // namespace
