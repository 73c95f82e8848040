// The receive ring, the reception tick and the periodic timer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "run/core/mm_timer.h"
#include "run/core/receive_ring.h"
#include "run/core/reception_tick.h"

namespace {

std::uint8_t Pattern(std::uint32_t position) {
  return static_cast<std::uint8_t>(position * 31u + 7u);
}

TEST(ReceiveRing, AFullRingKeepsTheNewestBytesAcrossTheCountWrap) {
  auto ring = std::make_unique<TReceiveRing>();
  const std::uint32_t start = 0xFFFFFF00u;  // the counts wrap at 2^32 during the fill
  ring->Reset(start);
  const std::uint32_t total = TReceiveRing::kSize + 1000;
  std::vector<std::uint8_t> block(4096);
  for (std::uint32_t done = 0; done < total;) {
    const std::uint32_t n = std::min<std::uint32_t>(4096, total - done);
    for (std::uint32_t i = 0; i < n; ++i) block[i] = Pattern(start + done + i);
    ring->Store(block.data(), n);
    done += n;
  }
  EXPECT_EQ(ring->ReceivedCount(), TReceiveRing::kSize);
  const std::uint32_t first = start + total - TReceiveRing::kCapacity;
  for (std::uint32_t i = 0; i < TReceiveRing::kCapacity; ++i) {
    const int b = ring->ReadByte();
    if (b != Pattern(first + i)) {
      ADD_FAILURE() << "byte " << i << " is " << b;
      break;
    }
  }
  EXPECT_EQ(ring->ReadByte(), -1);
  EXPECT_EQ(ring->ReadCount(), start + total);
}

TEST(ReceiveRing, ABlockReadTakesWhatIsThereAndSkipsWhatWasOverwritten) {
  auto ring = std::make_unique<TReceiveRing>();
  const std::uint32_t start = 0xFFFFFF00u;
  ring->Reset(start);
  std::vector<std::uint8_t> block(TReceiveRing::kSize + 1000);
  for (std::uint32_t i = 0; i < block.size(); ++i) block[i] = Pattern(start + i);
  ring->Store(block.data(), 10);
  std::vector<std::uint8_t> out(5000, 0);
  ASSERT_EQ(ring->Read(out.data(), 4), 4u);
  EXPECT_EQ(out[3], Pattern(start + 3));
  ASSERT_EQ(ring->Read(out.data(), 5000), 6u);
  EXPECT_EQ(out[0], Pattern(start + 4));
  EXPECT_EQ(ring->Read(out.data(), 5000), 0u);
  // A full lap and more: only the newest kCapacity bytes are left.
  ring->Store(block.data() + 10, block.size() - 10);
  const std::uint32_t first =
      start + static_cast<std::uint32_t>(block.size()) - TReceiveRing::kCapacity;
  for (std::uint32_t done = 0; done < TReceiveRing::kCapacity;) {
    const std::size_t n = ring->Read(out.data(), out.size());
    ASSERT_GT(n, 0u) << done;
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(out[i], Pattern(first + done + static_cast<std::uint32_t>(i))) << done + i;
    done += static_cast<std::uint32_t>(n);
  }
  EXPECT_EQ(ring->Read(out.data(), out.size()), 0u);
  EXPECT_EQ(ring->ReadCount(), start + static_cast<std::uint32_t>(block.size()));
}

TEST(ReceptionTick, ReadsBlocksUntilAShortOneAndAtMost128) {
  struct Case {
    std::vector<std::size_t> reads;  // what each read returns
    int expectedReads;
  };
  const Case cases[] = {
      {{10}, 1},
      {{1024, 10}, 2},
      {{1024, 1024, 0}, 3},
      {std::vector<std::size_t>(200, 1024), 128},
  };
  for (const Case& c : cases) {
    auto ring = std::make_unique<TReceiveRing>();
    ReceptionCounters counters;
    std::size_t i = 0;
    ReceptionTick(
        [&](std::uint8_t*, std::size_t) { return c.reads[std::min(i++, c.reads.size() - 1)]; },
        *ring, counters);
    EXPECT_EQ(counters.TickReads.load(), c.expectedReads);
    EXPECT_EQ(counters.TickReadsMax.load(), c.expectedReads);
  }
}

TEST(ReceptionTick, SilenceIsReportedFromThe51stEmptyReadOn) {
  auto ring = std::make_unique<TReceiveRing>();
  ReceptionCounters counters;
  auto empty = [](std::uint8_t*, std::size_t) { return std::size_t{0}; };
  auto data = [](std::uint8_t* b, std::size_t) {
    b[0] = 1;
    return std::size_t{1};
  };
  for (int tick = 1; tick <= 50; ++tick)
    ASSERT_EQ(ReceptionTick(empty, *ring, counters), 0) << tick;
  EXPECT_EQ(ReceptionTick(empty, *ring, counters), 1);
  EXPECT_EQ(ReceptionTick(empty, *ring, counters), 1);
  // A read with data starts the count again.
  EXPECT_EQ(ReceptionTick(data, *ring, counters), 0);
  EXPECT_EQ(counters.NoDataCount.load(), 0);
  for (int tick = 1; tick <= 50; ++tick) ASSERT_EQ(ReceptionTick(empty, *ring, counters), 0);
  EXPECT_EQ(ReceptionTick(empty, *ring, counters), 1);
}

TEST(MMTimer, DestructionWaitsForTheRunningCallback) {
  std::atomic<int> started{0}, finished{0};
  auto timer = std::make_unique<TMMTimer>();
  timer->SetInterval(5);
  timer->SetType(etOneShot);
  EXPECT_EQ(timer->Type(), etPeriodic);  // the timer is always periodic
  EXPECT_NE(timer->TimerId, 0u);
  timer->OnMMTimer = [&](TMMTimer*) {
    ++started;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ++finished;
  };
  timer->Enabled = true;
  while (started.load() == 0) std::this_thread::yield();
  timer.reset();
  EXPECT_EQ(started.load(), finished.load());
  const int after = started.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(started.load(), after);  // no callback after the destruction
}

TEST(MMTimer, CallbacksNeverOverlapAndDoNothingUntilEnabled) {
  std::atomic<int> inside{0}, overlaps{0}, calls{0};
  TMMTimer timer;
  timer.SetInterval(1);
  timer.OnMMTimer = [&](TMMTimer*) {
    if (inside.fetch_add(1) != 0) ++overlaps;
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    --inside;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(calls.load(), 0);
  timer.Enabled = true;
  while (calls.load() < 10) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  timer.Enabled = false;
  EXPECT_EQ(overlaps.load(), 0);
}

// One producer storing blocks, one consumer reading: every byte read is the one stored at its
// position, whatever was dropped.
TEST(ReceiveRing, ProducerAndConsumerStress) {
  auto ring = std::make_unique<TReceiveRing>();
  ring->Reset(0xFFF00000u);
  constexpr std::uint32_t kTotal = 12'000'000;
  std::atomic<bool> done{false};
  std::thread producer([&] {
    std::vector<std::uint8_t> block(1024);
    std::uint32_t position = 0xFFF00000u;
    for (std::uint32_t stored = 0; stored < kTotal; stored += 1024) {
      for (std::size_t i = 0; i < block.size(); ++i)
        block[i] = Pattern(position + static_cast<std::uint32_t>(i));
      ring->Store(block.data(), block.size());
      position += 1024;
    }
    done = true;
  });
  std::uint64_t read = 0, bad = 0;
  // By bytes, then by blocks.
  std::vector<std::uint8_t> out(777);
  for (std::uint64_t taken = 0;; ++taken) {
    const bool blocks = taken % 2 == 1;
    const std::size_t n = blocks ? ring->Read(out.data(), out.size()) : 0;
    const int b = blocks ? 0 : ring->ReadByte();
    if (blocks ? n == 0 : b < 0) {
      if (done.load() && ring->ReadCount() == ring->WriteCount()) break;
      continue;
    }
    if (!blocks) {
      ++read;
      if (b != Pattern(ring->ReadCount() - 1)) ++bad;
      continue;
    }
    read += n;
    for (std::size_t i = 0; i < n; ++i)
      if (out[i] != Pattern(ring->ReadCount() - static_cast<std::uint32_t>(n - i))) ++bad;
  }
  producer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_GT(read, 0u);
}

}  // namespace
