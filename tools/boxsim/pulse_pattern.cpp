#include "pulse_pattern.h"

#include <charconv>
#include <chrono>
#include <stdexcept>
#include <string>

#include "boxsim.h"

namespace boxsim {
namespace {

constexpr int kMaxWidth = 100000;
// 100000 samples a second: a second ahead keeps the stream fed on a loaded machine.
constexpr std::uint64_t kAhead = 100000;

int Number(std::string_view text, int min, int max, std::string_view option) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < min || value > max)
    throw std::invalid_argument("bad pulse pattern: " + std::string(option) +
                                " (channel 0..3, then ':' and widths 1.." +
                                std::to_string(kMaxWidth) + " separated by ',')");
  return value;
}

}  // namespace

PulsePattern PulsePattern::Parse(std::string_view option) {
  PulsePattern p;
  const auto colon = option.find(':');
  if (colon == std::string_view::npos) Number("", 0, 0, option);  // throws
  p.channel = Number(option.substr(0, colon), 0, 3, option);
  std::string_view rest = option.substr(colon + 1);
  while (true) {
    const auto comma = rest.find(',');
    p.widths.push_back(Number(rest.substr(0, comma), 1, kMaxWidth, option));
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return p;
}

std::vector<std::uint8_t> PulsePattern::Samples(std::uint8_t idle) const {
  const auto bit = static_cast<std::uint8_t>(1u << channel);
  const auto high = static_cast<std::uint8_t>((idle | bit) & 0x0F);
  const auto low = static_cast<std::uint8_t>(idle & ~bit & 0x0F);
  std::vector<std::uint8_t> samples;
  const int rounds = widths.size() % 2 ? 2 : 1;
  bool on = true;
  for (int r = 0; r < rounds; ++r) {
    for (const int w : widths) {
      samples.insert(samples.end(), static_cast<std::size_t>(w), on ? high : low);
      on = !on;
    }
  }
  // The stream takes two samples a byte: an odd round would shift the next one by a nibble.
  if (samples.size() % 2) samples.push_back(samples.back());
  return samples;
}

PulseFeeder::PulseFeeder(Board& rx, const PulsePattern& pattern, std::uint8_t idle) {
  std::vector<std::uint8_t> round = pattern.Samples(idle);
  // Blocks of at least 10 ms of stream, so that the thread wakes rarely.
  std::vector<std::uint8_t> block;
  while (block.size() < 1000) block.insert(block.end(), round.begin(), round.end());
  // The first blocks are queued before the constructor returns, so that the stream never starts
  // on idle samples however late the thread first runs.
  std::uint64_t queued = rx.SamplesSent();
  while (queued < rx.SamplesSent() + kAhead) {
    rx.QueueSamples(block);
    queued += block.size();
  }
  thread_ = std::thread([this, &rx, block = std::move(block), queued]() mutable {
    while (!stop_) {
      while (queued < rx.SamplesSent() + kAhead) {
        rx.QueueSamples(block);
        queued += block.size();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
}

PulseFeeder::~PulseFeeder() {
  stop_ = true;
  thread_.join();
}

}  // namespace boxsim
