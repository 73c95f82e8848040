// What one LF command of the Tx board can carry, shared by the LF sender of the run and by the
// script editor, so that the editor refuses what the sender would refuse.
#pragma once

#include <cstdint>

// Frame command: the number of emissions (0 = until stopped) and the interframe in ms, one byte
// each.
inline constexpr int kMaxLFCount = 255;
inline constexpr int kMaxLFInterframe = 255;
// A script repeats its frame at least once: nothing in a script stops a continuous emission.
inline constexpr int kMinScriptCount = 1;

// Carrier durations the 32-bit count of 2 us units can carry.
inline constexpr std::int64_t kMinCarrierMs = 1;
inline constexpr std::int64_t kMaxCarrierMs = 8000000;
