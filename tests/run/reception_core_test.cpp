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

// Derives each byte from its absolute stream position, so any byte read back can be checked
// against where it came from. 31 is odd, so 256 consecutive positions give 256 different bytes.
// The position wraps with uint32 arithmetic, like the ring's counts.
std::uint8_t Pattern(std::uint32_t position) {
  return static_cast<std::uint8_t>(position * 31u + 7u);
}

TEST(ReceiveRing, AFullRingKeepsTheNewestBytesAcrossTheCountWrap) {
  auto ring = std::make_unique<TReceiveRing>();
  // Starting 256 below 2^32 makes both the write and read counts pass through zero during the fill
  // and the read-back.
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
  // After kSize + 1000 bytes, ReceivedCount reports kSize rather than the number stored.
  EXPECT_EQ(ring->ReceivedCount(), TReceiveRing::kSize);
  // Only the newest kCapacity bytes stay readable, so the first one is at start + total -
  // kCapacity.
  const std::uint32_t first = start + total - TReceiveRing::kCapacity;
  for (std::uint32_t i = 0; i < TReceiveRing::kCapacity; ++i) {
    const int b = ring->ReadByte();
    if (b != Pattern(first + i)) {
      ADD_FAILURE() << "byte " << i << " is " << b;
      break;
    }
  }
  // Once it is empty the ring reads -1, and the read count has caught up with every byte stored,
  // modulo 2^32.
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
  std::uint64_t lost = 99;
  // With nothing overwritten, the lost out-argument is set to 0, replacing the 99 put there
  // beforehand.
  ASSERT_EQ(ring->Read(out.data(), 4, lost), 4u);
  EXPECT_EQ(lost, 0u);
  EXPECT_EQ(out[3], Pattern(start + 3));
  // Asking for 5000 bytes with 6 unread gives those 6, starting where the previous read stopped
  // (position start + 4).
  ASSERT_EQ(ring->Read(out.data(), 5000), 6u);
  EXPECT_EQ(out[0], Pattern(start + 4));
  EXPECT_EQ(ring->Read(out.data(), 5000), 0u);
  // A full lap and more: only the newest kCapacity bytes are left, the 991 before them lost.
  ring->Store(block.data() + 10, block.size() - 10);
  // 991 is the kSize + 990 bytes stored after the reads, less the kCapacity bytes the ring keeps.
  const std::uint32_t first =
      start + static_cast<std::uint32_t>(block.size()) - TReceiveRing::kCapacity;
  for (std::uint32_t done = 0; done < TReceiveRing::kCapacity;) {
    const std::size_t n = ring->Read(out.data(), out.size(), lost);
    // The loss is reported once, on the first read after the overrun. Later reads report 0 while
    // they walk through the surviving bytes in order.
    EXPECT_EQ(lost, done == 0 ? 991u : 0u);
    ASSERT_GT(n, 0u) << done;
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(out[i], Pattern(first + done + static_cast<std::uint32_t>(i))) << done + i;
    done += static_cast<std::uint32_t>(n);
  }
  EXPECT_EQ(ring->Read(out.data(), out.size()), 0u);
  EXPECT_EQ(ring->ReadCount(), start + static_cast<std::uint32_t>(block.size()));
}

// The ring holds kCapacity unread bytes; one more loses the oldest.
TEST(ReceiveRing, BytesAreLostOnlyBeyondWhatTheRingHolds) {
  // The cases are exactly full, one byte over, and 5000 over. They expect losses of 0, 1 and 5000.
  const std::uint32_t cases[] = {TReceiveRing::kCapacity, TReceiveRing::kCapacity + 1,
                                 TReceiveRing::kCapacity + 5000};
  auto ring = std::make_unique<TReceiveRing>();
  std::vector<std::uint8_t> block(TReceiveRing::kCapacity + 5000);
  std::vector<std::uint8_t> out(1024);
  for (const std::uint32_t unread : cases) {
    SCOPED_TRACE(unread);
    // The ring is reused, so each case resets it to the same start near the wrap.
    ring->Reset(0xFFFFF000u);
    for (std::uint32_t i = 0; i < unread; ++i) block[i] = Pattern(0xFFFFF000u + i);
    ring->Store(block.data(), unread);
    std::uint64_t lost = 99;
    ASSERT_EQ(ring->Read(out.data(), out.size(), lost), out.size());
    const std::uint32_t dropped = unread - TReceiveRing::kCapacity;
    EXPECT_EQ(lost, dropped);
    // After the drop, the first byte given is the one just past the dropped bytes.
    EXPECT_EQ(out[0], Pattern(0xFFFFF000u + dropped));
  }
}

