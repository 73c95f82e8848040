// One reception tick: the Rx port read in blocks of 1024 bytes into the ring.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "run/core/receive_ring.h"

struct ReceptionCounters {
  std::atomic<int> NoDataCount{0};   // consecutive reads without a byte
  std::atomic<int> TickReads{0};     // reads of the last tick
  std::atomic<int> TickReadsMax{0};  // most reads of a tick since the last reset
  // Set by the tick once the Rx port's device is gone (an unplugged box); the GUI thread looks
  // at it on each of its run timers and stops the run.
  std::atomic<bool> PortLost{false};
};

// read(buffer, 1024) gives the bytes read (0 when none or on a read error). Returns the number
// of silence reports of this tick (an empty read from the 51st in a row on). Allocates nothing.
template <class Read>
int ReceptionTick(Read&& read, TReceiveRing& ring, ReceptionCounters& counters) {
  std::uint8_t block[1024];
  int reads = 0;
  int reports = 0;
  while (reads < 128) {
    const std::size_t n = read(block, sizeof block);
    ++reads;
    if (n > 0) {
      ring.Store(block, n);
      counters.NoDataCount.store(0, std::memory_order_relaxed);
    } else if (counters.NoDataCount.fetch_add(1, std::memory_order_relaxed) + 1 > 50) {
      ++reports;
    }
    if (n < sizeof block) break;
  }
  counters.TickReads.store(reads, std::memory_order_relaxed);
  if (reads > counters.TickReadsMax.load(std::memory_order_relaxed))
    counters.TickReadsMax.store(reads, std::memory_order_relaxed);
  return reports;
}
