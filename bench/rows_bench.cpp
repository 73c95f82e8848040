// Result rows written to disk: each row is one positioned write into the Full file and one into its
// ID's file, both held open between rows.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "frames/core/rf_analysis.h"
#include "quiet_row_host.h"
#include "run/core/result_rows.h"

namespace {

// Telegrams of 10 IDs in turn, with a typical row of a dozen attributes; the files roll over
// every 32000 rows as with the default "Max XML lines".
void BM_WriteResultRows(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "rows-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  QuietRowHost host;
  ResultRows rows(host);
  rows.SetView(&host);
  rows.ResultsBase = (dir / "20240101_120000_Bench").string();
  rows.DataListSize = 100;
  rows.DateTimeText = [] { return std::string("1/1/2024 12:00:00 PM"); };
  rows.StartRun();

  TRXREC rec;
  std::int64_t sample = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    const int id = static_cast<int>(n % 10);
    rec.IdText = "1A2B3C" + std::to_string(id);
    rec.FrameHex = "FFFE1A2B3C" + std::to_string(id) + "5A7E0C3D";
    rec.RowText = rows.TimePrefix(sample, nullptr) +
                  "Channel=\"1-RF 433.92MHz\" Desc=\"TPMS\" Hex=\"" + rec.FrameHex + "\" ID=\"" +
                  rec.IdText + "\" P=\"2.35\" PU=\"bar\" T=\"21\" TU=\"degC\" CKSCalc=\"3D\" " +
                  "CKSGood=\"1\" ";
    rec.DisplayText = "P=\"2.35bar\" T=\"21degC\" ";
    benchmark::DoNotOptimize(rows.WriteResultRow(1, rec, true));
    sample += 5000;
    ++n;
  }
  state.SetItemsProcessed(n);
  fs::remove_all(dir);
}
BENCHMARK(BM_WriteResultRows)->Unit(benchmark::kMicrosecond);

}  // namespace
