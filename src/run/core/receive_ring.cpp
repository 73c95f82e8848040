#include "run/core/receive_ring.h"

#include <algorithm>
#include <cstring>

TReceiveRing::TReceiveRing() : buffer_(new std::atomic<std::uint8_t>[kSize]()) {}

void TReceiveRing::Reset(std::uint32_t count) {
  write_.store(count, std::memory_order_release);
  read_.store(count, std::memory_order_relaxed);
  received_.store(0, std::memory_order_relaxed);
}

void TReceiveRing::Store(const std::uint8_t* bytes, std::size_t n) {
  std::uint32_t w = write_.load(std::memory_order_relaxed);
  for (std::size_t i = 0; i < n; ++i) {
    // Released: a drain that reads the new byte also sees the count that made the old one stale.
    buffer_[w & kMask].store(bytes[i], std::memory_order_release);
    // Published after every byte, so the drain's second look never misses an overwrite.
    write_.store(++w, std::memory_order_release);
  }
  const std::uint64_t received = std::uint64_t{received_.load(std::memory_order_relaxed)} + n;
  received_.store(static_cast<std::uint32_t>(std::min<std::uint64_t>(received, kSize)),
                  std::memory_order_relaxed);
}

int TReceiveRing::ReadByte() {
  std::uint32_t r = read_.load(std::memory_order_relaxed);
  for (;;) {
    std::uint32_t w = write_.load(std::memory_order_acquire);
    if (w - r > kCapacity) r = w - kCapacity;  // overwritten: dropped
    if (w == r) {
      read_.store(r, std::memory_order_relaxed);
      return -1;
    }
    const std::uint8_t b = buffer_[r & kMask].load(std::memory_order_acquire);
    w = write_.load(std::memory_order_acquire);
    if (w - r > kCapacity) continue;  // overwritten while it was read
    read_.store(r + 1, std::memory_order_relaxed);
    return b;
  }
}

std::size_t TReceiveRing::Read(std::uint8_t* out, std::size_t max, std::uint64_t& lost) {
  const std::uint32_t start = read_.load(std::memory_order_relaxed);
  std::uint32_t r = start;
  // What was skipped lies between the count at the start and the first byte given.
  const auto done = [&](std::uint32_t first, std::uint32_t given) {
    lost = first - start;
    read_.store(first + given, std::memory_order_relaxed);
    return std::size_t{given};
  };
  for (;;) {
    std::uint32_t w = write_.load(std::memory_order_acquire);
    if (w - r > kCapacity) r = w - kCapacity;  // overwritten: dropped
    const std::uint32_t n =
        static_cast<std::uint32_t>(std::min<std::size_t>(w - r, std::min<std::size_t>(max, kSize)));
    if (n == 0) return done(r, 0);
    for (std::uint32_t i = 0; i < n; ++i)
      out[i] = buffer_[(r + i) & kMask].load(std::memory_order_acquire);
    w = write_.load(std::memory_order_acquire);
    if (w - r > kCapacity) {
      // The first bytes were overwritten while they were read: the rest are good.
      const std::uint32_t stale = w - kCapacity - r;
      if (stale >= n) {
        r = w - kCapacity;
        continue;
      }
      std::memmove(out, out + stale, n - stale);
      return done(r + stale, n - stale);
    }
    return done(r, n);
  }
}

void RingReader::Reset() {
  at_ = size_ = 0;
  lost_ = 0;
}

std::size_t RingReader::Read(std::uint8_t* out, std::size_t max, std::uint64_t& lost) {
  if (at_ == size_) {
    // Made once, on the GUI thread: the tick allocates nothing, the drain may.
    if (held_.empty()) held_.resize(TReceiveRing::kCapacity);
    size_ = ring_.Read(held_.data(), held_.size(), lost_);
    at_ = 0;
  }
  const std::size_t n = std::min(max, size_ - at_);
  std::memcpy(out, held_.data() + at_, n);
  at_ += n;
  lost = lost_;
  lost_ = 0;
  return n;
}
