// The INI engine on any text: the canonical text reads back as itself, every lookup finds the
// first section and the first key of that name in any case, lists read what their keys hold and
// read back what was written.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_support.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/ini_file.h"

namespace {

struct Entry {
  bool hasKey = false;
  std::string key;
  std::string value;
};
struct Section {
  std::string name;
  std::vector<Entry> entries;
};

// The canonical text of IniFile::Text: "[name]" lines, then "key=value" or keyless lines, an
// empty line after each section. In it a key never holds '=' and a keyless line never looks like
// a header, so reading it back needs no other rule.
std::vector<Section> ScanCanonical(std::string_view text) {
  std::vector<Section> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find("\r\n", pos);
    FUZZ_CHECK(end != std::string_view::npos, "a canonical line without CR LF");
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 2;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      out.push_back({std::string(line.substr(1, line.size() - 2)), {}});
    } else if (line.empty()) {
      continue;
    } else {
      FUZZ_CHECK(!out.empty(), "a line before the first section");
      const std::size_t eq = line.find('=');
      if (eq == std::string_view::npos)
        out.back().entries.push_back({false, "", std::string(line)});
      else
        out.back().entries.push_back(
            {true, std::string(line.substr(0, eq)), std::string(line.substr(eq + 1))});
    }
  }
  return out;
}

const Section* FirstSection(const std::vector<Section>& sections, std::string_view name) {
  for (const Section& s : sections)
    if (toolkit::SameTextCI(s.name, name)) return &s;
  return nullptr;
}

const Entry* FirstKey(const Section& s, std::string_view key) {
  for (const Entry& e : s.entries)
    if (e.hasKey && toolkit::SameTextCI(e.key, key)) return &e;
  return nullptr;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(toolkit::UpperByte(static_cast<unsigned char>(c)));
  return out;
}

std::string WithoutLineBreaks(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '\0') out += c;
  return out;
}

// Every lookup of the INI agrees with the scan of its text.
void CheckLookups(const toolkit::IniFile& ini, const std::vector<Section>& sections) {
  const std::string def = "\x01(default)";
  int queries = 0;
  for (const Section& s : sections) {
    for (const std::string& name : {s.name, Upper(s.name)}) {
      FUZZ_CHECK(ini.SectionExists(name), name);
      const Section* first = FirstSection(sections, name);
      for (const Entry& e : s.entries) {
        if (!e.hasKey || ++queries > 400) continue;
        for (const std::string& key : {e.key, Upper(e.key)}) {
          const Entry* found = FirstKey(*first, key);
          FUZZ_CHECK(ini.ValueExists(name, key) == (found != nullptr), name + "/" + key);
          FUZZ_CHECK(ini.ReadString(name, key, def) == (found ? found->value : def),
                     name + "/" + key);
        }
      }
    }
  }
  FUZZ_CHECK(!ini.SectionExists("\x01(absent)"), "an absent section");
}

// Each key taken as the count key of a list: the items are the L<i> keys, "" when absent. Long
// lists cost a lookup an item and find nothing more.
void CheckListReads(const toolkit::IniFile& ini, const std::vector<Section>& sections) {
  int lists = 0;
  for (const Section& s : sections) {
    for (const Entry& e : s.entries) {
      if (!e.hasKey || ++lists > 20) continue;
      const std::int32_t count = ini.ReadInteger(s.name, e.key, 0);
      if (count > 1024) continue;
      const std::vector<std::string> items = toolkit::ReadIniList(ini, s.name, e.key);
      FUZZ_CHECK(items.size() == static_cast<std::size_t>(count < 0 ? 0 : count), e.key);
      for (std::size_t i = 0; i < items.size() && i < 64; ++i)
        FUZZ_CHECK(items[i] == ini.ReadString(s.name, "L" + std::to_string(i), ""), e.key);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  toolkit::IniFile ini;
  ini.SetText(input);
  const std::string text = ini.Text();

  toolkit::IniFile again;
  again.SetText(text);
  FUZZ_CHECK(again.Text() == text, "the canonical text does not read back as itself");

  toolkit::IniFile loaded;
  FUZZ_CHECK(loaded.LoadFromFile(fuzz::WriteScratchFile("fuzz.ini", input)), "LoadFromFile");
  FUZZ_CHECK(loaded.Text() == text, "the file reads otherwise than the text");

  const std::vector<Section> sections = ScanCanonical(text);
  CheckLookups(ini, sections);
  CheckListReads(ini, sections);
  if (sections.empty()) return 0;

  // A list written into the first section reads back with its line breaks dropped (from the
  // section name too: a name holding a NUL names another section when written).
  const std::string listSection = WithoutLineBreaks(sections.front().name);
  std::vector<std::string> items;
  for (const Entry& e : sections.front().entries)
    if (items.size() < 20) items.push_back(e.value);
  items.emplace_back(input.substr(0, 100));
  toolkit::WriteIniList(ini, listSection, "Count", items);
  const std::vector<std::string> back = toolkit::ReadIniList(ini, listSection, "Count");
  FUZZ_CHECK(back.size() == items.size(), "the list's count");
  for (std::size_t i = 0; i < items.size(); ++i)
    FUZZ_CHECK(back[i] == WithoutLineBreaks(items[i]), "item " + std::to_string(i));
  CheckLookups(ini, ScanCanonical(ini.Text()));
  return 0;
}
