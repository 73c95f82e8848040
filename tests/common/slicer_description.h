// A run-time description as the RF analysis compiles it, with only what the slicer reads: for
// the slicer's tests and its benchmark.
#pragma once

#include <cstdint>
#include <string>

#include "frames/core/rf_analysis.h"

inline TRXREC SlicerDescription(const std::string& name, int baud, int coding,
                                const std::string& chips, int expectedBits) {
  TRXREC r;
  r.DescriptionName = name;
  r.BitTime = static_cast<unsigned>((coding == 3 ? 333333 : 500000) / baud);
  r.CodingIndex = static_cast<std::uint8_t>(coding);
  r.PreambleChips = chips;
  r.PreambleChipCount = static_cast<int>(chips.size());
  for (int k = 0; k < 8; ++k) r.Threshold[k] = ThresholdSamples(r.BitTime, k);
  r.ExpectedBits = expectedBits;
  r.LastLevel = -1;
  return r;
}
