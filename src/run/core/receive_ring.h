// The 4 MiB ring between the reception tick (the only producer) and the acquisition drain (the
// only consumer). No lock: each side owns its count and reads the other's with acquire. The bytes
// are atomics: the drain may read a slot while a full ring overwrites it, and then
// drops what it read (the count it reads afterwards tells it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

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
  // overwritten before they were read are skipped.
  std::size_t Read(std::uint8_t* out, std::size_t max);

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
