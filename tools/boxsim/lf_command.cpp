/*
 * Parses the byte fields of the Tx board's two LF commands: the frame command's total length, the
 * chips its run-length pairs expand to, and the chip and carrier durations its timing bytes
 * encode. The functions are independent and keep no state.
 */
#include "lf_command.h"

namespace boxsim::lf {

std::size_t FrameLength(std::span<const std::uint8_t> received) {
  // Until the pair count at index 9 has arrived, the head length is all that is known. With 4
  // bytes received this returns 10; with the full head and a pair count of 3 it returns 13.
  if (received.size() < kFrameHead) return kFrameHead;
  return kFrameHead + received[kPairCount];
}

std::string PairChips(std::span<const std::uint8_t> pairs) {
  std::string chips;
  for (const std::uint8_t pair : pairs) {
    // A high nibble of 0 repeats 16 times. So 0x25 gives "0101" twice, and 0x0A gives "1010"
    // sixteen times (64 chips).
    const int repeat = (pair >> 4) == 0 ? 16 : pair >> 4;
    char nibble[4];
    for (int bit = 0; bit < 4; ++bit) nibble[bit] = (pair >> (3 - bit)) & 1 ? '1' : '0';
    for (int i = 0; i < repeat; ++i) chips.append(nibble, sizeof nibble);
  }
  return chips;
}

std::chrono::microseconds ChipDuration(std::uint8_t low, std::uint8_t high) {
  using std::chrono::microseconds;
  // The two bytes are joined high byte first, so low 0xE1 with high 0x04 matches 0x04E1.
  switch (high << 8 | low) {
    case 0x04E1:
      return microseconds(500);
    case 0x1481:
      return microseconds(2'500);
    case 0x2809:
      return microseconds(5'000);
    case 0xC449:
      return microseconds(25'000);
    default:
      return microseconds(low);
  }
}

std::chrono::microseconds CarrierDuration(std::span<const std::uint8_t, 4> count) {
  constexpr std::uint32_t kOffset = 0x01010100;
  const std::uint32_t value = std::uint32_t{count[0]} << 24 | std::uint32_t{count[1]} << 16 |
                              std::uint32_t{count[2]} << 8 | count[3];
  // Below the offset the unsigned subtraction would wrap, so this case is cut off first. For the
  // bytes 01 01 01 64 the value less the offset is 100, giving 200 us.
  if (value < kOffset) return std::chrono::microseconds(0);
  return std::chrono::microseconds(2 * std::int64_t{value - kOffset});
}

}  // namespace boxsim::lf
