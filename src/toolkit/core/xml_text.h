// Texts as they stand in the XML result files: attribute values escaped, and the cp1252 bytes
// of the program as the UTF-8 that every XML reader reads.
#pragma once

#include <string>
#include <string_view>

namespace toolkit {

// Appends value as the text between the quotes of an attribute: & < " as entities (a '>' needs
// none there and stays as it is); tab, LF and CR as character references, so that a reader gets
// them back instead of blanks; the other bytes below 0x20, which XML cannot hold in any form,
// are dropped.
void AppendXmlEscaped(std::string& out, std::string_view value);
// The text an XML reader makes of an attribute value written by AppendXmlEscaped (the five
// entities and decimal or hexadecimal references below 0x100); anything else stays as it is.
std::string XmlUnescaped(std::string_view value);
// The cp1252 bytes as UTF-8. The five bytes cp1252 leaves undefined become the C1 control of
// that code, as the system's own codec reads them. ASCII comes back unchanged.
std::string Cp1252ToUtf8(std::string_view bytes);
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);

}  // namespace toolkit
