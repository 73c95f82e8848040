/*
 * Reads and writes the supervision grid as ';'-separated text, picks each cell's fill, and counts
 * received and missing frames per ID. LoadGrid and Reinit copy the grid into the four
 * TSupervisedId records: column c + 1 is record c, row 0 holds the IDs, rows 1..9 phase 0 and rows
 * 10..18 phase 1. SuperviseRow counts matching rows, and Tick counts down towards Timeout. Both
 * hand over to Advance, which loads the next countdown, closes a burst or moves to the next phase.
 * Reinit comes first so that countdowns and totals start at zero; until the first matching row, no
 * countdown runs.
 */
#include "run/core/supervision.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "frames/core/rf_analysis.h"
#include "run/core/decoder.h"
#include "toolkit/core/byte_string.h"

// A reference to a function-local static is returned for any cell outside the grid, so the result
// stays valid after the call, and rows shorter than five cells simply read as empty.
const std::string& SupCell(const SupGrid& grid, int column, int row) {
  static const std::string empty;
  if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= grid.size()) return empty;
  const auto& cells = grid[static_cast<std::size_t>(row)];
  if (static_cast<std::size_t>(column) >= cells.size()) return empty;
  return cells[static_cast<std::size_t>(column)];
}

std::vector<std::string> SplitSupLine(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    const std::size_t semi = line.find(';', start);
    if (semi == std::string::npos) break;
    cells.push_back(line.substr(start, semi - start));
    start = semi + 1;
  }
  // Traced: "a;b" gives "a","b"; "a;" gives only "a", because start has reached the end and cells
  // is not empty; "" gives one empty cell.
  if (start < line.size() || cells.empty()) cells.push_back(line.substr(start));
  return cells;
}

// CR LF is consumed as one line end, so "x\r\n\r\ny" gives rows ["x"], [""], ["y"]; a final line
// end adds no row, because the loop stops at the end of the text.
SupGrid ParseSupText(const std::string& text) {
  SupGrid grid;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    grid.push_back(SplitSupLine(text.substr(start, end - start)));
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
  return grid;
}

// Always exactly 19 rows of 5 cells, whatever the grid holds: missing cells are written empty and
// extra rows or cells are dropped, so a read-then-write pads or trims the file.
std::string SupText(const SupGrid& grid) {
  std::string text;
  for (int r = 0; r < kSupGridRows; ++r) {
    for (int c = 0; c < kSupGridColumns; ++c) text += SupCell(grid, c, r) + ";";
    text += "\r\n";
  }
  return text;
}

SupFileResult ReadSupFile(const std::string& path) {
  SupFileResult result;
  std::error_code ec;
  const std::filesystem::path p(path);
  // An error from exists itself also lands here and reads as "no file".
  if (!std::filesystem::exists(p, ec)) return result;
  result.exists = true;
  std::ifstream in(p, std::ios::binary);
  // A directory can pass the exists test and even the open, so it is rejected here explicitly.
  if (std::filesystem::is_directory(p, ec) || !in) {
    result.error = "Cannot open file \"" + path + "\".";
    return result;
  }
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) {
    result.error = "Cannot read file \"" + path + "\".";
    return result;
  }
  result.grid = ParseSupText(buffer.str());
  return result;
}

std::string WriteSupFile(const std::string& path, const SupGrid& grid) {
  // trunc empties any existing file at once, so a write that fails afterwards leaves it short or
  // empty.
  std::ofstream out(std::filesystem::path(path), std::ios::binary | std::ios::trunc);
  if (!out) return "Cannot create file \"" + path + "\".";
  out << SupText(grid);
  out.flush();
  if (!out) return "Cannot write file \"" + path + "\".";
  return {};
}

SupRgb SupCellFill(int row, int column, const std::string& text, bool selected) {
  // Checked first, so the lime of an enabled phase row (1 or 10) wins over the caption column and
  // over selection; example: row 5, column 2, not selected gives (245, 244, 235).
  if ((row == 1 || row == 10) && text == "1") return {0, 255, 0};
  if (column == 0) {
    if (row == 0) return {219, 219, 219};
    return row <= 9 ? SupRgb{236, 233, 216} : SupRgb{224, 237, 216};
  }
  if (selected) return {97, 202, 252};
  if (row == 0) return {238, 238, 238};
  return row <= 9 ? SupRgb{245, 244, 235} : SupRgb{240, 249, 241};
}

std::string SupTimeoutRowText(const std::string& timePrefix, const std::string& id) {
  std::string row = timePrefix;
  AppendAttribute(row, "Channel", "Supervising");
  AppendAttribute(row, "Desc", "Timeout");
  AppendAttribute(row, "ID", id);
  row.pop_back();  // the last attribute keeps no blank after its quote
  return row;
}

