// The supervision of expected IDs during a run: its restart from the grid of expected IDs,
// whose rows it writes as the run's event rows.
#include "run/core/event_row.h"
#include "session/run_session.h"

std::optional<std::string> RunSession::LoadSupervisionGrid() {
  return SupervisedIds.LoadGrid(SupervisionGrid);
}

std::optional<std::string> RunSession::SupervisionReinit() {
  if (!SupervisionGridShown) {
    Supervising = false;
    Tell([](RunObserver& o) { o.SupervisionReset(); });
    return std::nullopt;
  }
  Supervising = true;
  SupervisedIds.WriteRow = [this](const EventRow& row) { WriteEventRow(row); };
  SupervisedIds.TimePrefix = [this] { return RowTimePrefix(); };
  if (auto error = SupervisedIds.Reinit(SupervisionGrid)) return error;
  Tell([](RunObserver& o) { o.SupervisionReset(); });
  return std::nullopt;
}
