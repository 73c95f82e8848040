#pragma once

#include <optional>
#include <string>

// A row that no description made (the LSE sensor, a plug-in, a script, the supervision): its
// channel, the ID its per-ID entry goes by (none: no entry), the row and what the ID list shows.
struct EventRow {
  int Channel = 4;
  std::string IdText;
  std::string RowText;
  std::string DisplayText;
  // A measurement's row: the attribute its ID's gauge shows, with the unit that the attribute
  // of its name followed by "U" holds; empty when the row carries no measurement. Without it the
  // gauge shows what it shows for a decoded row.
  std::optional<std::string> GaugeAttribute;
};
