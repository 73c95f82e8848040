// Dorvik's frame-layout reader on any file, and the writer of one element: a read frame is
// either a whole array or a refusal with its error text, and the element writer, which programs
// call and rely on to keep their file, returns 1 and leaves the file as it was.
//
// Input: the separator byte, the frame name up to LF, then the file's text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "dorvik.h"

namespace {

bool SameElement(const ElementTrame& a, const ElementTrame& b) {
  if (std::strncmp(a.Nom, b.Nom, sizeof a.Nom) != 0 || a.ub_Index_Debut != b.ub_Index_Debut ||
      a.ub_Size != b.ub_Size || a.ui_Value_1 != b.ui_Value_1 || a.ui_Value_2 != b.ui_Value_2 ||
      a.ui_Mask != b.ui_Mask || a.cComparateur != b.cComparateur ||
      std::strncmp(a.Signification, b.Signification, sizeof a.Signification) != 0)
    return false;
  for (int k = 0; k < 16; ++k)
    if (std::strncmp(a.st_Bit[k].Nom, b.st_Bit[k].Nom, sizeof a.st_Bit[k].Nom) != 0 ||
        std::strncmp(a.st_Bit[k].Signification, b.st_Bit[k].Signification,
                     sizeof a.st_Bit[k].Signification) != 0)
      return false;
  return true;
}

template <std::size_t N>
bool Terminated(const char (&field)[N]) {
  return std::memchr(field, '\0', N) != nullptr;
}

// Reads the frame; a refusal gives no elements.
std::vector<ElementTrame> Read(const std::string& frame, const std::string& path, char separator) {
  ElementTrame dummy{};
  ElementTrame* elements = &dummy;
  int count = -1;
  const int state = GetTrameIniFile(frame.c_str(), &elements, &count, path.c_str(), separator, 0);
  FUZZ_CHECK(state >= 0 && state <= 2, "state " + std::to_string(state));
  std::vector<ElementTrame> out;
  if (state != 0) {
    FUZZ_CHECK(elements == nullptr && count == 0, "a refusal with elements");
    FUZZ_CHECK(Get_Error_Ini_File()[0] != '\0', "a refusal without its error text");
    return out;
  }
  FUZZ_CHECK(elements != nullptr && count > 0, "a frame read without elements");
  long long size = 0;
  for (int i = 0; i < count; ++i) {
    const ElementTrame& e = elements[i];
    FUZZ_CHECK(Terminated(e.Nom) && Terminated(e.Signification), "a field without its NUL");
    for (const ElementTrameBit& b : e.st_Bit)
      FUZZ_CHECK(Terminated(b.Nom) && Terminated(b.Signification), "a bit without its NUL");
    size += e.ub_Size;
  }
  FUZZ_CHECK(Get_Taille_Trame(elements, count) == size, "Get_Taille_Trame");
  out.assign(elements, elements + count);
  FreeTrameIniFile(elements);
  return out;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

template <std::size_t N>
void Copy(char (&field)[N], std::string_view text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const char separator = static_cast<char>(data[0]);
  const std::string_view rest = fuzz::Text(data + 1, size - 1);
  const std::size_t eol = rest.find('\n');
  if (eol == std::string_view::npos) return 0;
  std::string frame(rest.substr(0, eol));
  frame = frame.c_str();  // the name as the C interface sees it
  const std::string path = fuzz::WriteScratchFile("layout.ini", rest.substr(eol + 1));

  const std::vector<ElementTrame> before = Read(frame, path, separator);

  // An element made from the input: the first one read changed, or a new one.
  ElementTrame e{};
  if (!before.empty()) {
    e = before.front();
    e.ui_Value_1 += 1;
    e.cComparateur = e.cComparateur ? 0 : '=';
  } else {
    Copy(e.Nom, frame.substr(0, 8));
    e.ub_Index_Debut = static_cast<unsigned char>(size);
    e.ub_Size = 8;
    e.ui_Mask = 0xFF;
    Copy(e.Signification, rest.substr(eol + 1, 20));
  }
  Copy(e.st_Bit[size % 16].Nom, frame.substr(0, 10) + "_b");
  const std::string old = FileText(path);
  FUZZ_CHECK(WriteElementTrameIniFile(frame.c_str(), &e, path.c_str(), separator) == 1,
             "the element writer's result");
  FUZZ_CHECK(FileText(path) == old, "the element writer changed the file");
  const std::vector<ElementTrame> after = Read(frame, path, separator);
  FUZZ_CHECK(after.size() == before.size(), "element count");
  for (std::size_t i = 0; i < after.size(); ++i)
    FUZZ_CHECK(SameElement(after[i], before[i]), "element " + std::to_string(i));
  return 0;
}
