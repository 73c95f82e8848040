#pragma once

#include <string>

// A row that no description made (the LSE sensor, a plug-in, a script, the supervision): its
// channel, the ID its per-ID entry goes by (none: no entry), the row and what the ID list shows.
struct EventRow {
  int Channel = 4;
  std::string IdText;
  std::string RowText;
  std::string DisplayText;
};
