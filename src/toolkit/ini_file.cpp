/*
 * Keeps an INI document in memory as ordered sections, each an ordered list of key=value or bare
 * lines, and moves it to and from files. SetText parses and Text writes it back with CR LF line
 * ends; LoadFromFile and SaveToFile wrap them around ReadWholeFile and WriteFileAtomic. Lookups
 * take the first matching section and key. Comments and lines before the first section are not
 * kept.
 */
#include "toolkit/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "toolkit/byte_string.h"

namespace toolkit {
namespace {

// Drops CR, LF and NUL rather than replacing them, so a CR LF between a and b gives ab.
std::string WithoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\r' && c != '\n' && c != '\0') out.push_back(c);
  }
  return out;
}

// Reads a whole regular file. A folder or any other non-regular file counts as unreadable.
bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  char buf[8192];
  while (ok) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      out.append(buf, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  // A failed read leaves out empty, never partly filled.
  if (!ok) out.clear();
  return ok;
}

}  // namespace

void IniFile::SetText(std::string_view text) {
  sections_.clear();
  Section* current = nullptr;
  std::size_t pos = 0;
  // Stops once pos passes the end; a text ending in a line break yields one last empty line, which
  // is skipped below.
  while (pos <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = TrimBlanks(text.substr(pos, end - pos));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    pos = end + 1;

    if (line.empty() || line.front() == ';') continue;
    // A bracketed line always opens a new section, even when the name repeats; lookups then reach
    // only the first section that SameTextCI matches.
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      sections_.push_back({std::string(TrimBlanks(line.substr(1, line.size() - 2))), {}});
      current = &sections_.back();
      continue;
    }
    if (current == nullptr) continue;  // lines before the first section are dropped
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      // A line without '=' is kept whole as a keyless line, and Text writes it back as read,
      // trimmed.
      current->lines.push_back({"", std::string(line), false});
    } else {
      // Splits at the first '=', so a=b=c gives key a and value b=c.
      current->lines.push_back({std::string(TrimBlanks(line.substr(0, eq))),
                                std::string(TrimBlanks(line.substr(eq + 1))), true});
    }
  }
}

bool IniFile::LoadFromFile(const std::string& path) {
  sections_.clear();
  std::string text;
  if (path.empty() || !ReadWholeFile(path, text)) return false;
  SetText(text);
  return true;
}

// Each section is written as its bracketed name, then its lines, then an empty line, all ended by
// CR LF.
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
  for (const Section& s : sections_) {
    if (SameTextCI(s.name, name)) return &s;
  }
  return nullptr;
}

IniFile::Section* IniFile::FindSection(std::string_view name) {
  return const_cast<Section*>(static_cast<const IniFile*>(this)->FindSection(name));
}

const IniFile::Line* IniFile::FindKey(const Section& s, std::string_view key) {
  for (const Line& l : s.lines) {
    if (l.hasKey && SameTextCI(l.key, key)) return &l;
  }
  return nullptr;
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
  // A value that ParseInteger rejects gives def, as a missing key does; ReadBool then reads any
  // nonzero integer as true.
  return ParseInteger(l->value).value_or(def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // Line breaks are stripped from the names and the value, so the saved text reloads as the same
  // section, key and value.
  const std::string name = WithoutLineBreaks(section);
  const std::string k = WithoutLineBreaks(key);
  Section* s = FindSection(name);
  if (!s) {
    sections_.push_back({name, {}});
    s = &sections_.back();
  }
  // An existing key keeps its place in the section; a new one is appended at the section's end.
  if (Line* l = const_cast<Line*>(FindKey(*s, k))) {
    l->value = WithoutLineBreaks(value);
  } else {
    s->lines.push_back({k, WithoutLineBreaks(value), true});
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
  // The count goes under countKey and item i under Li: three items give L0, L1, L2. Higher L keys
  // from a longer list stay but are not read back.
  ini.WriteInteger(section, countKey, static_cast<std::int64_t>(items.size()));
  for (std::size_t i = 0; i < items.size(); ++i)
    ini.WriteString(section, "L" + IntToText(static_cast<std::int64_t>(i)), items[i]);
}

std::vector<std::string> ReadIniList(const IniFile& ini, std::string_view section,
                                     std::string_view countKey) {
  // The count is capped at kMaxIniListItems; a zero or negative count reads no items, and a
  // missing item reads as empty.
  const std::int32_t count = std::min(ini.ReadInteger(section, countKey, 0), kMaxIniListItems);
  std::vector<std::string> items;
  for (std::int32_t i = 0; i < count; ++i)
    items.push_back(ini.ReadString(section, "L" + IntToText(i), ""));
  return items;
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  // Only the owner's write bit is checked; a file that stat cannot reach counts as writable.
  return (st.st_mode & S_IWUSR) == 0;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  // A rename would replace a read-only file; refuse it as an ordinary open for writing would.
  if (path.empty() || IsReadOnlyFile(path)) return false;
  // The temporary file sits beside the target, so the final rename stays within one folder.
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;

  // An existing file keeps its permission bits; a new one gets 0666 less the umask, as a plain
  // create would.
  mode_t mode;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  bool ok = ::fchmod(fd, mode) == 0;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // fsync puts the new bytes on disk before they replace the old file.
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  // rename swaps the whole file in one step, so a reader sees the old text or the new one, never a
  // mix.
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace toolkit
