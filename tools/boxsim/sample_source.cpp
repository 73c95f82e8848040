/*
 * Keeps the queue of 4-bit samples for the Rx stream and packs them two to a byte when asked.
 * Queue and QueueBytes append to one deque, and Next drains it through Take. Take returns the idle
 * level once the deque is empty, so a byte can be half queued data and half idle.
 */
#include "sample_source.h"

namespace boxsim {

void SampleSource::Queue(std::span<const std::uint8_t> levels) {
  for (const std::uint8_t level : levels) samples_.push_back(level & 0x0F);
}

void SampleSource::QueueBytes(std::span<const std::uint8_t> bytes) {
  // An odd-length queue gets one idle sample first, so each recorded byte lands whole in one
  // output byte instead of straddling two.
  if (samples_.size() % 2 != 0) samples_.push_back(idle_);
  for (const std::uint8_t b : bytes) {
    samples_.push_back(b & 0x0F);
    samples_.push_back(b >> 4);
  }
}

std::uint8_t SampleSource::Take() {
  if (samples_.empty()) return idle_;
  const std::uint8_t level = samples_.front();
  samples_.pop_front();
  return level;
}

void SampleSource::Next(std::size_t count, std::vector<std::uint8_t>& out) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t first = Take();
    out.push_back(static_cast<std::uint8_t>(first | Take() << 4));
  }
}

std::vector<std::uint8_t> SampleSource::Telegram(int channel, const std::string& chips,
                                                 int chipSamples, int idleBefore,
                                                 std::uint8_t idle) {
  const auto bit = static_cast<std::uint8_t>(1u << channel);
  const auto low = static_cast<std::uint8_t>(idle & ~bit);
  const auto high = static_cast<std::uint8_t>(idle | bit);
  std::vector<std::uint8_t> levels(static_cast<std::size_t>(idleBefore), idle);
  levels.reserve(levels.size() + chips.size() * static_cast<std::size_t>(chipSamples));
  for (const char chip : chips) levels.insert(levels.end(), chipSamples, chip == '1' ? high : low);
  return levels;
}

}  // namespace boxsim
