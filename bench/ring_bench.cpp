// Bytes through the receive ring: the tick's stores and the drain's byte reads.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "run/core/receive_ring.h"

namespace {

void BM_RingStoreAndReadByte(benchmark::State& state) {
  auto ring = std::make_unique<TReceiveRing>();
  std::vector<std::uint8_t> block(1024);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (int b = 0; b < 64; ++b) ring->Store(block.data(), block.size());
    int sum = 0;
    for (int v; (v = ring->ReadByte()) >= 0;) sum += v;
    benchmark::DoNotOptimize(sum);
    bytes += 64 * 1024;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RingStoreAndReadByte);

}  // namespace
