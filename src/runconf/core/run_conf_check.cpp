/*
 * Checks the run configuration texts before a run and turns them into the cyclic-mode settings and
 * the XML, meter and LSE values the run uses. Each check throws a Fault carrying its log line.
 * ValidateRunConfiguration catches the first one, logs it after the header and returns false.
 * CheckRowNames separately refuses the first listed description whose row names would make its XML
 * files unreadable.
 */
#include "runconf/core/run_conf_check.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/rf_analysis.h"
#include "frames/core/row_names.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/number_text.h"

namespace {

struct Fault {
  std::string line;
};

// A number of seconds as milliseconds, when it stays an int.
std::optional<int> Milliseconds(const std::string& seconds) {
  // "3" gives 3000; 2147484 seconds exceeds INT32_MAX as milliseconds and gives none, as does a
  // non-integer text.
  const auto s = toolkit::ParseInteger(seconds);
  if (!s) return std::nullopt;
  const std::int64_t ms = std::int64_t{*s} * 1000;
  if (ms < INT32_MIN || ms > INT32_MAX) return std::nullopt;
  return static_cast<int>(ms);
}

void CheckCyclic(const RunConfInputs& in, bool individual, const std::vector<std::string>& names,
                 const TLFFrameTable& table, TCYCLIC& cyclic) {
  const std::string mode = individual ? "individual" : "broadcast";
  cyclic.FrameName = individual ? in.individualFrame : in.broadcastFrame;
  // Exact, case-sensitive match; the position in names is also the index into the LF frame table.
  const auto found = std::find(names.begin(), names.end(), cyclic.FrameName);
  const TLFEMI* entry = found == names.end()
                            ? nullptr
                            : table.LFFrameEntryAt(static_cast<int>(found - names.begin()));
  if (!entry) throw Fault{"Error, the LF frame in " + mode + " mode is undefined"};
  cyclic.FrameIndex = static_cast<int>(found - names.begin());
  if (!individual && entry->ParamCount != 0)
    throw Fault{"Error, the broadcast frame can not have parameter"};
  // An individual frame needs exactly one parameter, and it must be named "ID".
  if (individual && !(entry->ParamCount == 1 && entry->ParamName[0] == "ID"))
    throw Fault{"Error, the individual frame must have only '@ID' parameter"};

  const auto on = Milliseconds(in.on);
  if (!on) throw Fault{"Error, the ON duration in " + mode + " mode is undefined"};
  cyclic.OnMs = *on;
  const auto off = Milliseconds(in.off);
  if (!off) throw Fault{"Error, the OFF duration in " + mode + " mode is undefined"};
  cyclic.OffMs = *off;
  // The interframe is sent as one byte.
  const auto inter = toolkit::ParseInteger(in.interFrame);
  if (!inter || *inter < 0 || *inter > 255)
    throw Fault{"Error, the Interframe duration in " + mode + " mode is undefined"};
  cyclic.InterFrame = *inter;
  // Only the individual mode has an ID list.
  if (!individual) return;

  const std::vector<std::string> pieces = SplitText(in.ids, ',');
  // Pieces are counted before blanks are dropped, so "12, ,34" is three pieces and two IDs; a cap
  // of 100 pieces keeps every index inside Ids.
  if (pieces.size() > 100) throw Fault{"Error, only 100 ID max are allowed"};
  cyclic.IdCount = 0;
  for (const std::string& piece : pieces) {
    const std::string_view id = toolkit::TrimBlanks(piece);
    if (!id.empty()) cyclic.Ids[static_cast<std::size_t>(cyclic.IdCount++)] = std::string(id);
  }
  // At least one non-blank ID is needed.
  if (cyclic.IdCount == 0) throw Fault{"Error, the ID list is empty"};
}

}  // namespace

std::optional<int> MaxXmlLinesValue(const std::string& text) {
  const auto lines = toolkit::ParseInteger(text);
  if (lines && *lines >= 1000 && *lines <= 100000) return *lines;
  return std::nullopt;
}

bool ValidateRunConfiguration(const RunConfInputs& in, const std::vector<std::string>& frameNames,
                              const TLFFrameTable& table, TCYCLIC& cyclic, RunConfValues& values,
                              std::vector<std::string>& log) {
  log.push_back("----- Run configuration -----");
  try {
    if (in.broadcast) CheckCyclic(in, false, frameNames, table, cyclic);
    // When both modes are checked, both write the same cyclic, and the individual values are the
    // ones left.
    if (in.individual) CheckCyclic(in, true, frameNames, table, cyclic);

    values.MaxXmlLines = MaxXmlLinesValue(in.csvLines).value_or(-1);
    if (values.MaxXmlLines == -1)
      throw Fault{"Error, with \"Max XML lines\" value [1000 .. 100000]"};

    const auto min = toolkit::ParseFloat(in.meterMin);
    const auto max = toolkit::ParseFloat(in.meterMax);
    if (!min || !max || *min == *max) throw Fault{"Error, with \"Min/Max Meter value\""};
    values.MeterMin = *min;
    values.MeterMax = *max;
    // With min 0 and max 50, the scale is 2 per unit and the step is 5; equal values are refused
    // above, since they would divide by zero.
    values.MeterScale = 100 / (*max - *min);
    values.MeterStep = (*max - *min) * 0.1;

    values.LSEOffset = 0;
    if (in.lseOffsetOn) {
      const auto v = toolkit::ParseInteger(in.lseOffset);
      // Integer division by ten: 1234 gives 123, 9 gives 0.
      if (v) values.LSEOffset = *v / 10;
      if (!v || *v < 0 || *v > 20000) throw Fault{"Error, with \"LSE Offset value\""};
    }
  } catch (const Fault& fault) {
    log.push_back(fault.line);
    return false;
  }
  return true;
}

bool CheckRowNames(const std::vector<std::string>& descriptions, const std::vector<TRXREC>& table,
                   int count, std::vector<std::string>& log) {
  // A count beyond the table is clamped so indexing stays inside it.
  count = std::min(count, static_cast<int>(table.size()));
  for (const std::string& listed : descriptions) {
    const std::string_view name = toolkit::TrimBlanks(listed);
    for (int i = 0; i < count; ++i) {
      const TRXREC& rec = table[static_cast<std::size_t>(i)];
      // Both names are trimmed of blanks, then compared exactly.
      if (toolkit::TrimBlanks(rec.DescriptionName) != name) continue;
      const std::string fault = DescriptionNameFault(rec);
      if (!fault.empty()) {
        log.push_back("Error, description '" + rec.DescriptionName + "', " + fault);
        return false;
      }
      break;  // the run takes the first of a name
    }
  }
  return true;
}
