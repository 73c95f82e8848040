// Known levels for the Rx board's stream, as an LF activity monitor watches them: a channel
// toggling with a repeating list of pulse widths, kept ahead of the stream by a feeder thread.
//
//   --pulses C:W1,W2,...   channel C (0..3) alternates high for W1 samples, low for W2, high
//                          for W3, ... and starts the list again; widths 1..100000 samples
//                          (10 us each). The other channels keep the idle levels.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <thread>
#include <vector>

namespace boxsim {

class Board;

struct PulsePattern {
  int channel = 0;
  std::vector<int> widths;

  // "C:W1,W2,..."; throws std::invalid_argument for anything else.
  static PulsePattern Parse(std::string_view option);
  // One round of the list on top of the idle levels (bit k = channel k): a list of an odd count
  // of widths is played twice, so that the next round starts high again, and an odd number of
  // samples gets its last one doubled, so that rounds stay on byte boundaries.
  std::vector<std::uint8_t> Samples(std::uint8_t idle) const;
};

// Queues the pattern on the Rx board again and again, about 0.2 s ahead of what was sent.
class PulseFeeder {
 public:
  PulseFeeder(Board& rx, const PulsePattern& pattern, std::uint8_t idle);
  ~PulseFeeder();
  PulseFeeder(const PulseFeeder&) = delete;
  PulseFeeder& operator=(const PulseFeeder&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace boxsim
