// The Tx board's two LF commands as bytes, read with the board's own small code:
//   frame    03 c1 c2 c3 c4 lo count interframe hi pairs p...   (10 bytes, then one byte a pair)
//   carrier  12 c1 c2 c3 c4 d3 d2 d1 d0
// c1..c4 are the carrier code, lo/hi the bit time, d3..d0 the carrier's length in 2 us units
// plus 0x01010100.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace boxsim::lf {

inline constexpr std::uint8_t kFrame = 0x03;
inline constexpr std::uint8_t kCarrier = 0x12;

inline constexpr std::size_t kBitTimeLow = 5;
inline constexpr std::size_t kCount = 6;
inline constexpr std::size_t kInterframe = 7;
inline constexpr std::size_t kBitTimeHigh = 8;
inline constexpr std::size_t kPairCount = 9;
// Bytes of a frame command before its run-length pairs.
inline constexpr std::size_t kFrameHead = 10;
inline constexpr std::size_t kCarrierLength = 9;

// Length of the frame command whose first bytes are given: kFrameHead until the pair count has
// come, then the whole length.
std::size_t FrameLength(std::span<const std::uint8_t> received);

// The chips the run-length pairs stand for: per pair, its low nibble as four chips (first chip
// most significant) repeated by its high nibble (0 meaning 16).
std::string PairChips(std::span<const std::uint8_t> pairs);

// Duration of one chip for the bit-time bytes. The four millisecond codes are bits of 1, 5, 10
// and 50 ms, two chips a bit; any other pair carries the divider 500000 / baud in its low byte,
// which is the chip duration in microseconds.
std::chrono::microseconds ChipDuration(std::uint8_t low, std::uint8_t high);

// Duration of a carrier from its four count bytes, most significant first; a count below the
// offset gives no time at all.
std::chrono::microseconds CarrierDuration(std::span<const std::uint8_t, 4> count);

}  // namespace boxsim::lf
