// Result rows written to disk: each row opens and closes the Full file and its ID's file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "frames/core/rf_analysis.h"
#include "run/result_rows.h"

namespace {

class QuietHost : public RowHost {
 public:
  void CountEMCFrame(int, TRXREC&) override {}
  void CountTSTLFFrame(int, TRXREC&) override {}
  void ChannelActivity(int) override {}
  void AddFullRow(const RowItem&, int) override {}
  bool Supervising() override { return false; }
  void SuperviseFrame(TRXREC&) override {}
  bool DruckGraphical() override { return true; }
  bool DtlgGraphical() override { return true; }
  void RepaintBargraph() override {}
  void AddBar() override {}
  void RewriteBar(int) override {}
  void AddIdLine(const std::string&) override {}
  void SetIdLine(int, const std::string&) override {}
  int SelectedId() override { return 0; }
  void ShowIdRows(int, const std::deque<RowItem>&) override {}
  void ShowGauge(int, const std::string&) override {}
  void UpdateGauge(int, const GaugeValues&) override {}
  void UpdateGaugeFromCandidate(int) override {}
  std::string LseSpeedText() override { return "0.0"; }
  void AfterRow() override {}
};

// Telegrams of 10 IDs in turn, with a typical row of a dozen attributes; the files roll over
// every 32000 rows as with the default "Max XML lines".
void BM_WriteResultRows(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "rows-bench-XXXXXX").string();
  const fs::path dir = mkdtemp(pattern.data());
  QuietHost host;
  ResultRows rows(host);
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
