// The LF activity monitor's read loop over the Rx board's sample stream.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace plugins {

// Reads the stream in blocks until stopped. Everything waiting is read at once, so the stream
// never runs ahead of the loop; the message loop still runs at least every pumpEvery, also while
// bytes keep coming, since a stop request can only arrive through it.
struct SnifferReadLoop {
  using Clock = std::chrono::steady_clock;
  // Up to max bytes that are waiting, 0 when none; a negative count ends the loop (port gone).
  std::function<long(std::uint8_t* buffer, std::size_t max)> read;
  std::function<void(std::uint8_t sample)> sample;
  // Lets the message loop run; waitForBytes: nothing was waiting, so it may also sleep a little.
  std::function<void(bool waitForBytes)> pump;
  std::function<bool()> stopRequested;
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  Clock::duration pumpEvery = std::chrono::milliseconds(5);
  std::size_t blockSize = 4096;

  void Run() const;
};

}  // namespace plugins
