// The run window's view of the session's pipeline: its result lists, ID list, bargraph and
// gauges show the rows, painted once per burst of rows.
#pragma once

#include <QPointer>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "run/core/result_rows.h"
#include "run/tfrm_run.h"
#include "session/run_engine.h"

class QCheckBox;
class QListWidget;
class QTimer;
class QWidget;

struct TfrmRun::ResultsView final : RowView {
  explicit ResultsView(TfrmRun& window);

  // lblRowsNotSaved as the session's file watch has it.
  void ShowRowsNotSaved();

  TfrmRun& run;

  void AddFullRow(const RowItem& row, int maxItems) override;
  void RepaintBargraph() override;
  void AddBar() override;
  void RewriteBar(int j) override;
  void AddIdLine(const std::string& id) override;
  void SetIdLine(int j, const std::string& id) override;
  int SelectedId() override;
  void ShowIdRows(int j, const std::deque<RowItem>& rows) override;
  void AddIdRow(int j, const RowItem& row, int maxItems) override;
  void ShowGauge(int j, const std::string& id) override;
  void ScrollGauges() override;
  void UpdateGauge(int j, const std::string& plotText, const std::array<std::string, 4>& names,
                   const std::array<std::string, 4>& values,
                   const std::array<bool, 4>& shown) override;

  // The rows of one drain or replay are painted once, at its end (and a list that rows keep
  // coming to at most every kListPaintMs): the result lists the rows change take no repaint
  // meanwhile, though the drain lets the message loop run, and select their last row once.
  static constexpr int kListPaintMs = 200;
  void BeginRowBurst() override;
  void EndRowBurst() override;
  // Paints at once what the bursts held.
  void ReleaseRows();
  // The lists are closing: what they held is painted, and lstDatas shows no entry.
  void Release();
  // The clock of that coalescing, and what arms the one pending release after ms (by default a
  // single-shot timer of the window that calls ReleaseRows). Tests put a manual clock and tick
  // here, so that what they count never depends on how fast the machine is.
  std::function<std::chrono::steady_clock::time_point()> PaintClock = [] {
    return std::chrono::steady_clock::now();
  };
  std::function<void(int ms)> ArmRelease;

 private:
  void Hold(QListWidget* list);
  // Selects the last row when the box is checked.
  void AutoScroll(QListWidget* list, QCheckBox* box);
  bool burst_ = false;
  std::vector<QPointer<QWidget>> held_;
  std::vector<std::pair<QPointer<QListWidget>, QPointer<QCheckBox>>> scrolls_;
  QTimer* releaseTimer_ = nullptr;
  bool releasePending_ = false;
  std::chrono::steady_clock::time_point released_{};
  // lstDatas shows the rows of entry datasEntry_, datasCount_ of them; -1 when not known.
  int datasEntry_ = -1;
  int datasCount_ = 0;
};
