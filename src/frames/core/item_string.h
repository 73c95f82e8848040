// Item strings: the text form of one configured LF frame or RF description, fields written as
// key ':' value 0xAC. Also the split and join of the list values inside a field.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Field terminator of an item string.
inline constexpr char kItemEnd = '\xAC';
// Separator of the lines of a field list (their columns are separated by ';').
inline constexpr char kFieldListSep = '\x86';
// Separator of the parameters of an LF script line.
inline constexpr char kScriptParamSep = '\xA0';

// The value of the first "key:" found anywhere in item, up to the next 0xAC; "" when the key
// is absent or no 0xAC follows. A key that ends another key must stand before it in the item.
std::string GetItemField(std::string_view item, std::string_view key);
// item with the value of the first "key:" replaced (the key and terminator stay in place), or
// with "key:value" 0xAC appended.
std::string SetItemField(std::string_view item, std::string_view key, std::string_view value);

// Appends the elements of text split at sep: an empty text gives none, two separators in a row
// an empty one, a final separator none; a CR, LF or CR LF inside the text also splits, and a
// NUL ends it.
void SplitText(std::string_view text, char sep, std::vector<std::string>& out);
std::vector<std::string> SplitText(std::string_view text, char sep);
// The elements joined with sep between them.
std::string JoinText(const std::vector<std::string>& elements, char sep);

// The Name of every item string, each followed by "\n" (an empty line for an item without a
// name); "" for no items.
std::string ItemNames(const std::vector<std::string>& items);
