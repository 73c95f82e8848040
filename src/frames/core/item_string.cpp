/*
 * Reads and writes the key ':' value kItemEnd fields of an item string, and cuts list values into
 * elements and joins them back. GetItemField and SetItemField both locate the first "key:" text
 * anywhere in the item, so they always agree on which field a key names. ItemNames reads each
 * item's Name through GetItemField.
 */
#include "frames/core/item_string.h"

std::string GetItemField(std::string_view item, std::string_view key) {
  std::string pattern(key);
  pattern += ':';
  const std::size_t at = item.find(pattern);
  if (at == std::string_view::npos) return {};
  // For item "Name:A" 0xAC and key "Name": at is 0, begin is 5, end is 6, and the result is "A".
  const std::size_t begin = at + pattern.size();
  const std::size_t end = item.find(kItemEnd, begin);
  if (end == std::string_view::npos) return {};
  return std::string(item.substr(begin, end - begin));
}

std::string SetItemField(std::string_view item, std::string_view key, std::string_view value) {
  std::string pattern(key);
  pattern += ':';
  std::string out(item);
  const std::size_t at = out.find(pattern);
  if (at == std::string::npos) {
    // An absent key is appended at the end, so a new field follows every existing one.
    out += pattern;
    out += value;
    out += kItemEnd;
    return out;
  }
  const std::size_t begin = at + pattern.size();
  const std::size_t end = out.find(kItemEnd, begin);
  // A hand-edited last field without its terminator keeps its text after the new value.
  out.replace(begin, end == std::string::npos ? 0 : end - begin, value);
  return out;
}

void SplitText(std::string_view text, char sep, std::vector<std::string>& out) {
  // The separator becomes a line feed, then the text is cut into lines as a string list does.
  const std::size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && text[end] != sep && text[end] != '\r' && text[end] != '\n') ++end;
    out.emplace_back(text.substr(pos, end - pos));
    if (end == text.size()) break;
    const bool cr = text[end] == '\r';
    ++end;
    // A CR LF pair counts as one break: "a" CR LF "b" gives "a" and "b", with no empty element
    // between them.
    if (cr && end < text.size() && (text[end] == '\n' || text[end] == sep)) ++end;
    pos = end;
  }
}

std::vector<std::string> SplitText(std::string_view text, char sep) {
  std::vector<std::string> out;
  SplitText(text, sep, out);
  return out;
}

std::string JoinText(const std::vector<std::string>& elements, char sep) {
  std::string out;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) out += sep;
    out += elements[i];
  }
  return out;
}

std::string ItemNames(const std::vector<std::string>& items) {
  std::string names;
  for (const std::string& item : items) {
    names += GetItemField(item, "Name");
    names += '\n';
  }
  return names;
}
