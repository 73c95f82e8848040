// Frame layouts kept in the two sections "OCTET <frame>" and "BIT <frame>": the reader, its
// companions and the writer of one element.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cvi.h"
#include "dorvik.h"
#include "ini_text.h"
#include "numbers.h"
#include "profile.h"

using namespace dorvik;

namespace {

constexpr size_t kErrorSize = 256;
char g_last_error[kErrorSize + 1] = "";

// Real layouts have tens of elements, and the platform's read of at most 10000 characters never
// gave more than about 3300; a larger section is refused before 2228 bytes are reserved per line.
constexpr size_t kMaxElements = 10000;

struct Entry {
  std::string_view key;
  bool has_equal = false;
  std::string_view value;
};

std::vector<Entry> SplitSectionBuffer(std::string_view buffer) {
  std::vector<Entry> entries;
  size_t pos = 0;
  while (pos < buffer.size()) {
    size_t end = buffer.find('\0', pos);
    if (end == std::string_view::npos) end = buffer.size();
    std::string_view line = buffer.substr(pos, end - pos);
    Entry entry;
    size_t eq = line.find('=');
    entry.key = line.substr(0, eq);
    if (eq != std::string_view::npos) {
      entry.has_equal = true;
      entry.value = line.substr(eq + 1);
    }
    entries.push_back(entry);
    pos = end + 1;
  }
  return entries;
}

// Names and meanings are cut to their field, which always ends with a NUL.
template <size_t N>
void CopyField(char (&field)[N], std::string_view text) {
  size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, N - n);
}

// A separator of 0 is none at all: no field follows the first.
size_t NextSeparator(std::string_view value, size_t from, char separator) {
  if (separator == '\0' || from > value.size()) return std::string_view::npos;
  return value.find(separator, from);
}

void ReadElement(const Entry& entry, char separator, ElementTrame* element) {
  if (!entry.has_equal) return;
  CopyField(element->Nom, entry.key);
  std::string_view v = entry.value;
  if (v.empty()) return;
  element->ub_Index_Debut = static_cast<unsigned char>(LeadingInteger(v));
  size_t p = NextSeparator(v, 0, separator);
  if (p == std::string_view::npos) return;
  element->ub_Size = static_cast<unsigned char>(LeadingInteger(v.substr(p + 1)));
  unsigned int* numbers[] = {&element->ui_Value_1, &element->ui_Value_2, &element->ui_Mask};
  for (unsigned int* number : numbers) {
    p = NextSeparator(v, p + 1, separator);
    if (p == std::string_view::npos) return;
    *number = LeadingInteger(v.substr(p + 1));
  }
  p = NextSeparator(v, p + 1, separator);
  if (p == std::string_view::npos) return;
  // An empty comparator field (the line ends, or the next separator comes at once) is none.
  size_t c = p + 1;
  if (c < v.size() && v[c] != separator) element->cComparateur = v[c];
  p = NextSeparator(v, c, separator);
  if (p == std::string_view::npos) return;
  CopyField(element->Signification, v.substr(p + 1));
}

// The first element of each start value; starts are 8 bits wide.
using StartIndex = std::array<ElementTrame*, 256>;

StartIndex IndexByStart(ElementTrame* elements, size_t count) {
  StartIndex index{};
  for (size_t i = count; i-- > 0;) index[elements[i].ub_Index_Debut] = &elements[i];
  return index;
}

void ReadBit(const Entry& entry, char separator, const StartIndex& starts) {
  if (!entry.has_equal || entry.value.empty()) return;
  std::string_view v = entry.value;
  std::uint32_t start = LeadingInteger(v);
  // A start beyond 8 bits names no element: theirs were cut to 8 bits, the BIT line's is not.
  ElementTrame* element = start < starts.size() ? starts[start] : nullptr;
  if (!element) return;
  size_t p = NextSeparator(v, 0, separator);
  if (p == std::string_view::npos) return;
  std::uint32_t bit = LeadingInteger(v.substr(p + 1));
  if (bit > 15) return;
  CopyField(element->st_Bit[bit].Nom, entry.key);
  p = NextSeparator(v, p + 1, separator);
  if (p == std::string_view::npos) return;
  CopyField(element->st_Bit[bit].Signification, v.substr(p + 1));
}

// Fills zero-filled elements, one per OCTET entry, then their bits.
void FillFrame(const std::vector<Entry>& octet, std::string_view bit_buffer, char separator,
               ElementTrame* elements) {
  for (size_t i = 0; i < octet.size(); ++i) ReadElement(octet[i], separator, &elements[i]);
  const StartIndex starts = IndexByStart(elements, octet.size());
  for (const Entry& entry : SplitSectionBuffer(bit_buffer)) ReadBit(entry, separator, starts);
}

