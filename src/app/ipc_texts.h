// The texts that the IPC and library commands take from a peer and give back, without a window:
// CALLBACK's address, IDFILTER's ID list and the ID that IDREAD finds in a row.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ipc {

// CALLBACK's text: a whole decimal number of digits only that fits in a pointer.
std::optional<std::uintptr_t> ParseAddress(std::string_view text);
// IDFILTER's text as the ID list edit takes it from the keyboard: hexadecimal digits (lower-case
// ones raised), blanks and commas; every other character left out.
std::string IdListText(std::string_view text);
// IDREAD's ID: the text from 4 characters after the row's first "ID=" (just after its opening
// quote) up to the next double quote or the row's end; none when the row has no "ID=".
std::optional<std::string> RowId(std::string_view row);

}  // namespace ipc
