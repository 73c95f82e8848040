// The LF activity monitor's side of the Rx board's sample stream: the per-channel counters that
// one sample updates and the level and pulse-width displays they give.
//
// Stream byte: two 10 us samples, taken here high nibble first (bit c of a sample = channel c,
// 0 the external input, 1..3 the antennas):
//
//   bit  7   6   5   4   3   2   1   0
//       [ first sample  ][ second sample ]
//
// Every 10000 samples a channel shows "H" (high throughout), "L" (low throughout) or "|".
// A pulse of 4..99 samples whose width is within 2 of the running mean raises the stability
// (0..100) by one; any other width in that range resets it to 0 and the mean to the width.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace plugins {

class SnifferMonitor {
 public:
  static constexpr std::uint32_t kDisplayPeriod = 10000;
  static constexpr std::uint32_t kMaxStability = 100;

  struct Channel {
    std::uint32_t level = 0;  // this channel's bit of the current sample, unshifted
    std::uint32_t lastLevel = 0;
    std::uint32_t highCount = 0;
    std::uint32_t runLength = 0;
    std::uint32_t width = 0;
    std::uint32_t meanWidth = 0;
    std::uint32_t stability = 0;
    std::uint32_t bestStability = 0;
    std::uint32_t bestWidth = 0;
    char shown = '-';  // level text of the last display
  };

  // A new stream: every counter but the levels and the last widths.
  void Start();
  // Forgets the best widths and stabilities.
  void Raz();
  // Accounts one sample (low four bits); true when the displays are due.
  bool Sample(std::uint8_t sample);

  std::uint32_t SampleCount() const { return sampleCount_; }
  const Channel& At(int channel) const { return channels_[channel]; }
  // "H", "L" or "|" as the last display gave it; "-" before any.
  std::string LevelText(int channel) const;
  // Best width and best stability of the third channel, as lblDelta3 shows them.
  std::string Delta3Text() const;

 private:
  std::uint32_t sampleCount_ = 0;
  std::array<Channel, 4> channels_{};
};

// The two samples of a stream byte, in the monitor's order.
inline std::uint8_t FirstSample(std::uint8_t b) {
  return static_cast<std::uint8_t>(b >> 4);
}
inline std::uint8_t SecondSample(std::uint8_t b) {
  return static_cast<std::uint8_t>(b & 0x0F);
}

}  // namespace plugins
