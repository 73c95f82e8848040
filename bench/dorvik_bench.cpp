// Dorvik's frame reader on a large layout: every BIT line finds its element through the index
// of starts, so the time per BIT line stays the same as the frame grows.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "dorvik.h"

namespace {

// A layout of `elements` elements and `bits` BIT lines. The BIT lines name the start that only
// the last element has: a search element by element would read the whole frame for each.
std::string WriteLayout(int elements, int bits) {
  char path[] = "/tmp/dorvik-bench-XXXXXX";
  const int fd = mkstemp(path);
  if (fd >= 0) close(fd);
  std::ofstream out(path, std::ios::binary);
  out << "[OCTET Big]\r\n";
  for (int i = 0; i < elements; ++i)
    out << "E" << i << "=" << (i + 1 < elements ? i % 255 : 255) << ";1;0;0;255;=;m\r\n";
  out << "[BIT Big]\r\n";
  for (int i = 0; i < bits; ++i) out << "B" << i << "=255;" << i % 16 << ";b\r\n";
  return path;
}

// Arguments: elements, BIT lines. Compare the time per BIT line across the sizes.
void BM_GetTrameIniFile(benchmark::State& state) {
  const int elements = static_cast<int>(state.range(0));
  const int bits = static_cast<int>(state.range(1));
  const std::string path = WriteLayout(elements, bits);
  for (auto _ : state) {
    ElementTrame* frame = nullptr;
    int count = 0;
    if (GetTrameIniFile("Big", &frame, &count, path.c_str(), ';', 0) != 0 || count != elements)
      state.SkipWithError("the layout did not read");
    FreeTrameIniFile(frame);
  }
  state.SetItemsProcessed(state.iterations() * bits);
  unlink(path.c_str());
}
BENCHMARK(BM_GetTrameIniFile)
    ->Args({1000, 5000})
    ->Args({10000, 50000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