// Once bytes were lost, the reader empties the ring at once: the ticks that come while the drain
// works through its backlog find room and lose nothing more, so one overflow is one loss.
TEST(ReceiveRing, AReaderTakesAllTheRingHoldsSoThatALossComesInOnePiece) {
  auto ring = std::make_unique<TReceiveRing>();
  RingReader reader(*ring);
  std::uint32_t stored = 0;
  std::vector<std::uint8_t> block(TReceiveRing::kCapacity);
  const auto store = [&](std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) block[i] = Pattern(stored + i);
    ring->Store(block.data(), n);
    stored += n;
  };
  store(TReceiveRing::kCapacity);
  store(1000);
  std::uint32_t position = 0;
  std::uint64_t lostTotal = 0;
  std::vector<std::uint8_t> out(1024);
  // Lost bytes move the position forward before the bytes given are checked, so the position keeps
  // tracking the absolute stream.
  for (int reads = 0;; ++reads) {
    std::uint64_t lost = 0;
    const std::size_t n = reader.Read(out.data(), out.size(), lost);
    lostTotal += lost;
    position += static_cast<std::uint32_t>(lost);
    if (n == 0) break;
    for (std::size_t i = 0; i < n; ++i, ++position)
      ASSERT_EQ(out[i], Pattern(position)) << position;
    // The first 40 reads each also store 2500 bytes, more than one read takes. The total loss
    // stays at the first overrun's 1000 only if the reader has already taken the ring's contents.
    if (reads < 40) store(2500);  // the ticks meanwhile
  }
  EXPECT_EQ(lostTotal, 1000u);
  EXPECT_EQ(position, stored);
  // A new reception: nothing of the old one is given.
  store(10);
  // lostTotal is reused as the out-argument here. Read overwrites it, so the 0 expected below
  // comes from the read after the resets.
  ASSERT_EQ(reader.Read(out.data(), 4, lostTotal), 4u);
  reader.Reset();
  ring->Reset();
  // Both the reader and the ring are reset. The 6 bytes left unread from the old reception are not
  // given, and no loss is reported.
  EXPECT_EQ(reader.Read(out.data(), out.size(), lostTotal), 0u);
  EXPECT_EQ(lostTotal, 0u);
}

// A tick keeps reading while each read fills the 1024-byte request. A short or empty read ends it,
// and so does the 128th read: {1024, 10} makes 2 reads, and 200 full reads stop at 128.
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
    // With one tick per fresh counter, the largest number of reads in a tick equals that tick's
    // count.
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
  // Ticks 1 to 50 with nothing read return 0; from the 51st empty tick on, the tick returns 1.
  for (int tick = 1; tick <= 50; ++tick)
    ASSERT_EQ(ReceptionTick(empty, *ring, counters), 0) << tick;
  EXPECT_EQ(ReceptionTick(empty, *ring, counters), 1);
  EXPECT_EQ(ReceptionTick(empty, *ring, counters), 1);
  // A read with data starts the count again.
  EXPECT_EQ(ReceptionTick(data, *ring, counters), 0);
  // A tick that reads data sets NoDataCount back to 0, so another 50 empty ticks are needed before
  // silence is reported again.
  EXPECT_EQ(counters.NoDataCount.load(), 0);
  for (int tick = 1; tick <= 50; ++tick) ASSERT_EQ(ReceptionTick(empty, *ring, counters), 0);
  EXPECT_EQ(ReceptionTick(empty, *ring, counters), 1);
}