std::string OctetSection(const char* frame) {
  return std::string("OCTET ") + frame;
}
std::string BitSection(const char* frame) {
  return std::string("BIT ") + frame;
}

// The frame as GetTrameIniFile reads it from this text; without its bits when bit_section is null.
std::vector<ElementTrame> FrameOfText(std::string_view text, const std::string& octet_section,
                                      const std::string* bit_section, char separator) {
  std::string octet_buffer = IniSectionBuffer(text, octet_section);
  std::vector<Entry> octet = SplitSectionBuffer(octet_buffer);
  std::vector<ElementTrame> elements(octet.size());
  std::string bit_buffer = bit_section ? IniSectionBuffer(text, *bit_section) : std::string();
  FillFrame(octet, bit_buffer, separator, elements.data());
  return elements;
}

void AppendBounded(std::string_view text, size_t* length) {
  size_t n = std::min(text.size(), kErrorSize - *length);
  std::memcpy(g_last_error + *length, text.data(), n);
  *length += n;
  g_last_error[*length] = '\0';
}

// --- writing one element ---

template <size_t N>
std::optional<std::string_view> FieldText(const char (&field)[N]) {
  size_t n = strnlen(field, N);
  if (n == N) return std::nullopt;  // no NUL: it would not read back whole
  return std::string_view(field, n);
}

// The element as the reader would leave it, or nothing when a field has no NUL.
std::optional<ElementTrame> Normalised(const ElementTrame& in) {
  ElementTrame out{};
  auto nom = FieldText(in.Nom);
  auto meaning = FieldText(in.Signification);
  if (!nom || !meaning) return std::nullopt;
  CopyField(out.Nom, *nom);
  CopyField(out.Signification, *meaning);
  out.ub_Index_Debut = in.ub_Index_Debut;
  out.ub_Size = in.ub_Size;
  out.ui_Value_1 = in.ui_Value_1;
  out.ui_Value_2 = in.ui_Value_2;
  out.ui_Mask = in.ui_Mask;
  out.cComparateur = in.cComparateur;
  for (int k = 0; k < 16; ++k) {
    auto bit_nom = FieldText(in.st_Bit[k].Nom);
    auto bit_meaning = FieldText(in.st_Bit[k].Signification);
    if (!bit_nom || !bit_meaning) return std::nullopt;
    CopyField(out.st_Bit[k].Nom, *bit_nom);
    CopyField(out.st_Bit[k].Signification, *bit_meaning);
  }
  return out;
}

bool SameElement(const ElementTrame& a, const ElementTrame& b) {
  if (std::memcmp(a.Nom, b.Nom, sizeof a.Nom) != 0 || a.ub_Index_Debut != b.ub_Index_Debut ||
      a.ub_Size != b.ub_Size || a.ui_Value_1 != b.ui_Value_1 || a.ui_Value_2 != b.ui_Value_2 ||
      a.ui_Mask != b.ui_Mask || a.cComparateur != b.cComparateur ||
      std::memcmp(a.Signification, b.Signification, sizeof a.Signification) != 0)
    return false;
  return std::memcmp(a.st_Bit, b.st_Bit, sizeof a.st_Bit) == 0;
}

bool IsNamedBit(const ElementTrameBit& bit) {
  return bit.Nom[0] != '\0' || bit.Signification[0];
}

// The OCTET value: the fields up to the last one that is set.
std::optional<std::string> ElementValue(const ElementTrame& e, char separator) {
  int last = e.Signification[0] ? 6
             : e.cComparateur   ? 5
             : e.ui_Mask        ? 4
             : e.ui_Value_2     ? 3
             : e.ui_Value_1     ? 2
             : e.ub_Size        ? 1
                                : 0;
  if (last > 0 && separator == '\0') return std::nullopt;
  std::string value = FormatInt(e.ub_Index_Debut);
  const std::string fields[] = {"",
                                FormatInt(e.ub_Size),
                                FormatInt(e.ui_Value_1),
                                FormatInt(e.ui_Value_2),
                                FormatInt(e.ui_Mask),
                                e.cComparateur ? std::string(1, e.cComparateur) : std::string(),
                                e.Signification};
  for (int f = 1; f <= last; ++f) value.append(1, separator).append(fields[f]);
  // A closing separator keeps a blank comparator from being trimmed away.
  if (last == 5) value.append(1, separator);
  return value;
}

std::string BitValue(const ElementTrame& e, int k, char separator) {
  std::string value = FormatInt(e.ub_Index_Debut);
  value.append(1, separator).append(FormatInt(k));
  if (e.st_Bit[k].Signification[0]) value.append(1, separator).append(e.st_Bit[k].Signification);
  return value;
}

