// The EMC phase and TSTLF measurement records: the RF side the configuration keeps, the LF side
// and the field expectations the run start prepares, and the state the test cycles keep.
//
// Field-expectation text (FieldsText): one element per field of the RF description, in field
// order, then "CKSGood" when the description checks its checksum; elements joined by 0x86, each
//   name ; mode ; expected value(s) ; delta (+/-) ; sent
// with mode "None", "List" or "Tol." (only the first letter counts) and sent "Y" or "N".
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A description has up to 50 fields; the checksum element comes after them.
inline constexpr int kMaxRFFields = 50;
inline constexpr int kMaxFieldExpectations = kMaxRFFields + 1;

// Modes of one field expectation.
enum class TFieldMode : int { None = 1, List = 2, Tolerance = 3 };
// The RF test of an EMC phase; Unset when none of the phase's three radios is checked.
enum class TRFMode : int { Unset = 0, NoTest = 1, Absence = 2, Presence = 3 };

struct TEMCPhase {
  bool Enabled = false;
  std::string LFFrameName;
  int LFFrameIndex = 0;
  int DurationS = 0;
  int SilenceTenths = 0;
  int RFMode = 0;  // TRFMode
  std::string RFFrameName;
  int NbFrames = 0;
  std::string FieldsText;
  int ReceivedTotal = 0;
  int ReceivedValid = 0;
  std::string Caption;
  int FieldCount = 0;
  std::array<int, kMaxFieldExpectations> FieldMode{};  // TFieldMode
  std::array<bool, kMaxFieldExpectations> FieldSent{};
  std::array<std::string, kMaxFieldExpectations> FieldValues{};
  std::array<double, kMaxFieldExpectations> FieldExpected{};
  std::array<double, kMaxFieldExpectations> FieldPrevExpected{};
  std::array<double, kMaxFieldExpectations> FieldTolerance{};
  int InterframeMs = 0;
  int ErrorCount = 0;
  bool PhaseEnded = false;
  int ResultCode = 0;  // above 10: failed
  std::string ResultText;
  std::string NewValuesText;
};

struct TTSTLFPhase {
  std::string LFFrameName;
  int LFFrameIndex = 0;
  int InterframeMs = 0;
  int DurationS = 0;
  int SilenceTenths = 0;
  std::string RFFrameName;
  std::string FieldsText;
  int ReceivedTotal = 0;
  int ReceivedValid = 0;
  int FieldCount = 0;
  std::array<int, kMaxFieldExpectations> FieldMode{};  // TFieldMode
  std::array<bool, kMaxFieldExpectations> FieldSent{};
  std::array<std::string, kMaxFieldExpectations> FieldValues{};
  std::array<double, kMaxFieldExpectations> FieldExpected{};
  std::array<double, kMaxFieldExpectations> FieldPrevExpected{};
  std::array<double, kMaxFieldExpectations> FieldTolerance{};
  bool PhaseEnded = false;
  int ResultCode = 0;
  std::string ResultText;
};

// The texts of one phase's controls, as the run start reads them.
struct TPhaseControls {
  bool enabled = false;    // chkLFPhase
  std::string lfFrame;     // cboLFPhase
  std::string duration;    // txtDurationPhase, seconds
  std::string interframe;  // txtInterframePhase, ms
  std::string silence;     // txtSilentPhase, seconds
  std::string caption;     // txtPhase
  int rfMode = 0;          // TRFMode of the checked radio
};

// The elements a description offers before any is edited: each field's name and ';' followed
// by "None;;;", then "CKSGood;None;;" when its checksum check is on. fieldsItem is the
// description's item key Fields.
std::vector<std::string> DefaultFieldElements(std::string_view fieldsItem, bool checksumOn);
// The columns of one element, split at ';' (a final ';' gives no empty column).
std::vector<std::string> ElementColumns(std::string_view element);
// The element with its mode, values, tolerance and sent columns replaced; all five columns.
std::string EditedElement(std::string_view element, std::string_view mode, std::string_view values,
                          std::string_view tolerance, std::string_view sent);

// Preparation at run start. Each returns false with fault set to one log line when a value
// does not convert or the expectations do not fit; what was prepared before it stays.
// phase is 1..4; frameNames are the LF frames in list order.
bool PrepareEMCPhaseLF(TEMCPhase& record, int phase, const TPhaseControls& controls,
                       const std::vector<std::string>& frameNames, std::string& fault);
bool PrepareTSTLFLF(TTSTLFPhase& record, const TPhaseControls& controls,
                    const std::vector<std::string>& frameNames, std::string& fault);
// FieldCount and the per-field arrays from FieldsText; who names the record in the fault.
bool PrepareFieldExpectations(TEMCPhase& record, const std::string& who, std::string& fault);
bool PrepareFieldExpectations(TTSTLFPhase& record, const std::string& who, std::string& fault);
