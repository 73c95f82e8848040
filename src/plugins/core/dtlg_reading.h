// One reading of the data acquisition unit and the row made of it.
//
// A reading (the reply to "DATA:REMOVE? 1") is comma-separated; blanks around a piece are allowed:
//   +2.61950000E+01,00000000.017,104
//   piece 0 the raw value, piece 1 the time stamp in seconds (three decimals; fewer are filled
//   with zeros, further ones dropped), piece 2 the channel;
//   further pieces are ignored.
// The point count (the reply to "DATA:POINTS?") is a decimal integer, "+3" LF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/core/dtlg_check.h"

struct Variables;

namespace dtlg {

// The longest reading kept: the unit's replies fit in 99 bytes.
inline constexpr std::size_t kReadingMax = 99;

// Every member is "-" when the reading gave no value for it.
struct DtlgReading {
  std::string Time = "-";  // milliseconds, at least six digits ("000017")
  std::string Name = "-";
  std::string Value = "-";
  std::string Unit = "-";
  std::string Port = "-";
};

// Decodes the reading with the first command whose channel is the reading's; x (slot 1 of vars)
// := the raw value. A reading whose time stamp, channel or raw value is not a number gives no
// value (Name "-"), as a channel that no command has.
DtlgReading DecodeReading(std::string_view reading, const std::vector<DtlgCommand>& commands,
                          Variables& vars);

// The count of stored readings in a "DATA:POINTS?" reply: trimmed, the text before its first LF,
// an optionally signed decimal integer. nullopt for an empty or unreadable reply.
std::optional<std::int64_t> ParsePointCount(std::string_view reply);

// The attributes of a reading's row after its time attributes, in order, its display attribute
// (empty name when none) and its ID.
struct DtlgRowParts {
  std::vector<std::pair<std::string, std::string>> Attributes;
  std::pair<std::string, std::string> Display;
  std::string IdText;
};
// raw: the reading as received; in a row of no value it is the Buffer attribute, its ends
// trimmed and a control byte inside made '_'.
DtlgRowParts RowParts(const DtlgReading& reading, std::string_view raw);

}  // namespace dtlg
