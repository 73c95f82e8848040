/*
 * Turns the run configuration texts into the EMC phase and TSTLF records. The LF side (frame,
 * duration, interframe, silence) comes from a phase's controls, and the field expectations come
 * from the FieldsText element list. Each converter writes one log line into fault and returns
 * false at the first bad value, leaving what it already stored. The element helpers build and edit
 * the ';'-separated columns the RF dialog shows, and PrepareFields reads those same columns back
 * into the per-field arrays.
 */
#include "runconf/core/emc_phase.h"

#include <cmath>
#include <limits>
#include <optional>

#include "frames/core/item_string.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/number_text.h"

namespace {

// Case-insensitive, first match wins; -1 when the name is not in the list.
int FramePosition(const std::vector<std::string>& names, std::string_view name) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (toolkit::SameTextCI(names[i], name)) return static_cast<int>(i);
  return -1;
}

// Blanks around the text are trimmed before parsing, while the fault quotes the text as given.
bool Integer(const std::string& text, const std::string& who, const char* what, int& out,
             std::string& fault) {
  const auto value = toolkit::ParseInteger(toolkit::TrimBlanks(text));
  if (!value) {
    fault = "Error, " + who + ": the " + what + " '" + text + "' is not an integer";
    return false;
  }
  out = *value;
  return true;
}

bool Number(const std::string& text, const std::string& who, const std::string& what, double& out,
            std::string& fault) {
  const auto value = toolkit::ParseFloat(text);
  if (!value) {
    fault = "Error, " + who + ": the " + what + " '" + text + "' is not a number";
    return false;
  }
  out = *value;
  return true;
}

// A negative emission time would start and stop the emission in one write.
bool Duration(const std::string& text, const std::string& who, int& out, std::string& fault) {
  int seconds = 0;
  if (!Integer(text, who, "duration", seconds, fault)) return false;
  if (seconds < 0) {
    fault = "Error, " + who + ": the duration '" + text + "' is negative";
    return false;
  }
  out = seconds;
  return true;
}

// Seconds as tenths, truncated toward zero; never negative.
bool Tenths(const std::string& text, const std::string& who, int& out, std::string& fault) {
  double seconds = 0;
  if (!Number(text, who, "silence", seconds, fault)) return false;
  if (seconds < 0) {
    fault = "Error, " + who + ": the silence '" + text + "' is negative";
    return false;
  }
  // Truncation, not rounding: "1.25" gives 12.5 and then 12 tenths, "0.05" gives 0.
  const double tenths = std::trunc(seconds * 10);
  // The range is checked on the double before the cast, so a huge silence gives a fault instead of
  // an out-of-range conversion.
  if (tenths < std::numeric_limits<int>::min() || tenths > std::numeric_limits<int>::max()) {
    fault = "Error, " + who + ": the silence '" + text + "' is out of range";
    return false;
  }
  out = static_cast<int>(tenths);
  return true;
}

template <class Record>
bool PrepareFields(Record& record, const std::string& who, std::string& fault) {
  // Up to 51 elements fit (50 fields and the checksum); more fail before any per-field array is
  // indexed.
  const std::vector<std::string> elements = SplitText(record.FieldsText, kFieldListSep);
  if (elements.size() > static_cast<std::size_t>(kMaxFieldExpectations)) {
    fault = "Error, " + who + ": " + std::to_string(elements.size()) +
            " field expectations, at most " + std::to_string(kMaxRFFields) +
            " fields and the checksum";
    return false;
  }
  // FieldCount is set before the elements are read, so a fault part way leaves the full count with
  // only the earlier fields filled.
  record.FieldCount = static_cast<int>(elements.size());
  for (std::size_t j = 0; j < elements.size(); ++j) {
    const std::vector<std::string> cols = ElementColumns(elements[j]);
    const std::string field = who + ", field " + std::to_string(j + 1);
    if (cols.size() < 2 || cols[1].empty()) {
      fault = "Error, " + field + " has no mode";
      return false;
    }
    // Only the first letter decides, case-sensitive: "Tol." and "Tolerance" both select Tolerance.
    switch (cols[1][0]) {
      case 'N':
        record.FieldMode[j] = static_cast<int>(TFieldMode::None);
        break;
      case 'L':
        record.FieldMode[j] = static_cast<int>(TFieldMode::List);
        // The list values stay one text, such as "1234, 5678" or "*".
        record.FieldValues[j] = cols.size() > 2 ? cols[2] : std::string();
        break;
      case 'T':
        record.FieldMode[j] = static_cast<int>(TFieldMode::Tolerance);
        if (cols.size() < 4) {
          fault = "Error, " + field + " has no tolerance";
          return false;
        }
        if (!Number(cols[2], field, "expected value", record.FieldExpected[j], fault) ||
            !Number(cols[3], field, "tolerance", record.FieldTolerance[j], fault))
          return false;
        break;
      default:
        break;  // an unknown mode keeps the one of an earlier preparation
    }
    // True only when a fifth column starts with y or Y; a missing or other column gives false.
    record.FieldSent[j] = cols.size() > 4 && !cols[4].empty() &&
                          toolkit::UpperByte(static_cast<unsigned char>(cols[4][0])) == 'Y';
  }
  return true;
}

}  // namespace

