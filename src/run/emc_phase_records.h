// The phase records of the EMC and TSTLF cycles (provisional: replaced by the run
// configuration's own records).
#pragma once

#include <array>
#include <string>

// One EMC phase's settings, received counts and result; the Field arrays are parallel, entry k of
// each belonging to field k, and each holds kFields entries whatever FieldCount holds.
struct TEMCPhase {
  static constexpr int kFields = 50;
  bool Enabled = false;
  std::string LFFrameName;
  int LFFrameIndex = 0;
  int DurationS = 0;
  int SilenceTenths = 0;
  int RFMode = 0;
  std::string RFFrameName;
  int NbFrames = 0;
  std::string FieldsText;
  int ReceivedTotal = 0;
  int ReceivedValid = 0;
  std::string Caption;
  int FieldCount = 0;
  std::array<int, kFields> FieldMode{};
  std::array<bool, kFields> FieldSent{};
  std::array<std::string, kFields> FieldValues;
  std::array<double, kFields> FieldExpected{};
  std::array<double, kFields> FieldPrevExpected{};
  std::array<double, kFields> FieldTolerance{};
  int InterframeMs = 0;
  int ErrorCount = 0;
  bool PhaseEnded = false;
  int ResultCode = 0;
  std::string ResultText;
  std::string NewValuesText;
};

// Has the same members as TEMCPhase except Enabled, RFMode, NbFrames, Caption, ErrorCount and
// NewValuesText, with its own kFields for the parallel field arrays.
struct TTSTLFPhase {
  static constexpr int kFields = 50;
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
  std::array<int, kFields> FieldMode{};
  std::array<bool, kFields> FieldSent{};
  std::array<std::string, kFields> FieldValues;
  std::array<double, kFields> FieldExpected{};
  std::array<double, kFields> FieldPrevExpected{};
  std::array<double, kFields> FieldTolerance{};
  bool PhaseEnded = false;
  int ResultCode = 0;
  std::string ResultText;
};