// Index of the first element that starts at `start`.
std::optional<size_t> OwnerOf(const std::vector<ElementTrame>& frame, unsigned start) {
  for (size_t i = 0; i < frame.size(); ++i) {
    if (frame[i].ub_Index_Debut == start) return i;
  }
  return std::nullopt;
}

struct ElementWrite {
  std::string octet_section;
  std::string bit_section;
  char separator;
  ElementTrame element;  // normalised
  std::string octet_value;
  std::vector<std::pair<int, std::string>> bits;  // bit number, BIT value
};

// The text with the element written: its OCTET line replaced in place (or appended) and the BIT
// lines that point at its start (before and after) replaced by its named bits. Nothing when the
// frame would not read back with this element and every other one as they were.
std::optional<std::string> WithElement(const std::string& text, const ElementWrite& w) {
  const ElementTrame& e = w.element;
  std::vector<ElementTrame> before =
      FrameOfText(text, w.octet_section, &w.bit_section, w.separator);

  std::vector<IniLine> lines = ParseIniLines(text);
  std::optional<size_t> index;
  std::optional<size_t> line_of_element;
  if (std::optional<IniSection> octet = FindIniSection(lines, w.octet_section)) {
    std::vector<IniSectionEntry> entries = IniSectionEntries(lines, *octet);
    for (size_t i = 0; i < entries.size() && !index; ++i) {
      if (entries[i].has_equal && SameIniName(entries[i].key, e.Nom)) {
        index = i;
        line_of_element = entries[i].line;
      }
    }
  }
  std::string octet_line = std::string(e.Nom) + "=" + w.octet_value;
  std::string out = index ? WithIniLineReplaced(text, lines[*line_of_element], octet_line)
                          : WithIniEntryAppended(text, w.octet_section, e.Nom, w.octet_value);
  size_t at = index ? *index : before.size();

  // The starts whose BIT lines are this element's: those where it is the first element.
  std::vector<unsigned> starts;
  if (index && OwnerOf(before, before[*index].ub_Index_Debut) == index)
    starts.push_back(before[*index].ub_Index_Debut);
  std::vector<ElementTrame> middle = FrameOfText(out, w.octet_section, nullptr, w.separator);
  if (OwnerOf(middle, e.ub_Index_Debut) == at) starts.push_back(e.ub_Index_Debut);

  std::vector<bool> placed(w.bits.size(), false);
  lines = ParseIniLines(out);
  if (std::optional<IniSection> bit = FindIniSection(lines, w.bit_section)) {
    // Edits from the last line up, so that the offsets of the earlier lines stay valid.
    std::vector<std::pair<size_t, std::optional<std::string>>> edits;
    for (const IniSectionEntry& entry : IniSectionEntries(lines, *bit)) {
      if (!entry.has_equal || entry.value.empty()) continue;
      std::uint32_t start = LeadingInteger(entry.value);
      bool ours = false;
      for (unsigned s : starts) ours = ours || s == start;
      size_t p = NextSeparator(entry.value, 0, w.separator);
      if (!ours || p == std::string_view::npos || LeadingInteger(entry.value.substr(p + 1)) > 15)
        continue;  // the reader skips it too
      std::optional<std::string> replacement;
      for (size_t b = 0; b < w.bits.size() && !replacement; ++b) {
        const char* name = e.st_Bit[w.bits[b].first].Nom;
        if (!placed[b] && SameIniName(entry.key, name)) {
          placed[b] = true;
          replacement = std::string(name) + "=" + w.bits[b].second;
        }
      }
      edits.emplace_back(entry.line, replacement);
    }
    for (auto it = edits.rbegin(); it != edits.rend(); ++it) {
      out = it->second ? WithIniLineReplaced(out, lines[it->first], *it->second)
                       : WithIniLineRemoved(out, lines[it->first]);
    }
  }
  for (size_t b = 0; b < w.bits.size(); ++b) {
    if (!placed[b])
      out =
          WithIniEntryAppended(out, w.bit_section, e.st_Bit[w.bits[b].first].Nom, w.bits[b].second);
  }

  std::vector<ElementTrame> expected = before;
  if (index)
    expected[*index] = e;
  else
    expected.push_back(e);
  std::vector<ElementTrame> after = FrameOfText(out, w.octet_section, &w.bit_section, w.separator);
  if (after.size() != expected.size()) return std::nullopt;
  for (size_t i = 0; i < after.size(); ++i) {
    if (!SameElement(after[i], expected[i])) return std::nullopt;
  }
  return out;
}

}  // namespace

