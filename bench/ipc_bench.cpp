// The round trip of one IPC command from a peer process: post FSENT, wait for its answer. The
// server's 1 ms poll is the floor; the median is the figure (a few slow trips under load would
// move the mean).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ipc_peer.h"
#include "platform/shared_memory.h"

namespace {

void BM_IpcFsentRoundTrip(benchmark::State& state) {
  char tmpl[] = "/tmp/tellavix-bench-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  const std::string name = "/tellavix-bench-" + std::to_string(getpid());
  setenv("TELLAVIX_HOME", home.c_str(), 1);
  setenv("TELLAVIX_PORTS", home.c_str(), 1);  // no box: FSENT needs none
  setenv("TELLAVIX_SM", name.c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
  platform::SharedMemory memory;
  if (!memory.Create(name, sizeof(IpcBlock))) {
    state.SkipWithError("no shared memory");
    return;
  }
  IpcBlock& block = *static_cast<IpcBlock*>(memory.Data());
  {
    ipctest::ProgramPeer peer(block);
    // The first answer also waits for the program's start.
    if (!peer.Start("+IPC") || peer.Post("FSENT", {}, std::chrono::seconds(60)) != 0) {
      state.SkipWithError("the program did not answer");
    } else {
      std::vector<double> trips;
      for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ipctest::PostOnly(block, "FSENT");
        const auto answer =
            ipctest::AwaitAnswer(block, std::chrono::seconds(10), [] { ipctest::Sleep(); });
        const std::chrono::duration<double, std::micro> trip =
            std::chrono::steady_clock::now() - start;
        if (answer != 0) {
          state.SkipWithError("no answer");
          break;
        }
        trips.push_back(trip.count());
      }
      if (!trips.empty()) {
        std::sort(trips.begin(), trips.end());
        state.counters["median_us"] = trips[trips.size() / 2];
        state.counters["p90_us"] = trips[trips.size() * 9 / 10];
      }
    }
  }
  std::filesystem::remove_all(home);
}
BENCHMARK(BM_IpcFsentRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
