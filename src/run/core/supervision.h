// Supervision of expected IDs: up to four sensor IDs, each watched through two phases of bursts
// of frames described in a 19 x 5 grid of texts. Matching rows count as received frames; a frame
// that does not come within its number of ticks counts as missing and gives a "Timeout" row.
#pragma once

#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "run/core/event_row.h"

struct TRXREC;

struct TSupPhase {
  bool Enabled = false;
  std::string MatchField;
  std::string MatchValue;
  int BurstCount = 0;
  int Spare1 = 0;  // kept from the grid, not used
  int BurstTimeout = 0;
  int FramesPerBurst = 0;
  int Spare2 = 0;  // kept from the grid, not used
  int FrameTimeout = 0;
  int BurstsDone = 0;
  int FramesInBurst = 0;
};

struct TSupervisedId {
  std::string Id;
  std::array<TSupPhase, 2> Phases{};
  int PhaseIndex = 0;
  int Countdown = 0;  // ticks left before a time-out; 0 = none pending
  int BurstsTotal = 0;
  int FramesTotal = 0;
  int MissingTotal = 0;
  std::string PhaseText;  // "Wait..", "1", "2", "End" or "-"
};

// Grid texts by row, then column; a row may hold fewer or more cells than five.
using SupGrid = std::vector<std::vector<std::string>>;

// Time-outs the countdown can hold (it is loaded with the time-out + 2).
constexpr int kSupMaxTimeout = std::numeric_limits<int>::max() - 2;

constexpr int kSupGridRows = 19;
constexpr int kSupGridColumns = 5;

// Cell (column, row); the empty text outside what the grid holds.
const std::string& SupCell(const SupGrid& grid, int column, int row);

// One line of the file cut at every ';': text after the last ';' is one more cell, a line that
// ends with ';' has no further cell, an empty line is one empty cell.
std::vector<std::string> SplitSupLine(const std::string& line);
// The grid of a file's text, one row per line (CR LF, LF or CR ends).
SupGrid ParseSupText(const std::string& text);
// Rows 0..18, cells of columns 0..4 each followed by ';', CR LF ends.
std::string SupText(const SupGrid& grid);

struct SupFileResult {
  bool exists = false;  // false: nothing to load, the grid keeps what it held
  std::string error;    // set when the file exists but could not be read; grid then untouched
  SupGrid grid;
};
SupFileResult ReadSupFile(const std::string& path);
// Replaces the file as a whole; the error text, or empty on success.
std::string WriteSupFile(const std::string& path, const SupGrid& grid);

// Fill of a grid cell: the fixed caption column, a selected cell, the ID cells by phase, and lime
// over all of them for a phase switched on.
struct SupRgb {
  int r, g, b;
  bool operator==(const SupRgb&) const = default;
};
SupRgb SupCellFill(int row, int column, const std::string& text, bool selected);

// The Timeout row's text after the time attributes: ends with the ID's closing quote.
std::string SupTimeoutRowText(const std::string& timePrefix, const std::string& id);

class Supervision {
 public:
  std::array<TSupervisedId, 4> Ids{};

  // Where a time-out row goes (the run's row writer, which offers it back to SuperviseFrame) and
  // the time attributes for a row of no telegram.
  std::function<void(const EventRow&)> WriteRow;
  std::function<std::string()> TimePrefix;

  // Copies the grid into the records. On a number cell that is no integer, or a time-out outside
  // 0..kSupMaxTimeout, stops there with its message, the records filled up to that cell.
  std::optional<std::string> LoadGrid(const SupGrid& grid);
  // LoadGrid, then each record waits for its first frame ("Wait..", or "-" when neither phase is
  // enabled) with no countdown and zero totals.
  std::optional<std::string> Reinit(const SupGrid& grid);
  // True when at least one phase of the record is enabled.
  bool Watched(int index) const;

  void SuperviseFrame(const TRXREC& row);
  // The same with a row's ID and text.
  void SuperviseRow(const std::string& id, const std::string& row);
  void Tick();
  void Timeout(int index);

 private:
  void Advance(TSupervisedId& s);
};
