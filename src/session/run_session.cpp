/*
 * Builds and tears down the session, reads its clock, answers the plug-ins' side and keeps the
 * observer list and the lamps. Every notice goes through Tell, whose Telling guard counts nested
 * calls in telling_. A removal during a Tell only nulls its slot, and DropRemoved compacts the
 * list when the outermost Tell ends. Each lamp setter stores the state before telling the
 * observers.
 */
#include "session/run_session.h"

#include <algorithm>
#include <chrono>

#include "model/configuration.h"
#include "run/core/emc_cycle.h"
#include "run/core/mm_timer.h"
#include "runconf/controller/test_controller.h"
#include "session/run_engine.h"
#include "toolkit/core/hooks.h"

// LevelMax is a reference into config.run, so a level fixed here changes the configuration itself.
RunSession::RunSession(model::Configuration& config, boardlink::Boards& boards,
                       TLFFrameTable& lfFrames, ControllerRun& controllerRun,
                       TestController& controller, RunHost& host)
    : LevelMax(config.run.LevelMax),
      tmrLF(toolkit::NewLoopTimer()),
      tmrAcquisitions(toolkit::NewLoopTimer()),
      config_(config),
      boards_(boards),
      lfFrames_(lfFrames),
      controllerRun_(controllerRun),
      controller_(controller),
      host_(host),
      alive_(std::make_shared<RunSession*>(this)) {
  // Once the tables it works from are there.
  Engine = std::make_unique<RunEngine>(*this, config, boards, host);
  // The LF state machine ticks every 50 and the drain every 80 units of the loop timer.
  tmrLF->SetInterval(50);
  tmrLF->OnTimer = [this] { tmrLFTimer(); };
  tmrAcquisitions->SetInterval(80);
  tmrAcquisitions->OnTimer = [this] { tmrAcquisitionsTimer(); };
}

std::int64_t RunSession::NowMs() const {
  // An injected RunClock replaces the steady clock; only differences between readings are
  // meaningful, since the steady clock's epoch is arbitrary.
  if (RunClock) return RunClock();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

RunSession::~RunSession() {
  // Reception stops first, so no tick runs while the controller hooks and timers are cleared.
  StopReception();
  // The test controller outlives the session: nothing of it stays there.
  controller_.ControllerLost = nullptr;
  controller_.ControllerHistoryChanged = nullptr;
  for (toolkit::LoopTimer* t : {tmrLF.get(), tmrAcquisitions.get()}) t->Stop();
}

std::string RunSession::RowTimePrefix() const {
  return Engine->Rows.TimePrefix(Engine->Acq.SampleCount, nullptr);
}

void RunSession::WriteEventRow(const EventRow& row) {
  Engine->Pipeline.WriteEventRow(row);
}

bool RunSession::Sampling() const {
  return Engine->Acq.SampleCount > 0;
}

bool RunSession::RunUnderWay() const {
  // Also true while starting or stopping, before Running is set or after it is cleared.
  return Running || State != RunState::Idle;
}

void RunSession::AddObserver(RunObserver* observer) {
  // Null and duplicates are ignored; an observer appended during a Tell lies past that loop's
  // fixed count.
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
    observers_.push_back(observer);
}

void RunSession::RemoveObserver(RunObserver* observer) {
  const auto it = std::find(observers_.begin(), observers_.end(), observer);
  if (it == observers_.end()) return;
  // Erasing would shift the indices of the loop under way.
  if (telling_ > 0)
    *it = nullptr;  // the loop under way skips it
  else
    observers_.erase(it);
}

void RunSession::SetTxLamp(BoardLamp state) {
  TxLamp = state;
  Tell([](RunObserver& o) { o.LampChanged(Lamp::Tx); });
}

void RunSession::SetRxLamp(BoardLamp state) {
  RxLamp = state;
  Tell([](RunObserver& o) { o.LampChanged(Lamp::Rx); });
}

void RunSession::SetLFLamp(bool lit) {
  LFLampLit = lit;
  Tell([](RunObserver& o) { o.LampChanged(Lamp::LF); });
}

void RunSession::DimBoardLamps() {
  // Only answered lamps go idle; unlit and not-answered lamps keep their state.
  if (TxLamp == BoardLamp::Answered) SetTxLamp(BoardLamp::Idle);
  if (RxLamp == BoardLamp::Answered) SetRxLamp(BoardLamp::Idle);
}

void RunSession::RowsNotSavedChanged() {
  Tell([](RunObserver& o) { o.RowsNotSavedChanged(); });
}

void RunSession::ReadListRowAdded() {
  Tell([](RunObserver& o) { o.ReadListRowAdded(); });
}

void RunSession::DropRemoved() {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), nullptr), observers_.end());
}
