// The supervision grid file on any bytes, and the supervision it sets up under any frames and
// ticks: the file reads as its text parses, the grid written reads back cell for cell, a grid
// the records take either loads whole or names its bad cell, the frame a phase waits for (its
// value escaped in the row, as the row writer writes it) counts, and the records stay within
// their phases, countdowns and totals.
//
// Input: the file's bytes up to the first NUL; after it one event a byte: a tick, or a frame of
// a record's ID that matches its phase or not.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fuzz_support.h"
#include "run/core/decoder.h"
#include "run/core/supervision.h"

namespace {

// The row of a frame whose field holds value, as the row writer writes it: the value escaped.
std::string RowWith(const std::string& field, const std::string& value) {
  std::string row;
  AppendAttribute(row, field, value);
  return row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  const std::string text(input.substr(0, nul));
  const std::string_view events =
      nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

  const SupGrid grid = ParseSupText(text);
  for (const auto& row : grid)
    for (const std::string& cell : row)
      FUZZ_CHECK(cell.find_first_of(";\r\n") == std::string::npos, "a cell holds a separator");
  const SupFileResult file = ReadSupFile(fuzz::WriteScratchFile("sup.txt", text));
  FUZZ_CHECK(file.exists && file.error.empty() && file.grid == grid, "the file reads otherwise");

  const SupGrid again = ParseSupText(SupText(grid));
  FUZZ_CHECK(again.size() == static_cast<std::size_t>(kSupGridRows), "the rows written");
  for (int r = 0; r < kSupGridRows; ++r)
    for (int c = 0; c < kSupGridColumns; ++c)
      FUZZ_CHECK(SupCell(again, c, r) == SupCell(grid, c, r),
                 "cell " + std::to_string(c) + "," + std::to_string(r) + " reads back otherwise");

  Supervision sup;
  int timeoutRows = 0;
  sup.TimePrefix = [] { return std::string("Time=\"0\" "); };
  // As the run does: the time-out row goes back through the supervision.
  sup.WriteRow = [&](const EventRow& row) {
    ++timeoutRows;
    sup.SuperviseRow(row.IdText, row.RowText);
  };
  if (const auto error = sup.Reinit(grid)) {
    FUZZ_CHECK(error->rfind("'", 0) == 0, *error);
    return 0;
  }
  for (int i = 0; i < 4; ++i)
    FUZZ_CHECK(sup.Ids[static_cast<std::size_t>(i)].PhaseText == (sup.Watched(i) ? "Wait.." : "-"),
               "the first phase text");
  for (unsigned char e : events.substr(0, 2000)) {
    const std::size_t k = e & 3;
    const TSupervisedId& s = sup.Ids[k];
    const TSupPhase& p = s.Phases[static_cast<std::size_t>(s.PhaseIndex)];
    switch (e >> 6) {
      case 0:
        sup.Tick();
        break;
      case 1: {
        // The frame its phase waits for counts, whatever its value holds.
        const int before = s.FramesTotal;
        const bool enabled = p.Enabled;
        sup.SuperviseRow(s.Id, RowWith(p.MatchField, p.MatchValue));
        FUZZ_CHECK(s.FramesTotal == before + (enabled ? 1 : 0), "a matching frame not counted");
        break;
      }
      case 2:
        sup.SuperviseRow(s.Id, "Other=\"\"");
        break;
      default:
        sup.SuperviseRow(s.Id + "x", RowWith(p.MatchField, p.MatchValue));
        break;
    }
    int missing = 0;
    for (const TSupervisedId& id : sup.Ids) {
      FUZZ_CHECK(id.PhaseIndex == 0 || id.PhaseIndex == 1, "the phase");
      FUZZ_CHECK(id.Countdown >= 0, "a countdown below zero");
      FUZZ_CHECK(id.BurstsTotal >= 0 && id.FramesTotal >= 0 && id.MissingTotal >= 0, "totals");
      missing += id.MissingTotal;
    }
    FUZZ_CHECK(missing == timeoutRows, "a time-out without its row");
  }
  return 0;
}
