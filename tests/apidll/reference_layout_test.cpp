// The layout tables of the references (docs/ipc.md, docs/libraries.md) against the public
// headers that peers and hosts build with: every field with its offset and size, none left out,
// and the whole size. A table follows its marker line "<!-- layout <struct> <size> -->".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dorvik.h"
#include "marbeck.h"
#include "tellavix/api.h"
#include "tellavix/ipc_block.h"

namespace {

// One member of a struct as the compiler lays it out: its name as written, its byte offset and its
// byte size.
struct Field {
  std::string name;
  std::size_t offset;
  std::size_t size;
};

// Stringizes the member name. sizeof through a null pointer is never evaluated, so it gives the
// member's size without needing an object of T.
#define FIELD(T, m)                                          \
  Field {                                                    \
#m, offsetof(T, m), sizeof(static_cast <T*>(nullptr)->m) \
  }

// One table to check: the document it lives in, the struct name that its marker line must carry,
// the struct's sizeof, and every member the table must list.
struct Layout {
  std::string document;
  std::string name;
  std::size_t size;
  std::vector<Field> fields;
};

// Adding a member to one of these headers needs both a FIELD entry here and a row in the document.
// The test also fails when the table has more named rows than this list.
std::vector<Layout> Layouts() {
  std::vector<Layout> layouts = {
      {"ipc.md",
       "IpcBlock",
       sizeof(IpcBlock),
       {FIELD(IpcBlock, StringIn1), FIELD(IpcBlock, StringIn2), FIELD(IpcBlock, StringIn3),
        FIELD(IpcBlock, StringIn4), FIELD(IpcBlock, ByteIn1), FIELD(IpcBlock, ByteIn2),
        FIELD(IpcBlock, ByteIn3), FIELD(IpcBlock, ByteIn4), FIELD(IpcBlock, StringOut1),
        FIELD(IpcBlock, StringOut2), FIELD(IpcBlock, Reserved1), FIELD(IpcBlock, ByteOut1),
        FIELD(IpcBlock, ByteOut2), FIELD(IpcBlock, Reserved2), FIELD(IpcBlock, ByteOut4),
        FIELD(IpcBlock, Command), FIELD(IpcBlock, Status), FIELD(IpcBlock, FReadSlots1),
        FIELD(IpcBlock, FReadSlots2)}},
      {"libraries.md",
       "TellavixApiBlock",
       sizeof(TellavixApiBlock),
       {FIELD(TellavixApiBlock, StringIn1), FIELD(TellavixApiBlock, StringIn2),
        FIELD(TellavixApiBlock, StringIn3), FIELD(TellavixApiBlock, StringIn4),
        FIELD(TellavixApiBlock, ByteIn1), FIELD(TellavixApiBlock, ByteIn2),
        FIELD(TellavixApiBlock, ByteIn3), FIELD(TellavixApiBlock, ByteIn4),
        FIELD(TellavixApiBlock, StringOut1), FIELD(TellavixApiBlock, StringOut2),
        FIELD(TellavixApiBlock, Reserved1), FIELD(TellavixApiBlock, ByteOut1)}},
      {"libraries.md",
       "ElementTrame",
       sizeof(ElementTrame),
       {FIELD(ElementTrame, Nom), FIELD(ElementTrame, ub_Index_Debut), FIELD(ElementTrame, ub_Size),
        FIELD(ElementTrame, ui_Value_1), FIELD(ElementTrame, ui_Value_2),
        FIELD(ElementTrame, ui_Mask), FIELD(ElementTrame, cComparateur),
        FIELD(ElementTrame, Signification), FIELD(ElementTrame, st_Bit)}},
      {"libraries.md",
       "ElementTrameBit",
       sizeof(ElementTrameBit),
       {FIELD(ElementTrameBit, Nom), FIELD(ElementTrameBit, Signification)}},
  };
  // The slot table documents the 64-bit layout.
  if (sizeof(void*) == 8)
    layouts.push_back({"libraries.md",
                       "TabFileEntry",
                       sizeof(TabFileEntry),
                       {FIELD(TabFileEntry, bFileOpen), FIELD(TabFileEntry, bProtectFile),
                        FIELD(TabFileEntry, ptSystemFileHandle), FIELD(TabFileEntry, uiFileLineMax),
                        FIELD(TabFileEntry, uiFileSizeMax), FIELD(TabFileEntry, sFilePathName),
                        FIELD(TabFileEntry, sFullPathName), FIELD(TabFileEntry, sExtension),
                        FIELD(TabFileEntry, sFirstLineFile), FIELD(TabFileEntry, iCptNbLineFile),
                        FIELD(TabFileEntry, uiCptSizeFile), FIELD(TabFileEntry, iFileNameIndex)}});
  return layouts;
}

// Strips spaces and tabs from both ends; a cell of only blanks gives an empty string, because
// find_first_not_of returns npos.
std::string Trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  const auto e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Splits a table row on '|'. For example "| `x` | 0 | 4 |" gives the cells "`x`", "0" and "4"; the
// trailing bar adds no empty cell, because getline fails once nothing is left.
std::vector<std::string> Cells(const std::string& row) {
  std::vector<std::string> cells;
  std::stringstream in(row.substr(1));  // after the leading '|'
  for (std::string cell; std::getline(in, cell, '|');) cells.push_back(Trim(cell));
  return cells;
}

// What the document's table says: its stated size, and each named row's offset and size.
struct Documented {
  bool found = false;
  std::size_t size = 0;
  std::map<std::string, std::pair<std::size_t, std::size_t>> rows;
  // Rows that lack an offset, size or field column; each is reported as a test failure rather than
  // thrown.
  std::vector<std::string> faults;
};

// rfind(marker, 0) == 0 is a prefix test, so the scan stops at the first line that begins with the
// marker. If the stream runs out first, found stays false. The size is read by stoul from just
// after the marker, which stops at the first non-digit, so the closing " -->" is ignored.
Documented Read(const std::string& document, const std::string& name) {
  Documented d;
  std::ifstream in(std::string(DOCS_DIR) + "/" + document);
  std::string line;
  const std::string marker = "<!-- layout " + name + " ";
  while (std::getline(in, line) && line.rfind(marker, 0) != 0) {
  }
  if (!in) return d;
  d.found = true;
  d.size = std::stoul(line.substr(marker.size()));
  std::vector<std::string> header;
  int offsetColumn = -1, sizeColumn = -1, fieldColumn = -1;
  // The table is the run of lines starting with '|' right after the marker; an empty or other line
  // ends it. Row 0 names the columns, so their order in the document is free.
  for (int k = 0; std::getline(in, line) && !line.empty() && line[0] == '|'; ++k) {
    const std::vector<std::string> cells = Cells(line);
    if (k == 0) {
      for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
        if (cells[c] == "offset") offsetColumn = c;
        if (cells[c] == "size") sizeColumn = c;
        if (cells[c] == "field") fieldColumn = c;
      }
      continue;
    }
    if (k == 1) continue;  // |---:|
    if (offsetColumn < 0 || sizeColumn < 0 || fieldColumn < 0 ||
        static_cast<int>(cells.size()) <= std::max({offsetColumn, sizeColumn, fieldColumn})) {
      d.faults.push_back("a row without offset, size or field: " + line);
      continue;
    }
    const std::string& field = cells[fieldColumn];
    // Only backticked names count as fields; other rows are skipped and never compared. A name
    // given twice keeps its last row, and the map then holds fewer entries.
    if (field.size() < 2 || field.front() != '`' || field.back() != '`') continue;  // padding
    d.rows[field.substr(1, field.size() - 2)] = {std::stoul(cells[offsetColumn]),
                                                 std::stoul(cells[sizeColumn])};
  }
  return d;
}

// For each layout, the test checks the stated size against sizeof and each listed member's offset
// and size against its row. It then compares the counts: with every listed name found in the map,
// an equal count means the table names nothing the header lacks.
TEST(ReferenceLayoutTest, EveryDocumentedFieldSitsWhereTheHeaderPutsIt) {
  for (const Layout& layout : Layouts()) {
    SCOPED_TRACE(layout.document + ": " + layout.name);
    const Documented d = Read(layout.document, layout.name);
    ASSERT_TRUE(d.found) << "no table marked <!-- layout " << layout.name << " ... -->";
    for (const std::string& fault : d.faults) ADD_FAILURE() << fault;
    EXPECT_EQ(d.size, layout.size);
    for (const Field& f : layout.fields) {
      const auto row = d.rows.find(f.name);
      if (row == d.rows.end()) {
        ADD_FAILURE() << f.name << " is not in the table";
        continue;
      }
      EXPECT_EQ(row->second.first, f.offset) << f.name << ": offset";
      EXPECT_EQ(row->second.second, f.size) << f.name << ": size";
    }
    EXPECT_EQ(d.rows.size(), layout.fields.size()) << "the table names fields the header lacks";
  }
}

}  // namespace