// Phase j reads its rows from 9 * j: for phase 1, Enabled is row 10, MatchField row 11, MatchValue
// row 12 and the six numbers rows 13..18, in the order of the numbers array.
std::optional<std::string> Supervision::LoadGrid(const SupGrid& grid) {
  for (int c = 1; c <= 4; ++c) {
    TSupervisedId& s = Ids[static_cast<std::size_t>(c - 1)];
    s.Id = SupCell(grid, c, 0);
    for (int j = 0; j < 2; ++j) {
      TSupPhase& p = s.Phases[static_cast<std::size_t>(j)];
      const int r = 9 * j;
      p.Enabled = SupCell(grid, c, r + 1) == "1";
      p.MatchField = SupCell(grid, c, r + 2);
      p.MatchValue = SupCell(grid, c, r + 3);
      int* numbers[] = {&p.BurstCount,     &p.Spare1, &p.BurstTimeout,
                        &p.FramesPerBurst, &p.Spare2, &p.FrameTimeout};
      for (int k = 0; k < 6; ++k) {
        const std::string& cell = SupCell(grid, c, r + 4 + k);
        const auto value = toolkit::ParseInteger(cell);
        if (!value) return "'" + cell + "' is not a valid integer value";
        // A time-out is loaded into the countdown with two ticks more.
        const bool timeout = numbers[k] == &p.BurstTimeout || numbers[k] == &p.FrameTimeout;
        // The bound keeps Countdown = time-out + 2 from overflowing int.
        if (timeout && (*value < 0 || *value > kSupMaxTimeout))
          return "'" + cell + "' is not a valid time-out (0 to " + std::to_string(kSupMaxTimeout) +
                 " ticks)";
        *numbers[k] = *value;
      }
    }
  }
  // Progress is cleared only after every cell has loaded; a failed load leaves PhaseIndex and
  // burst counters as they were.
  for (TSupervisedId& s : Ids) {
    s.PhaseIndex = 0;
    for (TSupPhase& p : s.Phases) p.BurstsDone = p.FramesInBurst = 0;
  }
  return std::nullopt;
}

bool Supervision::Watched(int index) const {
  const TSupervisedId& s = Ids[static_cast<std::size_t>(index)];
  return s.Phases[0].Enabled || s.Phases[1].Enabled;
}

std::optional<std::string> Supervision::Reinit(const SupGrid& grid) {
  if (auto error = LoadGrid(grid)) return error;
  for (int i = 0; i < 4; ++i) {
    TSupervisedId& s = Ids[static_cast<std::size_t>(i)];
    s.PhaseText = Watched(i) ? "Wait.." : "-";
    s.Countdown = s.BurstsTotal = s.FramesTotal = s.MissingTotal = 0;
  }
  return std::nullopt;
}

// Example: FramesPerBurst 3, FrameTimeout 5. The first frame leaves FramesInBurst at 1 < 3, so
// Countdown becomes 7 and Tick fires Timeout on its seventh call. The third frame closes the
// burst. With BurstCount 2, the countdown becomes BurstTimeout + 2. Once phase 0 has all its
// bursts, phase 1 starts with its own BurstTimeout. At the end of phase 1, it is switched off and
// shows "End".
void Supervision::Advance(TSupervisedId& s) {
  TSupPhase& p = s.Phases[static_cast<std::size_t>(s.PhaseIndex)];
  if (p.FramesInBurst < p.FramesPerBurst) {
    s.Countdown = p.FrameTimeout + 2;
    return;
  }
  p.FramesInBurst = 0;
  ++p.BurstsDone;
  ++s.BurstsTotal;
  if (p.BurstsDone < p.BurstCount) {
    s.Countdown = p.BurstTimeout + 2;
  } else if (s.PhaseIndex == 1) {
    p.Enabled = false;
    s.Countdown = 0;
    s.PhaseText = "End";
  } else {
    s.PhaseIndex = 1;
    s.Countdown = s.Phases[1].BurstTimeout + 2;
  }
}

void Supervision::SuperviseFrame(const TRXREC& row) {
  SuperviseRow(row.IdText, row.RowText);
}

// Only each record's current phase is tested. The ID must match exactly, and every record naming
// that ID counts the row.
void Supervision::SuperviseRow(const std::string& id, const std::string& row) {
  for (TSupervisedId& s : Ids) {
    TSupPhase& p = s.Phases[static_cast<std::size_t>(s.PhaseIndex)];
    if (!p.Enabled || id != s.Id) continue;
    // The value as the row holds it: escaped.
    std::string attribute;
    AppendAttribute(attribute, p.MatchField, p.MatchValue);
    attribute.pop_back();  // the blank after it
    if (!toolkit::ContainsText(row, attribute)) continue;
    ++p.FramesInBurst;
    ++s.FramesTotal;
    s.PhaseText = std::to_string(s.PhaseIndex + 1);
    Advance(s);
  }
}

// A missing frame fills its place in the burst like a received one, so the burst and phase still
// advance. The row goes out before the counters change.
void Supervision::Timeout(int index) {
  TSupervisedId& s = Ids[static_cast<std::size_t>(index)];
  if (WriteRow) {
    EventRow row;
    row.RowText = SupTimeoutRowText(TimePrefix ? TimePrefix() : std::string(), s.Id);
    row.IdText = s.Id;
    WriteRow(row);
  }
  ++s.MissingTotal;
  ++s.Phases[static_cast<std::size_t>(s.PhaseIndex)].FramesInBurst;
  s.PhaseText = std::to_string(s.PhaseIndex + 1);
  Advance(s);
}

void Supervision::Tick() {
  for (int i = 0; i < 4; ++i) {
    TSupervisedId& s = Ids[static_cast<std::size_t>(i)];
    // A zero countdown is idle and is never decremented. Timeout may load a new one through
    // Advance.
    if (s.Countdown > 0 && --s.Countdown == 0) Timeout(i);
  }
}
