// The 4 MiB ring between the reception tick (the only producer) and the acquisition drain (the
// only consumer). No lock: each side owns its count and reads the other's with acquire. The bytes
// are atomics: the drain may read a slot while a full ring overwrites it, and then
// drops what it read (the count it reads afterwards tells it). The drain learns how many bytes
// were dropped from the counts alone: the tick never waits and keeps no count of losses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TReceiveRing {
 public:
  static constexpr std::uint32_t kSize = 4194304;
  static constexpr std::uint32_t kMask = kSize - 1;
  static constexpr std::uint32_t kCapacity = kSize - 1;  // as seen by the drain

  TReceiveRing();

  // No reception running: every count to start (0 at a run start).
  void Reset(std::uint32_t count = 0);
  // Producer: never waits, never refuses; the oldest unread bytes are overwritten when full.
  void Store(const std::uint8_t* bytes, std::size_t n);
  // Consumer: the next unread byte, or -1 when none; bytes overwritten before they were read
  // are skipped.
  int ReadByte();
  // Consumer: up to max unread bytes into out, oldest first; 0 when none. As ReadByte, bytes
  // overwritten before they were read are skipped; lost tells how many, all of them right
  // before the bytes given (0 when none).
  std::size_t Read(std::uint8_t* out, std::size_t max, std::uint64_t& lost);
  std::size_t Read(std::uint8_t* out, std::size_t max) {
    std::uint64_t lost = 0;
    return Read(out, max, lost);
  }

  std::uint32_t WriteCount() const { return write_.load(std::memory_order_acquire); }
  std::uint32_t ReadCount() const { return read_.load(std::memory_order_relaxed); }
  // Bytes received since the start, at most kSize; read only when no reception runs.
  std::uint32_t ReceivedCount() const { return received_.load(std::memory_order_relaxed); }
  // The byte at a position (position mod kSize).
  std::uint8_t At(std::uint32_t position) const {
    return buffer_[position & kMask].load(std::memory_order_relaxed);
  }

 private:
  std::unique_ptr<std::atomic<std::uint8_t>[]> buffer_;
  std::atomic<std::uint32_t> write_{0};
  std::atomic<std::uint32_t> read_{0};
  std::atomic<std::uint32_t> received_{0};
};

// The drain's side of the ring: each time what it took is used up, it takes all the ring holds
// at once. After an overflow the ring so has its whole room again while the drain works through
// the backlog; taking it bit by bit would leave the ring full, and every tick of the reception
// would overwrite a little more, one overflow coming in many pieces. Consumer thread only.
class RingReader {
 public:
  explicit RingReader(TReceiveRing& ring) : ring_(ring) {}

  // With the ring's Reset: nothing held.
  void Reset();
  // As TReceiveRing::Read: lost bytes came right before the bytes given.
  std::size_t Read(std::uint8_t* out, std::size_t max, std::uint64_t& lost);

 private:
  TReceiveRing& ring_;
  std::vector<std::uint8_t> held_;  // taken from the ring, not yet given
  std::size_t at_ = 0;
  std::size_t size_ = 0;
  std::uint64_t lost_ = 0;  // lost before held_[0], not yet told
};