TEST(MMTimer, DestructionWaitsForTheRunningCallback) {
  std::atomic<int> started{0}, finished{0};
  auto timer = std::make_unique<TMMTimer>();
  timer->SetInterval(5);
  timer->SetType(etOneShot);
  // SetType does not change the type, and a timer id exists as soon as the timer is constructed.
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
  // Equal counts show that the destructor returned only after the running callback finished.
  EXPECT_EQ(started.load(), finished.load());
  const int after = started.load();
  // 30 ms is six 5 ms intervals. No new start in that time shows that the timer no longer fires
  // after destruction.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(started.load(), after);  // no callback after the destruction
}

TEST(MMTimer, CallbacksNeverOverlapAndDoNothingUntilEnabled) {
  std::atomic<int> inside{0}, overlaps{0}, calls{0};
  TMMTimer timer;
  timer.SetInterval(1);
  timer.OnMMTimer = [&](TMMTimer*) {
    // With a 1 ms interval and a 3 ms callback, a timer that started callbacks concurrently would
    // find inside already non-zero.
    if (inside.fetch_add(1) != 0) ++overlaps;
    ++calls;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    --inside;
  };
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // 20 ms with Enabled still false must give no call at all.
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
  // 12,000,000 bytes from 0xFFF00000 cross 2^32, so the checks rely on the wrapped counts.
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
  // Reads alternate between single bytes and 777-byte blocks. After a block of n, byte i sits at
  // ReadCount - (n - i).
  for (std::uint64_t taken = 0;; ++taken) {
    const bool blocks = taken % 2 == 1;
    const std::size_t n = blocks ? ring->Read(out.data(), out.size()) : 0;
    const int b = blocks ? 0 : ring->ReadByte();
    if (blocks ? n == 0 : b < 0) {
      // An empty read ends the loop only once the producer is done and the read count equals the
      // write count; otherwise the consumer keeps polling.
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

// The reader against a producer on its own thread, behind by more than the ring holds from the
// start: every byte stored is either given at its position or counted lost right before the
// bytes given.
TEST(ReceiveRing, AReaderAccountsForEveryByteAProducerStores) {
  auto ring = std::make_unique<TReceiveRing>();
  const std::uint32_t start = 0xFFF00000u;
  ring->Reset(start);
  RingReader reader(*ring);
  // kAhead bytes are stored before the producer starts, which is 5000 more than the ring holds, so
  // at least 5000 must be counted lost.
  constexpr std::uint32_t kAhead = TReceiveRing::kCapacity + 5000;
  constexpr std::uint32_t kTotal = kAhead + 6'000'000;
  std::vector<std::uint8_t> block(kAhead);
  for (std::uint32_t i = 0; i < kAhead; ++i) block[i] = Pattern(start + i);
  ring->Store(block.data(), kAhead);
  std::atomic<bool> done{false};
  std::thread producer([&] {
    std::vector<std::uint8_t> b(1024);
    for (std::uint32_t stored = kAhead; stored < kTotal; stored += 1024) {
      for (std::uint32_t i = 0; i < 1024; ++i) b[i] = Pattern(start + stored + i);
      ring->Store(b.data(), b.size());
    }
    done = true;
  });
  std::uint32_t position = start;
  std::uint64_t lostTotal = 0, bad = 0;
  std::vector<std::uint8_t> out(777);
  for (;;) {
    // done is sampled before the read. An empty read after that sample means the last block had
    // already been stored, so the loop can stop without missing it.
    const bool finished = done.load();
    std::uint64_t lost = 0;
    const std::size_t n = reader.Read(out.data(), out.size(), lost);
    lostTotal += lost;
    position += static_cast<std::uint32_t>(lost);
    for (std::size_t i = 0; i < n; ++i, ++position)
      if (out[i] != Pattern(position)) ++bad;
    if (n == 0 && finished) break;
  }
  producer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_GE(lostTotal, 5000u);
  // The producer stores whole 1024-byte blocks while below kTotal, so the stored amount rounds up:
  // 6,000,000 becomes 5860 blocks, or 6,000,640 bytes. Lost plus given bytes must reach exactly
  // that position.
  EXPECT_EQ(position, start + (kAhead + (kTotal - kAhead + 1023) / 1024 * 1024));
}

}  // namespace
