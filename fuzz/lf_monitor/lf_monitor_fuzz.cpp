// The LF activity monitor on the Rx board's stream as the port brings it, in blocks of any size:
// every byte's two samples reach the monitor in order, high nibble first, and none after a stop;
// the message loop runs at least every pumpEvery of the clock; each display shows "H" for a
// channel high throughout its 10000 samples, "L" for one low throughout and "|" otherwise; the
// widths a channel keeps are 4..99 samples and its stabilities never pass 100.
//
// Input: a byte of block sizes, a byte at which the stop is pressed (0: never), then the stream.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/fuzz_support.h"
#include "plugins/sniffer_monitor.h"
#include "plugins/sniffer_read_loop.h"

namespace {

using plugins::SnifferMonitor;
using Clock = plugins::SnifferReadLoop::Clock;

void CheckChannels(const SnifferMonitor& m) {
  for (int c = 0; c < 4; ++c) {
    const SnifferMonitor::Channel& ch = m.At(c);
    FUZZ_CHECK(ch.width == 0 || (ch.width >= 4 && ch.width <= 99),
               "width " + std::to_string(ch.width));
    FUZZ_CHECK(ch.meanWidth <= 99 && ch.bestWidth <= 99, "mean width");
    FUZZ_CHECK(ch.stability <= SnifferMonitor::kMaxStability &&
                   ch.bestStability <= SnifferMonitor::kMaxStability,
               "stability");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint8_t sizes = data[0];
  const std::size_t stopAt = data[1];
  const std::uint8_t* stream = data + 2;
  const std::size_t length = size - 2;
  // Long streams: every byte counted many times over, so that displays come.
  const std::size_t total = std::min<std::size_t>(length * 200, 60000);

  SnifferMonitor monitor;
  monitor.Start();
  std::size_t read = 0, samples = 0, reads = 0;
  bool stopped = false;
  std::array<std::uint32_t, 4> highs{};
  Clock::time_point now{};
  Clock::time_point lastPump = now;
  plugins::SnifferReadLoop loop;
  loop.now = [&] { return now; };
  loop.blockSize = 64;
  loop.read = [&](std::uint8_t* buffer, std::size_t max) -> long {
    FUZZ_CHECK(!stopped, "a read after the stop");
    now += std::chrono::microseconds(40 * (sizes + 1));
    if (read >= total || length == 0) return -1;
    // Now and then nothing is waiting; otherwise 1 to 67 bytes.
    ++reads;
    const std::size_t wanted = reads % 5 == 0 ? 0 : 1 + (reads * (sizes | 1)) % 67;
    const std::size_t n = std::min({wanted, max, total - read});
    for (std::size_t i = 0; i < n; ++i) buffer[i] = stream[(read + i) % length];
    read += n;
    return static_cast<long>(n);
  };
  loop.sample = [&](std::uint8_t s) {
    FUZZ_CHECK(!stopped, "a sample after the stop");
    const std::uint8_t b = stream[(samples / 2) % length];
    FUZZ_CHECK(s == (samples % 2 == 0 ? b >> 4 : b & 0x0F), "sample " + std::to_string(samples));
    for (int c = 0; c < 4; ++c)
      if (s & (1u << c)) ++highs[static_cast<std::size_t>(c)];
    ++samples;
    if (monitor.Sample(s)) {
      for (int c = 0; c < 4; ++c) {
        const std::uint32_t h = highs[static_cast<std::size_t>(c)];
        const char want = h == SnifferMonitor::kDisplayPeriod ? 'H' : h == 0 ? 'L' : '|';
        FUZZ_CHECK(monitor.LevelText(c) == std::string(1, want), "channel " + std::to_string(c));
      }
      highs = {};
    }
    FUZZ_CHECK(monitor.SampleCount() == samples, "the sample count");
  };
  loop.pump = [&](bool) {
    lastPump = now;
    CheckChannels(monitor);
  };
  loop.stopRequested = [&] {
    FUZZ_CHECK(now - lastPump < loop.pumpEvery, "the message loop waited too long");
    stopped = stopAt != 0 && read >= stopAt * 64;
    return stopped;
  };
  loop.Run();
  FUZZ_CHECK(samples == 2 * read,
             std::to_string(samples) + " samples of " + std::to_string(read) + " bytes");
  CheckChannels(monitor);
  const std::string delta = monitor.Delta3Text();
  FUZZ_CHECK(delta == std::to_string(monitor.At(2).bestWidth) + " " +
                          std::to_string(monitor.At(2).bestStability),
             delta);
  return 0;
}
