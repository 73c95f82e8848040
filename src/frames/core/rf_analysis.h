// The compiled RF frame descriptions the decoder works from, and the analysis that compiles the
// description items of the RF configuration into them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frames/core/chip_encoder.h"

inline constexpr int kMaxDescriptions = 300;
inline constexpr int kMaxFields = 50;
inline constexpr int kMaxComputedFields = 4;
inline constexpr int kMaxTableFiles = 100;
// Bits of a field's value: a field with a table or a unit holds no more.
inline constexpr int kMaxValueBits = 64;

// One compiled description, followed by the decoder's run state.
struct TRXREC {
  std::string DescriptionName;
  unsigned BitTime = 0;  // chip duration in microseconds
  std::uint8_t CodingIndex = 0;
  std::string PreambleChips;
  std::string PreambleHex;
  std::string ProcessingLetters;
  int PreambleChipCount = 0;
  int FieldCount = 0;
  std::array<std::string, kMaxFields> FieldName;
  std::array<int, kMaxFields> FieldSize{};
  std::array<double, kMaxFields> FieldOffset{};
  std::array<double, kMaxFields> FieldResolution{};
  std::array<std::string, kMaxFields> FieldUnit;
  std::array<char, kMaxFields> FieldDisplay{};
  bool HasContentFilter = false;
  std::array<std::string, kMaxFields> FieldContent;
  std::array<int, kMaxFields> FieldTable{};
  std::string IdText;
  int ExpectedBits = 0;
  bool HasComputed = false;
  int ComputedCount = 0;
  std::array<std::string, kMaxComputedFields> ComputedName;
  std::array<std::string, kMaxComputedFields> ComputedFormula;
  std::array<std::string, kMaxComputedFields> ComputedUnit;
  std::array<char, kMaxComputedFields> ComputedDisplay{};
  bool HasComputedContent = false;
  std::array<std::string, kMaxComputedFields> ComputedContent;
  std::array<int, 8> Threshold{};  // run-length boundaries, in samples
  int CaptureState = 0;
  int LastLevel = 0;
  int RunLength = 0;
  std::string Symbols;
  std::string Bits;
  std::string FrameHex;
  std::string RowText;
  std::string DisplayText;
  int SymbolCount = 0;
  std::int64_t PreambleSample = 0;
  int RowPrefixLength = 0;
  bool CksEnabled = false;
  std::string PreambleMask;
  std::string DataMask;
  int CksMethod = 0;
  bool CksNot = false;
  int CrcPoly = 0;
  int CrcInit = 0;
  int CrcXorOut = 0;
  int CrcSize = 0;
  bool CrcB = false;
  bool Cks2Bits = false;
  double LseCAngle = 0;
  double LseCSpeed = 0;
  double LseASpeed = 0;
  bool LseRotation = false;
  std::array<std::string, kMaxFields> FieldText;
  bool CksGood = true;  // false when the frame's check field differs from the computed value
  // What the decoded frame does to the run once its row is written (FrameDecoder::CommitRow):
  // a frame that loses the choice among candidates must leave no trace.
  bool PendingIdSet = false;  // the frame has a field named ID
  std::string PendingIdText;
  bool PendingWatchSeen = false;  // accepted with the watched field and a good check
  std::string PendingLastId;
  bool PendingWarning = false;
  bool PendingAlert = false;
  std::string PendingValueText;
};

// The conversion tables that fields name: line n of a file is the text of raw value n.
struct TABLE_FIELD {
  std::array<std::vector<std::string>, kMaxTableFiles> Lists;
  std::array<std::string, kMaxTableFiles> Names;
  int Count = 0;
};

// Always kMaxDescriptions entries.
using DescriptionTable = std::vector<TRXREC>;

// What a run decodes from: the descriptions compiled from the RF configuration and the tables
// their fields name.
struct RFDescriptions {
  DescriptionTable RFDescriptionTable = DescriptionTable(kMaxDescriptions);
  int RFDescriptionCount = 0;
  TABLE_FIELD FieldTables;
};

// Run-length threshold k (0..7) for a chip of t microseconds, in 10-microsecond samples.
int ThresholdSamples(unsigned t, int k);

struct RFAnalysis {
  bool ok = false;
  std::vector<std::string> log;  // the header, then the fault line when there is one
  DescriptionTable table;        // kMaxDescriptions entries
  int count = 0;
  TABLE_FIELD tables;
};

// Compiles every item in order; stops at the first fault.
RFAnalysis AnalyseRFDescriptions(const std::vector<std::string>& items, const PwmChips& pwm);
