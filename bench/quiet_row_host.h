// The pipeline's host and the rows' view for benchmarks of the engine alone: every call does
// nothing. Set it as the view too (ResultRows::SetView), as the run window is.
#pragma once

#include <string>

#include "run/core/run_pipeline.h"

class QuietRowHost : public PipelineHost, public RowView {
 public:
  void Log(const std::string&) override {}
  bool Yield() override { return true; }
  void ScrollGauges() override {}
  void CountEMCFrame(int, TRXREC&) override {}
  void CountTSTLFFrame(int, TRXREC&) override {}
  void ChannelActivity(int) override {}
  void AddFullRow(const RowItem&, int) override {}
  bool Supervising() override { return false; }
  void SuperviseRow(const std::string&, const std::string&) override {}
  bool PluginRowGraphical(const std::string&) override { return true; }
  void RepaintBargraph() override {}
  void AddBar() override {}
  void RewriteBar(int) override {}
  void AddIdLine(const std::string&) override {}
  void SetIdLine(int, const std::string&) override {}
  int SelectedId() override { return 0; }
  void ShowIdRows(int, const std::deque<RowItem>&) override {}
  void AddIdRow(int, const RowItem&, int) override {}
  void ShowGauge(int, const std::string&) override {}
  void UpdateGauge(int, const std::string&, const std::array<std::string, 4>&,
                   const std::array<std::string, 4>&, const std::array<bool, 4>&) override {}
  void UpdateGaugeFromCandidate(int) override {}
  std::string LseSpeedText() override { return "0.0"; }
  void AfterRow() override {}
};
