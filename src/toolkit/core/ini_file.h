// In-memory INI file with the rules of the configuration file: 8-bit text, case-insensitive
// section and key names, unknown lines kept in place, CR LF output. No Qt, no locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "toolkit/core/file_io.h"

namespace toolkit {

class IniFile {
 public:
  IniFile() = default;

  // Replaces the content with the parsed text (lines ended by CR LF, LF or CR).
  void SetText(std::string_view text);
  // Reads the whole file; a missing or unreadable file gives an empty INI and false. read, when
  // given, tells why (a FIFO is refused, not waited on; so is a file of more than limit bytes).
  bool LoadFromFile(const std::string& path, FileReadResult* read = nullptr,
                    std::size_t limit = std::string::npos);
  // The file's text: each section as "[name]", its lines, then one empty line; CR LF line ends.
  std::string Text() const;
  // Writes Text() with WriteFileAtomic. False on failure.
  bool SaveToFile(const std::string& path) const;

  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def) const;
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

  // CR, LF and NUL inside a section name, key or value are dropped: a value from outside must not
  // be able to open a section or add a key.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int64_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view key) const;

 private:
  struct Line {
    std::string key;    // empty for a line without '='
    std::string value;  // the value, or the whole line when it has no '='
    bool hasKey = false;
  };
  // Names compared without regard to case, as SameTextCI compares them.
  struct FoldedHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const;
  };
  struct FoldedEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
  };
  // Name -> the index of its first occurrence: a lookup costs the same in a file of any size.
  using Index = std::unordered_map<std::string, std::size_t, FoldedHash, FoldedEqual>;
  struct Section {
    std::string name;
    std::vector<Line> lines;
    Index keys;
  };
  Section& AddSection(std::string name);
  static void AddLine(Section& s, Line line);
  const Section* FindSection(std::string_view name) const;
  Section* FindSection(std::string_view name);
  static const Line* FindKey(const Section& s, std::string_view key);

  std::vector<Section> sections_;
  Index sectionIndex_;
};

// A list stored as a count key and the keys L0 .. L(n-1), one item per key, in list order.
void WriteIniList(IniFile& ini, std::string_view section, std::string_view countKey,
                  const std::vector<std::string>& items);
// Reads the count (default 0) and each item (default ""). A count beyond kMaxIniListItems is
// taken as that many: a damaged file must not make the program build millions of lines.
constexpr int kMaxIniListItems = 65536;
std::vector<std::string> ReadIniList(const IniFile& ini, std::string_view section,
                                     std::string_view countKey);

}  // namespace toolkit
