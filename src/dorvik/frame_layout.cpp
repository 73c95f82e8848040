// Frame layouts kept in the two sections "OCTET <frame>" and "BIT <frame>": the reader, its
// companions and the element writer that writes nothing.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "cvi.h"
#include "dorvik.h"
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

void AppendBounded(std::string_view text, size_t* length) {
  size_t n = std::min(text.size(), kErrorSize - *length);
  std::memcpy(g_last_error + *length, text.data(), n);
  *length += n;
  g_last_error[*length] = '\0';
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

// Test programs written against the library call it and rely on their layout file staying as it
// is: it writes nothing.
int WriteElementTrameIniFile(const char* /*Trame_Name*/, ElementTrame* /*Element_Trame*/,
                             const char* /*pathName*/, char /*Separateur*/) {
  return 1;
}

}  // extern "C"