extern "C" {

int GetTrameIniFile(const char* Trame_Name, ElementTrame** Element_Trame, int* Nb_Element_Trame,
                    const char* pathName, char Separateur, int Affichage_Erreur) {
  if (Element_Trame) *Element_Trame = nullptr;
  if (Nb_Element_Trame) *Nb_Element_Trame = 0;
  int state = 0;
  std::unique_lock<std::mutex> serialised;
  try {
    serialised = SerialiseCalls();
    if (!Trame_Name || !pathName || !Element_Trame || !Nb_Element_Trame) {
      state = 2;
    } else {
      // The whole section, up to the bound on its elements (one a line, each ended by a NUL).
      std::string octet_buffer = ProfileGetSection(OctetSection(Trame_Name).c_str(), pathName);
      std::vector<Entry> octet;
      if (static_cast<size_t>(std::count(octet_buffer.begin(), octet_buffer.end(), '\0')) >
          kMaxElements)
        state = 1;
      else if ((octet = SplitSectionBuffer(octet_buffer)).empty())
        state = 2;
      else {
        std::unique_ptr<ElementTrame, decltype(&std::free)> elements(
            static_cast<ElementTrame*>(std::calloc(octet.size(), sizeof(ElementTrame))),
            &std::free);
        if (!elements) {
          state = 1;
        } else {
          std::string bit_buffer = ProfileGetSection(BitSection(Trame_Name).c_str(), pathName);
          FillFrame(octet, bit_buffer, Separateur, elements.get());
          *Nb_Element_Trame = static_cast<int>(octet.size());
          *Element_Trame = elements.release();
        }
      }
    }
  } catch (...) {
    state = 1;  // the only thing that can fail on the way is memory
  }

  const char* title = "";
  std::string message;
  try {
    if (state == 1) {
      title = "Erreur allocation m\xE9moire";
      message = "Le syst\xE8me n'arrive pas \xE0 allouer de la m\xE9moire";
    } else if (state == 2) {
      title =
          "Aucune donn\xE9"
          "e n'est disponible";
      message = std::string("V\xE9rifier le fichier '") + (pathName ? pathName : "") +
                "' ou la section '" + (Trame_Name ? Trame_Name : "") + "'";
    }
  } catch (...) {
    message.clear();  // out of memory: the title alone
  }
  size_t length = 0;
  g_last_error[0] = '\0';
  AppendBounded(title, &length);
  AppendBounded(".", &length);
  AppendBounded(message, &length);
  if (Affichage_Erreur && state != 0) MessagePopup(title, message.c_str());
  return state;
}

int Get_Taille_Trame(ElementTrame* Element_Trame, int Nb_Element_Trame) {
  if (!Element_Trame) return 0;
  long long total = 0;  // 255 per element: an int could overflow on a huge count
  for (int i = 0; i < Nb_Element_Trame; ++i) total += Element_Trame[i].ub_Size;
  return total > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                 : static_cast<int>(total);
}

void FreeTrameIniFile(ElementTrame* Element_Trame) {
  std::free(Element_Trame);
}

char* Get_Error_Ini_File(void) {
  return g_last_error;
}

int WriteElementTrameIniFile(const char* Trame_Name, ElementTrame* Element_Trame,
                             const char* pathName, char Separateur) {
  if (!Trame_Name || !Element_Trame || !pathName) return 0;
  try {
    auto serialised = SerialiseCalls();
    ElementWrite w;
    w.octet_section = OctetSection(Trame_Name);
    w.bit_section = BitSection(Trame_Name);
    w.separator = Separateur;
    if (!IsWritableSectionName(w.octet_section) || !IsWritableSectionName(w.bit_section)) return 0;
    std::optional<ElementTrame> element = Normalised(*Element_Trame);
    if (!element) return 0;
    w.element = *element;
    std::optional<std::string> octet_value = ElementValue(w.element, Separateur);
    if (!octet_value || !IsWritableKey(w.element.Nom) || !IsWritableValue(*octet_value)) return 0;
    w.octet_value = *octet_value;
    for (int k = 0; k < 16; ++k) {
      const ElementTrameBit& bit = w.element.st_Bit[k];
      if (!IsNamedBit(bit)) continue;
      if (Separateur == '\0' || !IsWritableKey(bit.Nom)) return 0;
      w.bits.emplace_back(k, BitValue(w.element, k, Separateur));
      if (!IsWritableValue(w.bits.back().second)) return 0;
    }
    return UpdateIniFile(pathName, [&](const std::string& text) { return WithElement(text, w); })
               ? 1
               : 0;
  } catch (...) {
    return 0;
  }
}

}  // extern "C"
