/*
 * Escapes and unescapes attribute text byte by byte, and converts cp1252 bytes to UTF-8 through
 * Cp1252ToUtf16 and AppendUtf8. Escaping passes bytes of 0x80 and above through untouched, and
 * XmlUnescaped yields single bytes below 0x100, so both work on 8-bit text.
 */
#include "toolkit/core/xml_text.h"

#include <algorithm>
#include <charconv>

#include "toolkit/core/cp1252.h"

namespace toolkit {
namespace {

// The byte is tested as unsigned, so bytes of 0x80 and above are never escaped.
bool NeedsEscape(unsigned char c) {
  // '>' is allowed in an attribute value and kept, so that the many rows holding one ("3.2->P")
  // stay as they were.
  return c < 0x20 || c == '&' || c == '<' || c == '"';
}

// Writes one to three bytes by range, which covers every char16_t: 0xE9 gives C3 A9, and 0x20AC
// gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t u) {
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    out += static_cast<char>(0xC0 | u >> 6);
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | u >> 12);
    out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
}

}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view value) {
  // Most values need nothing: they go in whole.
  const auto special = [](char c) { return NeedsEscape(static_cast<unsigned char>(c)); };
  // The bytes before the first special one go in with a single append; from there on each byte is
  // handled alone.
  auto it = std::find_if(value.begin(), value.end(), special);
  out.append(value.begin(), it);
  for (; it != value.end(); ++it) {
    switch (*it) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\t':
        out += "&#9;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      default:
        if (!special(*it)) out += *it;  // other control bytes are dropped
    }
  }
}

std::string XmlUnescaped(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    const std::size_t semi = value[i] == '&' ? value.find(';', i) : std::string_view::npos;
    // An entity is tried only when a ';' lies within eight bytes of the '&'; otherwise the '&' is
    // copied and the scan goes on from the next byte.
    if (semi == std::string_view::npos || semi - i > 8) {
      out += value[i++];
      continue;
    }
    const std::string_view name = value.substr(i + 1, semi - i - 1);
    int code = -1;
    if (name == "amp")
      code = '&';
    else if (name == "lt")
      code = '<';
    else if (name == "gt")
      code = '>';
    else if (name == "quot")
      code = '"';
    else if (name == "apos")
      code = '\'';
    else if (name.size() > 1 && name[0] == '#') {
      // Only a lowercase x marks hexadecimal, so "&#X41;" fails the decimal parse and stays as
      // written.
      const bool hex = name[1] == 'x';
      const std::string_view digits = name.substr(hex ? 2 : 1);
      int v = 0;
      const auto [end, ec] =
          std::from_chars(digits.data(), digits.data() + digits.size(), v, hex ? 16 : 10);
      if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty() && v >= 0 &&
          v < 0x100)
        code = v;
    }
    // An unknown name copies only the '&', so in "&&amp;" the second '&' still starts an entity.
    if (code < 0) {
      out += value[i++];
      continue;
    }
    // The code goes out as one byte, not as UTF-8, so "&#233;" gives byte 0xE9.
    out += static_cast<char>(code);
    i = semi + 1;
  }
  return out;
}

void AppendCp1252AsUtf8(std::string& out, std::string_view bytes) {
  const auto high = [](char c) { return static_cast<unsigned char>(c) >= 0x80; };
  // All-ASCII text is appended as it is, skipping the conversion.
  if (std::none_of(bytes.begin(), bytes.end(), high)) {
    out.append(bytes);
    return;
  }
  for (const char16_t u : Cp1252ToUtf16(bytes)) AppendUtf8(out, u);
}

std::string Cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  AppendCp1252AsUtf8(out, bytes);
  return out;
}

}  // namespace toolkit
