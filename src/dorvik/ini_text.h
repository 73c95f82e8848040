// INI text in memory: lines, sections and keys found the way the private-profile calls find
// them, and the edits a write makes, which leave every other byte of the text as it was.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dorvik {

struct IniLine {
  enum class Kind { kBlank, kHeader, kEntry };
  Kind kind = Kind::kBlank;
  size_t begin = 0;       // content
  size_t end = 0;         // end of content, start of the line break
  size_t next = 0;        // after the line break
  std::string_view name;  // header name, entry key, or the whole entry without '='
  bool has_equal = false;
  size_t value_begin = 0;  // trimmed value, when has_equal
  size_t value_end = 0;
  std::string_view value;
  bool comment = false;  // entry beginning with ';'
};

// Splits on CR LF, LF or CR; blanks are the bytes up to 0x20.
std::vector<IniLine> ParseIniLines(std::string_view text);

// Lines of one section: the header and its body, up to the next header.
struct IniSection {
  size_t header = 0;
  size_t first = 0;  // first body line
  size_t last = 0;   // one past the last body line
};

bool SameIniName(std::string_view a, std::string_view b);  // ASCII, any case

// First section of that name.
std::optional<IniSection> FindIniSection(const std::vector<IniLine>& lines,
                                         std::string_view section);

// Index of the first entry of the key in the section.
std::optional<size_t> FindIniKey(const std::vector<IniLine>& lines, const IniSection& section,
                                 std::string_view key);

// The trimmed value of the key, quotes left as they are.
std::optional<std::string> IniRawValue(std::string_view text, std::string_view section,
                                       std::string_view key);

// One entry of a section read: "key=value" or the line without '=' (comments left out).
struct IniSectionEntry {
  std::string_view key;
  bool has_equal = false;
  std::string_view value;
  size_t line = 0;
};
std::vector<IniSectionEntry> IniSectionEntries(const std::vector<IniLine>& lines,
                                               const IniSection& section);

// A section read: every entry followed by a NUL; empty when the section is absent or empty.
std::string IniSectionBuffer(std::string_view text, std::string_view section);

// Names and values that can be written so that they read back as they are.
bool IsWritableSectionName(std::string_view section);
bool IsWritableKey(std::string_view key);
bool IsWritableValue(std::string_view value);

// Sets the value of the key: in place when the key exists, else appended to its section, or a
// new section at the end of the text. New lines end with CR LF.
std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);

// Appends "key=value" at the end of the section even when the key already exists there.
std::string WithIniEntryAppended(std::string_view text, std::string_view section,
                                 std::string_view key, std::string_view value);

// Replaces the content of one line, keeping its line break.
std::string WithIniLineReplaced(std::string_view text, const IniLine& line,
                                std::string_view content);

// Removes one line with its line break.
std::string WithIniLineRemoved(std::string_view text, const IniLine& line);

}  // namespace dorvik
