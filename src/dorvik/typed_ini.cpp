// Typed INI access: one key at a time, each type with its own text form.
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "cvi.h"
#include "dorvik.h"
#include "numbers.h"
#include "profile.h"

using namespace dorvik;

namespace {

// Nothing may leave the library through its C interface: any failure is the call's failure.
template <typename R, typename Body>
R Guarded(R failure, Body body) {
  try {
    auto serialised = SerialiseCalls();
    return body();
  } catch (...) {
    return failure;
  }
}

template <typename Body>
void Guarded(Body body) {
  try {
    auto serialised = SerialiseCalls();
    body();
  } catch (...) {
  }
}

// The value as the original read it, into a buffer of `size` characters.
std::optional<std::string> LookupCut(const char* section, const char* key, const char* path,
                                     size_t size) {
  std::optional<std::string> value = ProfileLookup(section, key, path);
  if (value && value->size() > size - 1) value->resize(size - 1);
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A byte in its written format; nothing when the text does not convert or lies outside 0..255.
std::optional<unsigned int> ParseByte(const std::string& text, int format) {
  if (format == 0) {
    unsigned int value = 0;
    size_t digits = 0;
    for (; digits < 2 && digits < text.size() && HexDigit(text[digits]) >= 0; ++digits)
      value = value * 16 + static_cast<unsigned int>(HexDigit(text[digits]));
    if (digits == 0) return std::nullopt;
    return value;
  }
  if (!BeginsWithInteger(text)) return std::nullopt;
  std::uint32_t value = LeadingInteger(text);
  if (value > 255) return std::nullopt;  // negative numbers come back as large patterns
  return value;
}

}  // namespace

extern "C" {

void DorvikVersion(double* ptdVersion) {
  if (ptdVersion) *ptdVersion = 2.0;
}

void DorvikVersionQuorvane(char* sVersion) {
  if (sVersion) std::memcpy(sVersion, "I01A00A", 8);
}

int WriteStringIniFile(const char* Section_Name, const char* Tag_Name, char* String_Value,
                       const char* pathName) {
  return Guarded(0, [&] {
    return ProfileWriteString(Section_Name, Tag_Name, String_Value, pathName) ? 1 : 0;
  });
}

void GetStringIniFile(const char* Section_Name, const char* Tag_Name, char* Dft_String_Value,
                      char* String_Value, const char* pathName) {
  if (!String_Value) return;
  Guarded([&] {
    ProfileGetString(Section_Name, Tag_Name, Dft_String_Value, String_Value, 100, pathName);
  });
}

int WriteIntIniFile(const char* Section_Name, const char* Tag_Name, int Integer_Value,
                    const char* pathName) {
  return Guarded(0, [&] {
    return ProfileWriteString(Section_Name, Tag_Name, FormatInt(Integer_Value).c_str(), pathName)
               ? 1
               : 0;
  });
}

void GetIntIniFile(const char* Section_Name, const char* Tag_Name, unsigned int Dft_Integer_Value,
                   unsigned int* Integer_Value, const char* pathName) {
  if (!Integer_Value) return;
  *Integer_Value = Dft_Integer_Value;
  Guarded([&] {
    *Integer_Value =
        ProfileGetInt(Section_Name, Tag_Name, static_cast<int>(Dft_Integer_Value), pathName);
  });
}

int WriteByteIniFile(const char* Section_Name, const char* Tag_Name, int Byte_Value,
                     const char* pathName, int Format_Byte) {
  if (Byte_Value < 0 || Byte_Value > 255) return 0;
  if (Format_Byte != 0 && Format_Byte != 1) return 0;  // no format, nothing to write
  return Guarded(0, [&] {
    std::string text;
    if (Format_Byte == 0) {
      const char* hex = "0123456789ABCDEF";
      text = {hex[Byte_Value >> 4], hex[Byte_Value & 15]};
    } else {
      text = FormatInt(Byte_Value);
    }
    return ProfileWriteString(Section_Name, Tag_Name, text.c_str(), pathName) ? 1 : 0;
  });
}

void GetByteIniFile(const char* Section_Name, const char* Tag_Name, unsigned int Dft_Byte_Value,
                    unsigned int* Byte_Value, const char* pathName, int Format_Byte) {
  if (!Byte_Value) return;
  *Byte_Value = Dft_Byte_Value;
  if (Format_Byte != 0 && Format_Byte != 1) return;
  Guarded([&] {
    // An absent key gives the default itself: its text would not read back for values above
    // 255 in either format.
    std::optional<std::string> text = LookupCut(Section_Name, Tag_Name, pathName, 255);
    if (!text) return;
    if (std::optional<unsigned int> value = ParseByte(*text, Format_Byte)) *Byte_Value = *value;
  });
}

int WriteBooleanIniFile(const char* Section_Name, const char* Tag_Name, int Boolean_Value,
                        const char* pathName) {
  return Guarded(0, [&] {
    return ProfileWriteString(Section_Name, Tag_Name, Boolean_Value ? "True" : "False", pathName)
               ? 1
               : 0;
  });
}

void GetBooleanIniFile(const char* Section_Name, const char* Tag_Name, int Dft_Boolean_Value,
                       int* Boolean_Value, const char* pathName) {
  if (!Boolean_Value) return;
  *Boolean_Value = Dft_Boolean_Value;
  Guarded([&] {
    char text[100];
    ProfileGetString(Section_Name, Tag_Name, Dft_Boolean_Value ? "True" : "False", text,
                     sizeof text, pathName);
    StringUpperCase(text);
    if (std::strcmp(text, "TRUE") == 0)
      *Boolean_Value = 1;
    else if (std::strcmp(text, "FALSE") == 0)
      *Boolean_Value = 0;
  });
}

int WriteDoubleIniFile(const char* Section_Name, const char* Tag_Name, double Double_Value,
                       const char* pathName) {
  return Guarded(0, [&] {
    return ProfileWriteString(Section_Name, Tag_Name, FormatFixed2(Double_Value).c_str(), pathName)
               ? 1
               : 0;
  });
}

void GetDoubleIniFile(const char* Section_Name, const char* Tag_Name, double Dft_Double_Value,
                      double* Double_Value, const char* pathName) {
  if (!Double_Value) return;
  *Double_Value = Dft_Double_Value;
  Guarded([&] {
    // An absent key reads as the default's two-decimal text, converted like a stored value:
    // programs that compare a read-back default with a written value rely on it.
    std::optional<std::string> text = LookupCut(Section_Name, Tag_Name, pathName, 100);
    if (!text) {
      text = FormatFixed2(Dft_Double_Value);
      if (text->size() > 99) text->resize(99);
    }
    *Double_Value = ParseDouble(*text);
  });
}

int ExistSectionIniFile(const char* Section_Name, const char* pathName) {
  return Guarded(0, [&] { return ProfileGetSection(Section_Name, pathName).empty() ? 0 : 1; });
}

}  // extern "C"
