// What the Rx board's sample stream carries: queued samples first, then idle. One sample is the
// four channel levels of 10 us (bit k = channel k); a byte carries two, the first in its low
// nibble. No clock and no I/O: BoardPort asks for the bytes that are due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace boxsim {

class SampleSource {
 public:
  void SetIdle(std::uint8_t levels) { idle_ = levels & 0x0F; }
  std::uint8_t Idle() const { return idle_; }

  // One entry a sample; only the low four bits count.
  void Queue(std::span<const std::uint8_t> levels);
  // Stream bytes as recorded: put on a byte boundary first, so that they go out unchanged.
  void QueueBytes(std::span<const std::uint8_t> bytes);
  // The next count bytes; idle where the queue has run out.
  void Next(std::size_t count, std::vector<std::uint8_t>& out);

  // Samples of a telegram on one channel: idleBefore idle samples, then each chip ('0' or '1')
  // for chipSamples samples; the other channels stay idle.
  static std::vector<std::uint8_t> Telegram(int channel, const std::string& chips, int chipSamples,
                                            int idleBefore, std::uint8_t idle);

 private:
  std::uint8_t Take();

  // The front is always on a byte boundary: bytes are taken two samples at a time.
  std::deque<std::uint8_t> samples_;
  std::uint8_t idle_ = 0;
};

}  // namespace boxsim
