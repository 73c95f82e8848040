// The LF activity monitor's read loop.
#include "plugins/sniffer_read_loop.h"

#include <vector>

#include "plugins/sniffer_monitor.h"

namespace plugins {

void SnifferReadLoop::Run() const {
  std::vector<std::uint8_t> block(blockSize);
  Clock::time_point lastPump = now();
  while (!stopRequested()) {
    const long n = read(block.data(), block.size());
    // A negative count ends the loop at once, without a last pump.
    if (n < 0) return;
    if (n == 0) {
      // With no bytes the pump may sleep, and that pump counts as the last one.
      pump(true);
      lastPump = now();
      continue;
    }
    // Each byte gives two samples, its high nibble first.
    for (long i = 0; i < n; ++i) {
      sample(FirstSample(block[static_cast<std::size_t>(i)]));
      sample(SecondSample(block[static_cast<std::size_t>(i)]));
    }
    if (now() - lastPump >= pumpEvery) {
      pump(false);
      lastPump = now();
    }
  }
}

}  // namespace plugins
