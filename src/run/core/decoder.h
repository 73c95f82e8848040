// Frame decoding: the chips of a captured frame become bits and hexadecimal, then the result row
// of the frame (fields, computed fields, check value, LSE state, warning and alert, ID filter).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frames/core/rf_analysis.h"
#include "run/core/alert_state.h"

struct Variables;

// What the gauge frame of one candidate shows: the 'P' field, then up to three 'Y' fields.
struct TFrameGraphic {
  std::string PlotValue;  // value of the 'P' field, without unit
  std::array<std::string, 4> FieldNames;
  std::array<std::string, 4> FieldValues;  // values with their units
  std::array<bool, 4> Shown{};
  int ExtraCount = 0;  // 'Y' entries set, 0..3
};

// Copied from the windows at run start.
struct DecodeSettings {
  std::string Pwm0 = "100";  // chips of a PWM 0 and 1 bit
  std::string Pwm1 = "110";
  int DisplayedDigits = 5;  // decimals of scaled values, 0..8
  bool RejectBadContent = true;
  int IdFilter = 0;  // 0 every ID, 1 only the listed IDs, any other value none
  std::vector<std::string> IdFilterList;
  bool LsePresent = false;                   // an LSE sensor on channel 0
  char LseSensor = 'O';                      // 'O' optical, 'M' magnetic
  std::array<std::string, 4> ReceiverNames;  // per channel
};

inline constexpr int kFrameGraphics = 16;

class FrameDecoder {
 public:
  // The tables the fields name and the calculator's variables are the owner's.
  FrameDecoder(const TABLE_FIELD& tables, Variables& calculator);

  // Bits and FrameHex from Symbols (which gets the end sentinel "X").
  void DecodeSymbols(TRXREC& rec) const;
  // Builds RowText and DisplayText; true when the frame passes the content tests and the ID
  // filter. Its effects on the run wait in rec until CommitRow.
  bool DecodeFrame(TRXREC& rec, int channel);
  // Text of one field whose first bit is at firstBit1Based of Bits.
  std::string FieldValue(TRXREC& rec, int field, int firstBit1Based);
  std::string ComputedValue(TRXREC& rec, int k);
  bool IDInFilterList(const std::string& id) const;
  // For the one frame whose row is written, right before the row: IdText, the alert latches,
  // FrameSeen, the time-out reset and the last ID.
  void CommitRow(TRXREC& rec);

  DecodeSettings Settings;

  std::uint64_t LastFieldRaw = 0;  // of a field of more than 64 bits, its last 64
  double LastFieldValue = 0;
  std::string LastFieldText;
  bool ContentMismatch = false;
  int CksFieldSize = 0;  // size of the last check field decoded, kept across frames
  std::int64_t ContentFrameCounter = 0;
  std::array<TFrameGraphic, kFrameGraphics> FrameGraphics{};
  int CurrentCandidate = 0;  // set by the caller before DecodeFrame

  TAlertState* AlertState = nullptr;  // no watch without one
  const TABLE_FIELD* Tables;
  Variables* Calculator;
  std::function<std::string(const TRXREC*)> TimePrefix;
  std::function<std::int64_t()> PerformanceCounter;  // steady clock in ns by default
  std::int64_t PerformanceFrequency;

 private:
  std::string FieldText(TRXREC& rec, int field, std::int64_t firstBit);
  bool CheckValue(const TRXREC& rec, int& value);

  bool lastFieldClean_ = false;  // the last field had all its bits as 0 and 1
  TFrameGraphic spareGraphic_;   // for a candidate index beyond the records
  std::vector<std::uint8_t> checkData_;
  std::string checkMask_, checkHex_;  // kept for their room
  // Built for the polynomials given, -1 before the first frame: most runs use one or two.
  std::array<std::uint8_t, 256> crc8Table_{};
  std::array<std::uint16_t, 256> crc16Table_{};
  int crc8Poly_ = -1;
  int crc16Poly_ = -1;
};

// "%<width>.<digits>f" rounding half away from zero, '.' as separator whatever the locale.
std::string FormatFixed(double value, int digits, int width = 1);
// name="value" and one blank, as every row attribute is written: the value escaped for XML
// (toolkit::AppendXmlEscaped), so that the row text is the file's line whatever the value holds.
void AppendAttribute(std::string& row, std::string_view name, std::string_view value);
