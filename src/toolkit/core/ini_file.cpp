/*
 * Parses INI text into sections of lines, each with a case-folded hash index from a section or key
 * name to the position of its first occurrence, and writes them back as CR LF text. SetText and
 * LoadFromFile rebuild everything. Reads look up the section, then the key, and fall back to their
 * default. Writes strip line breaks, then update the first matching line or append a new one.
 * Blank lines and ';' comments are not kept.
 */
#include "toolkit/core/ini_file.h"

#include <algorithm>

#include "toolkit/core/byte_string.h"

namespace toolkit {
namespace {

// Keeps every byte but CR, LF and NUL, so "a\r\nb" becomes "ab".
std::string WithoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
  return out;
}

}  // namespace

// Mixes in each byte after UpperByte, so "Key" and "KEY" hash alike; the map finds a name only
// when this hash agrees for names FoldedEqual takes as equal.
std::size_t IniFile::FoldedHash::operator()(std::string_view s) const {
  std::size_t h = 14695981039346656037ull;  // FNV-1a over the upper-cased bytes
  for (char c : s) {
    h ^= UpperByte(static_cast<unsigned char>(c));
    h *= 1099511628211ull;
  }
  return h;
}

bool IniFile::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  return SameTextCI(a, b);
}

// The index holds positions, not pointers, so growth of sections_ leaves it valid; the returned
// reference lasts only until the next AddSection.
IniFile::Section& IniFile::AddSection(std::string name) {
  sectionIndex_.emplace(name, sections_.size());  // a later section of that name is never found
  sections_.push_back({std::move(name), {}, {}});
  return sections_.back();
}

void IniFile::AddLine(Section& s, Line line) {
  if (line.hasKey) s.keys.emplace(line.key, s.lines.size());  // the first of a key is found
  s.lines.push_back(std::move(line));
}

void IniFile::SetText(std::string_view text) {
  sections_.clear();
  sectionIndex_.clear();
  Section* current = nullptr;
  std::size_t pos = 0;
  // The <= makes the text after the last break still form a line; a trailing break adds one more
  // empty pass, which is skipped below.
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimBlanks(text.substr(pos, end - pos));
    // CR LF counts as one break; a lone CR or LF each ends a line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    pos = end + 1;

    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      current = &AddSection(std::string(TrimBlanks(line.substr(1, line.size() - 2))));
      continue;
    }
    if (current == nullptr) continue;  // lines before the first section are dropped
    // Only the first '=' splits, so "a = b=c" gives key "a" and value "b=c".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      AddLine(*current, {"", std::string(line), false});
    } else {
      AddLine(*current, {std::string(TrimBlanks(line.substr(0, eq))),
                         std::string(TrimBlanks(line.substr(eq + 1))), true});
    }
  }
}

bool IniFile::LoadFromFile(const std::string& path, FileReadResult* read, std::size_t limit) {
  std::string text;
  const FileReadResult result = limit == std::string::npos ? ReadRegularFile(path, text)
                                                           : ReadRegularFileUpTo(path, text, limit);
  if (read) *read = result;
  // Runs whatever the result, so the old content is replaced even when reading fails.
  SetText(text);
  return result.ok;
}

// Example: section "A" with x=1 and a keyless line "note" gives "[A]\r\nx=1\r\nnote\r\n\r\n";
// comments read in are gone.
std::string IniFile::Text() const {
  std::string out;
  for (const Section& s : sections_) {
    out += '[';
    out += s.name;
    out += "]\r\n";
    for (const Line& l : s.lines) {
      if (l.hasKey) {
        out += l.key;
        out += '=';
      }
      out += l.value;
      out += "\r\n";
    }
    out += "\r\n";
  }
  return out;
}

bool IniFile::SaveToFile(const std::string& path) const {
  return WriteFileAtomic(path, Text());
}

const IniFile::Section* IniFile::FindSection(std::string_view name) const {
  const auto it = sectionIndex_.find(name);
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

const IniFile::Line* IniFile::FindKey(const Section& s, std::string_view key) {
  const auto it = s.keys.find(key);
  return it == s.keys.end() ? nullptr : &s.lines[it->second];
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  const Section* s = FindSection(section);
  const Line* l = s ? FindKey(*s, key) : nullptr;
  return std::string(l ? std::string_view(l->value) : def);
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t def) const {
  const Section* s = FindSection(section);
  const Line* l = s ? FindKey(*s, key) : nullptr;
  if (!l) return def;
  // A value ParseInteger rejects gives def, as a missing key does.
  return ParseInteger(l->value).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  // Any nonzero integer is true, so "2" reads as true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  const std::string name = WithoutLineBreaks(section);
  const std::string k = WithoutLineBreaks(key);
  Section* s = FindSection(name);
  if (!s) s = &AddSection(name);
  // Only the first line of a repeated key changes; a new key goes to the end of its section, and a
  // new section to the end of the file.
  if (Line* l = const_cast<Line*>(FindKey(*s, k))) {
    l->value = WithoutLineBreaks(value);
  } else {
    AddLine(*s, {k, WithoutLineBreaks(value), true});
  }
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int64_t value) {
  WriteString(section, key, IntToText(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool IniFile::SectionExists(std::string_view section) const {
  return FindSection(section) != nullptr;
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
  const Section* s = FindSection(section);
  return s && FindKey(*s, key);
}

void WriteIniList(IniFile& ini, std::string_view section, std::string_view countKey,
                  const std::vector<std::string>& items) {
  // Example: {"a","b"} writes count 2, L0=a and L1=b. Keys of a longer earlier list stay past L1,
  // but ReadIniList stops at the count.
  ini.WriteInteger(section, countKey, static_cast<std::int64_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i)
    ini.WriteString(section, "L" + IntToText(static_cast<std::int64_t>(i)), items[i]);
}

std::vector<std::string> ReadIniList(const IniFile& ini, std::string_view section,
                                     std::string_view countKey) {
  // A negative count gives an empty list, as the loop never runs.
  const std::int32_t count = std::min(ini.ReadInteger(section, countKey, 0), kMaxIniListItems);
  std::vector<std::string> items;
  for (std::int32_t i = 0; i < count; ++i)
    items.push_back(ini.ReadString(section, "L" + IntToText(i), ""));
  return items;
}

}  // namespace toolkit
