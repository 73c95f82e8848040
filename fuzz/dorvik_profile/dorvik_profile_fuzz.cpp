// Dorvik's typed INI calls on any file: reads stay within their buffers and give the default for
// an absent key (a double its two-decimal text, read as a stored one), and what a write accepts
// reads back (a string as written when it has no surrounding blanks or quotes, numbers and
// booleans as their values); a refused write leaves the file as it was.
//
// Input: a flag byte, then the section, the key and the value (one a line), then the file's text.
#include <cmath>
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

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool ReadsBackAsWritten(const std::string& v) {
  if (!v.empty() &&
      (static_cast<unsigned char>(v.front()) <= ' ' || static_cast<unsigned char>(v.back()) <= ' '))
    return false;
  return !(v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
}

void Reads(const char* s, const char* k, const char* path) {
  char dflt[] = "default";
  char text[100 + 16];
  std::memset(text, 0x55, sizeof text);
  GetStringIniFile(s, k, dflt, text, path);
  FUZZ_CHECK(std::memchr(text, '\0', 100) != nullptr, "a string past its 100 characters");
  for (std::size_t i = 100; i < sizeof text; ++i) FUZZ_CHECK(text[i] == 0x55, "written past 100");
  unsigned int u = 0;
  GetIntIniFile(s, k, 7, &u, path);
  for (int format = 0; format < 3; ++format) {
    unsigned int b = 1000;
    GetByteIniFile(s, k, 1000, &b, path, format);
    FUZZ_CHECK(b == 1000 || b <= 255, "a byte above 255");
  }
  int flag = 5;
  GetBooleanIniFile(s, k, 5, &flag, path);
  double d = 0;
  GetDoubleIniFile(s, k, 1.5, &d, path);
  ExistSectionIniFile(s, path);
}

// Runs one write; a refusal must leave the file untouched.
template <typename Write>
bool Written(const std::string& path, Write write) {
  const std::string old = FileText(path);
  if (write() == 1) return true;
  FUZZ_CHECK(FileText(path) == old, "a refused write changed the file");
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const unsigned flags = data[0];
  const std::string_view rest = fuzz::Text(data + 1, size - 1);
  std::vector<std::string> names;
  std::size_t pos = 0;
  while (names.size() < 3) {
    const std::size_t eol = rest.find('\n', pos);
    if (eol == std::string_view::npos) return 0;
    names.emplace_back(rest.substr(pos, eol - pos));
    names.back() = names.back().c_str();  // as the C interface sees them
    pos = eol + 1;
  }
  const std::string path = fuzz::WriteScratchFile("profile.ini", rest.substr(pos));
  const char* s = names[0].c_str();
  const char* k = names[1].c_str();
  std::string value = names[2];

  Reads(s, k, path.c_str());
  // An absent key gives the default.
  unsigned int u = 0;
  GetIntIniFile(s,
                "\x01"
                "absent",
                4242, &u, path.c_str());
  FUZZ_CHECK(u == 4242, "the default of an absent key");
  double absent = 0;
  GetDoubleIniFile(s,
                   "\x01"
                   "absent",
                   2.345678, &absent, path.c_str());
  FUZZ_CHECK(absent == 2.35, "the default of an absent double: " + std::to_string(absent));

  char text[100];
  switch (flags % 5) {
    case 0:
      if (Written(path, [&] { return WriteStringIniFile(s, k, value.data(), path.c_str()); }) &&
          ReadsBackAsWritten(value)) {
        char dflt[] = "";
        GetStringIniFile(s, k, dflt, text, path.c_str());
        FUZZ_CHECK(value.substr(0, 99) == text, "string read back: " + std::string(text));
      }
      break;
    case 1: {
      const int v = static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
      if (Written(path, [&] { return WriteIntIniFile(s, k, v, path.c_str()); })) {
        GetIntIniFile(s, k, 0, &u, path.c_str());
        FUZZ_CHECK(u == static_cast<unsigned int>(v), "integer read back");
      }
      break;
    }
    case 2: {
      const int v = static_cast<int>(flags >> 3) * 9 - 10;  // some outside 0..255
      const int format = (flags >> 2) & 1;
      if (Written(path, [&] { return WriteByteIniFile(s, k, v, path.c_str(), format); })) {
        GetByteIniFile(s, k, 1000, &u, path.c_str(), format);
        FUZZ_CHECK(u == static_cast<unsigned int>(v), "byte read back");
      }
      break;
    }
    case 3: {
      const int v = flags & 8 ? 1 : 0;
      if (Written(path, [&] { return WriteBooleanIniFile(s, k, v, path.c_str()); })) {
        int b = 5;
        GetBooleanIniFile(s, k, 5, &b, path.c_str());
        FUZZ_CHECK(b == v, "boolean read back");
      }
      break;
    }
    default: {
      const double v = std::strtod(value.c_str(), nullptr);
      if (std::isfinite(v) && std::fabs(v) < 1e12 &&
          Written(path, [&] { return WriteDoubleIniFile(s, k, v, path.c_str()); })) {
        double d = 0;
        GetDoubleIniFile(s, k, 0, &d, path.c_str());
        FUZZ_CHECK(std::fabs(d - v) <= 0.005 + 1e-9 * std::fabs(v), "double read back");
      }
      break;
    }
  }
  Reads(s, k, path.c_str());
  return 0;
}
