/*
 * Parses INI text into lines with byte offsets, finds sections and keys with ASCII case folded,
 * and builds each edited text from slices of the original, so bytes outside the touched span keep
 * their values. ParseIniLines feeds everything else: FindIniSection takes the first header of a
 * name and spans its body to the next header, FindIniKey takes the first entry with '=' in that
 * body, and the With* functions cut the text at the offsets those records hold. Each IniLine holds
 * string_views and offsets into the parsed text, so it must come from the very text it is later
 * applied to.
 */
#include "ini_text.h"

namespace dorvik {
namespace {

// Compared unsigned, so control bytes count as blank while bytes 0x80 and above stay part of names
// and values.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

// Only A-Z fold; every other byte must match exactly.
char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Trims [begin, end) of text in place.
void Trim(std::string_view text, size_t* begin, size_t* end) {
  while (*begin < *end && IsBlank(text[*begin])) ++*begin;
  while (*end > *begin && IsBlank(text[*end - 1])) --*end;
}

// A name with blank ends would lose them when parsed, so it could not read back as written; empty
// counts as trimmed.
bool IsTrimmed(std::string_view s) {
  return s.empty() || (!IsBlank(s.front()) && !IsBlank(s.back()));
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Where a new entry of the section goes: after its last line that is neither blank nor a
// comment, so that blank lines and the comments that head the next section stay below it.
std::string WithEntryInserted(std::string_view text, const std::vector<IniLine>& lines,
                              const IniSection& section, std::string_view key,
                              std::string_view value) {
  // Starting at the header places the entry right after it when the body holds only blanks or
  // comments; e.g. "[A]\r\n;c\r\n\r\n[B]" gets "k=v" after "[A]\r\n", and ";c" stays below it.
  size_t after = section.header;
  for (size_t i = section.first; i < section.last; ++i) {
    if (lines[i].kind == IniLine::Kind::kEntry && !lines[i].comment) after = i;
  }
  const IniLine& line = lines[after];
  std::string out(text.substr(0, line.next));
  // The chosen line ends the text without a break (next equals end), so one is added first to keep
  // the new entry on its own line.
  if (line.next == line.end) out += "\r\n";  // the last line of the text had no line break
  out.append(key).append("=").append(value).append("\r\n");
  out.append(text.substr(line.next));
  return out;
}

std::string WithSectionAppended(std::string_view text, std::string_view section,
                                std::string_view key, std::string_view value) {
  std::string out(text);
  // Empty text gets no leading line break; text without a final break gets one before the header.
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
  out.append("[").append(section).append("]\r\n");
  out.append(key).append("=").append(value).append("\r\n");
  return out;
}

}  // namespace

std::vector<IniLine> ParseIniLines(std::string_view text) {
  std::vector<IniLine> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    IniLine line;
    line.begin = pos;
    size_t brk = text.find_first_of("\r\n", pos);
    if (brk == std::string_view::npos) brk = text.size();
    line.end = brk;
    line.next = brk;
    if (brk < text.size()) {
      line.next = brk + 1;
      // CR LF counts as one break: for "a\r\nb", brk is 1 and next is 3; a lone CR or LF ends the
      // line after one byte.
      if (text[brk] == '\r' && brk + 1 < text.size() && text[brk + 1] == '\n') line.next = brk + 2;
    }
    pos = line.next;

    size_t b = line.begin, e = line.end;
    Trim(text, &b, &e);
    if (b == e) {
      line.kind = IniLine::Kind::kBlank;
    } else if (text[b] == '[') {
      line.kind = IniLine::Kind::kHeader;
      size_t nb = b + 1;
      // The search for ']' stops at the trimmed content end; without ']' the rest of the line is
      // the name, so "[ Main ] x" names "Main" and "[Main" also names "Main".
      size_t ne = text.substr(0, e).find(']', nb);
      if (ne == std::string_view::npos) ne = e;
      Trim(text, &nb, &ne);
      line.name = text.substr(nb, ne - nb);
    } else {
      line.kind = IniLine::Kind::kEntry;
      // Comment lines stay entries so that their key and value are parsed, but section reads and
      // entry insertion skip them.
      line.comment = text[b] == ';';
      // The first '=' splits; later ones stay in the value.
      size_t eq = text.substr(0, e).find('=', b);
      if (eq == std::string_view::npos) {
        line.name = text.substr(b, e - b);
      } else {
        line.has_equal = true;
        size_t kb = b, ke = eq;
        Trim(text, &kb, &ke);
        line.name = text.substr(kb, ke - kb);
        size_t vb = eq + 1, ve = e;
        Trim(text, &vb, &ve);
        // An all-blank value is placed right after '=', so replacing it in "k=   " with 5 gives
        // "k=5   ".
        if (vb == ve) vb = ve = eq + 1;
        line.value_begin = vb;
        line.value_end = ve;
        line.value = text.substr(vb, ve - vb);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

bool SameIniName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

std::optional<IniSection> FindIniSection(const std::vector<IniLine>& lines,
                                         std::string_view section) {
  for (size_t h = 0; h < lines.size(); ++h) {
    // Later sections of the same name are never found; a body ends at the next header of any name.
    if (lines[h].kind != IniLine::Kind::kHeader || !SameIniName(lines[h].name, section)) continue;
    IniSection found;
    found.header = h;
    found.first = h + 1;
    found.last = found.first;
    while (found.last < lines.size() && lines[found.last].kind != IniLine::Kind::kHeader)
      ++found.last;
    return found;
  }
  return std::nullopt;
}

std::optional<size_t> FindIniKey(const std::vector<IniLine>& lines, const IniSection& section,
                                 std::string_view key) {
  for (size_t i = section.first; i < section.last; ++i) {
    const IniLine& line = lines[i];
    // A line without '=' never matches a key, even with the same text.
    if (line.kind == IniLine::Kind::kEntry && line.has_equal && SameIniName(line.name, key))
      return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniRawValue(std::string_view text, std::string_view section,
                                       std::string_view key) {
  std::vector<IniLine> lines = ParseIniLines(text);
  std::optional<IniSection> found = FindIniSection(lines, section);
  if (!found) return std::nullopt;
  std::optional<size_t> at = FindIniKey(lines, *found, key);
  if (!at) return std::nullopt;
  return std::string(lines[*at].value);
}

std::vector<IniSectionEntry> IniSectionEntries(const std::vector<IniLine>& lines,
                                               const IniSection& section) {
  std::vector<IniSectionEntry> entries;
  for (size_t i = section.first; i < section.last; ++i) {
    const IniLine& line = lines[i];
    if (line.kind != IniLine::Kind::kEntry || line.comment) continue;
    entries.push_back({line.name, line.has_equal, line.value, i});
  }
  return entries;
}

std::string IniSectionBuffer(std::string_view text, std::string_view section) {
  std::vector<IniLine> lines = ParseIniLines(text);
  std::optional<IniSection> found = FindIniSection(lines, section);
  std::string buffer;
  if (!found) return buffer;
  for (const IniSectionEntry& entry : IniSectionEntries(lines, *found)) {
    buffer.append(entry.key);
    if (entry.has_equal) buffer.append("=").append(entry.value);
    // Each entry ends with its own NUL; a line without '=' gives its text alone, and "k=" gives
    // "k=" then NUL.
    buffer.push_back('\0');
  }
  return buffer;
}

bool IsWritableSectionName(std::string_view section) {
  // A ']' would end the name early when parsed back.
  return IsTrimmed(section) && !HasLineBreak(section) &&
         section.find(']') == std::string_view::npos;
}

bool IsWritableKey(std::string_view key) {
  // A key holding '=' would split elsewhere, and one opening with '[' would parse as a header.
  return IsTrimmed(key) && !HasLineBreak(key) && key.find('=') == std::string_view::npos &&
         (key.empty() || key.front() != '[');
}

bool IsWritableValue(std::string_view value) {
  return !HasLineBreak(value);
}

std::string WithIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
  std::vector<IniLine> lines = ParseIniLines(text);
  std::optional<IniSection> found = FindIniSection(lines, section);
  if (!found) return WithSectionAppended(text, section, key, value);
  std::optional<size_t> at = FindIniKey(lines, *found, key);
  if (!at) return WithEntryInserted(text, lines, *found, key, value);
  const IniLine& line = lines[*at];
  // Only the value span changes, so the key's spelling, blanks around '=' and the line break stay
  // as they were.
  std::string out(text.substr(0, line.value_begin));
  out.append(value);
  out.append(text.substr(line.value_end));
  return out;
}

std::string WithIniEntryAppended(std::string_view text, std::string_view section,
                                 std::string_view key, std::string_view value) {
  std::vector<IniLine> lines = ParseIniLines(text);
  std::optional<IniSection> found = FindIniSection(lines, section);
  if (!found) return WithSectionAppended(text, section, key, value);
  // Unlike WithIniValue this adds a duplicate, and FindIniKey keeps returning the first one.
  return WithEntryInserted(text, lines, *found, key, value);
}

std::string WithIniLineReplaced(std::string_view text, const IniLine& line,
                                std::string_view content) {
  std::string out(text.substr(0, line.begin));
  out.append(content);
  // Resuming at end keeps the original line break.
  out.append(text.substr(line.end));
  return out;
}

std::string WithIniLineRemoved(std::string_view text, const IniLine& line) {
  std::string out(text.substr(0, line.begin));
  // Resuming at next drops the line break with the line.
  out.append(text.substr(line.next));
  return out;
}

}  // namespace dorvik