std::vector<std::string> DefaultFieldElements(std::string_view fieldsItem, bool checksumOn) {
  std::vector<std::string> out;
  for (const std::string& element : SplitText(fieldsItem, kFieldListSep)) {
    const auto semicolon = element.find(';');
    // Keeps the name with its ';', so "Speed;x" becomes "Speed;None;;;", and a bare "Speed" gets
    // the ';' added.
    out.push_back(
        (semicolon == std::string::npos ? element + ";" : element.substr(0, semicolon + 1)) +
        "None;;;");
  }
  if (checksumOn) out.emplace_back("CKSGood;None;;");
  return out;
}

std::vector<std::string> ElementColumns(std::string_view element) {
  return SplitText(element, ';');
}

std::string EditedElement(std::string_view element, std::string_view mode, std::string_view values,
                          std::string_view tolerance, std::string_view sent) {
  std::vector<std::string> cols = ElementColumns(element);
  // Resizing to five gives a short element such as "Speed;None" its missing columns and drops any
  // past the fifth.
  cols.resize(5);
  cols[1] = mode;
  cols[2] = values;
  cols[3] = tolerance;
  cols[4] = sent;
  return JoinText(cols, ';');
}

bool PrepareEMCPhaseLF(TEMCPhase& record, int phase, const TPhaseControls& controls,
                       const std::vector<std::string>& frameNames, std::string& fault) {
  const std::string who = "EMC phase " + std::to_string(phase);
  record.Enabled = controls.enabled;
  record.LFFrameName = controls.lfFrame;
  if (!Duration(controls.duration, who, record.DurationS, fault)) return false;
  record.LFFrameIndex = FramePosition(frameNames, record.LFFrameName);
  record.RFMode = controls.rfMode;
  // The EMC phase checks duration first, the TSTLF record interframe first, so the same bad texts
  // can report a different first fault.
  if (!Integer(controls.interframe, who, "interframe", record.InterframeMs, fault) ||
      !Tenths(controls.silence, who, record.SilenceTenths, fault))
    return false;
  record.Caption = controls.caption;
  return true;
}

bool PrepareTSTLFLF(TTSTLFPhase& record, const TPhaseControls& controls,
                    const std::vector<std::string>& frameNames, std::string& fault) {
  const std::string who = "TSTLF";
  record.LFFrameName = controls.lfFrame;
  record.LFFrameIndex = FramePosition(frameNames, record.LFFrameName);
  // The && chain stops at the first failing conversion, so only that one sets fault.
  return Integer(controls.interframe, who, "interframe", record.InterframeMs, fault) &&
         Duration(controls.duration, who, record.DurationS, fault) &&
         Tenths(controls.silence, who, record.SilenceTenths, fault);
}

bool PrepareFieldExpectations(TEMCPhase& record, const std::string& who, std::string& fault) {
  return PrepareFields(record, who, fault);
}
bool PrepareFieldExpectations(TTSTLFPhase& record, const std::string& who, std::string& fault) {
  return PrepareFields(record, who, fault);
}
