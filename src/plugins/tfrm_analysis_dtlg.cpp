// The Plugins view's data logger: its start commands, the periodic fetch of its readings into
// result rows, and the "Configuration.." button.
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <vector>

#include "model/configuration.h"
#include "platform/gpib.h"
#include "plugins/core/dtlg_reading.h"
#include "plugins/gpib_bus.h"
#include "plugins/tfrm_analysis.h"
#include "plugins/tfrm_dtlg.h"
#include "run/core/decoder.h"
#include "run/core/event_row.h"
#include "toolkit/core/hooks.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

void TfrmAnalysis::SendDtlgCommands() {
  if (!DtlgSimulation) {
    std::vector<std::string> commands;
    for (const dtlg::DtlgCommand& c : dtlg_.Commands) commands.push_back(c.Command);
    std::string failure;
    bus_->Call([&] {
      // A failure takes the unit offline; the stop opens it again for its ABORT.
      auto fail = [&](const char* message) {
        GpibFail(DtlgDevice);
        DtlgDevice = 0;
        failure = message;
      };
      if (platform::GpibFailed(platform::ibclr(DtlgDevice)))
        return fail("DTLG : Unable to clear device");
      for (const std::string& command : commands) {
        if (dtlgStop_) return;  // the run was stopped meanwhile: its stop ends the scan
        if (platform::GpibFailed(platform::ibwrt(DtlgDevice, command)))
          return fail("DTLG : Unable to write to device");
        DtlgUnitStarted = true;
      }
    });
    if (dtlgStop_) return;
    if (!failure.empty()) {
      toolkit::ShowMessage(failure);
      return;
    }
  }
  DtlgCommandError = 0;
}

// The one place where a reading becomes a row.
void TfrmAnalysis::WriteDtlgRow(const std::string& reading) {
  dtlg_.DecodeReading(reading);
  const dtlg::DtlgRowParts parts = dtlg::RowParts(dtlg_.LastReading(), reading);
  EventRow row;
  row.RowText = run_.RowTimePrefix();
  for (const auto& [name, value] : parts.Attributes) AppendAttribute(row.RowText, name, value);
  if (!parts.Display.first.empty())
    row.DisplayText = parts.Display.first + "=\"" + parts.Display.second + "\" ";  // shown as read
  row.IdText = parts.IdText;
  row.GaugeAttribute = parts.Display.first;
  run_.WriteEventRow(row);
}

void TfrmAnalysis::DtlgPollingFailure(const std::string& message) {
  // The state first: the message box runs the event loop, a stop may come inside it.
  ++DtlgFailures;
  if (DtlgFailures == 1) {
    toolkit::ShowMessage(message);
  } else {
    DtlgPolling = false;
    toolkit::ShowMessage(message + "\nDTLG : Data logger polling stopped for this run");
  }
}

bool TfrmAnalysis::DtlgExchange(const std::string& query, std::string* reply, DtlgPoll& poll) {
  const char* failure = nullptr;
  if (platform::GpibFailed(platform::ibwrt(DtlgDevice, query)))
    failure = "DTLG : Unable to write to device";
  else if (platform::GpibFailed(platform::ibrd(DtlgDevice, *reply)))
    failure = "DTLG : Unable to read data from device";
  if (!failure) return true;
  // Offline: the next tick opens it again, or nothing is left to stop.
  GpibFail(DtlgDevice);
  DtlgDevice = 0;
  poll.failure = failure;
  return false;
}

void TfrmAnalysis::PollDtlg(DtlgPoll& poll) {
  if (DtlgDevice == 0) {
    const int d =
        platform::ibdev(DtlgBoard, DtlgPrimary, DtlgSecondary, platform::kGpibTimeout10s, 1, 0);
    if (d == -1 || platform::GpibFailed(platform::GpibStatus())) {
      GpibFail(d);
      poll.failure = "DTLG : Unable to open device";
      return;
    }
    DtlgDevice = d;
  }
  // A unit that scans faster than it is read would keep the bus for ever: one poll fetches at
  // most DtlgRoundsPerTick readings, the unit keeps the rest for the next one.
  for (int round = 0; round < DtlgRoundsPerTick; ++round) {
    if (dtlgStop_) return;
    std::string reply;
    if (!DtlgExchange("DATA:POINTS?", &reply, poll)) return;
    const auto points = dtlg::ParsePointCount(reply);
    if (!points || *points <= 0) break;
    if (dtlgStop_) return;
    std::string reading;
    if (!DtlgExchange("DATA:REMOVE? 1", &reading, poll)) return;
    poll.readings.push_back(std::move(reading));
  }
  poll.whole = true;
}

void TfrmAnalysis::tmrDtlgTimer() {
  if (!DtlgSimulation && !run_.Sampling()) return;
  if (dtlgAsking_) return;
  tmrDtlg->stop();
  if (DtlgSimulation) return SimulatedDtlgTick();
  if (!DtlgPolling) return;
  // The poll on the bus, its rows once it is over.
  dtlgAsking_ = true;
  const unsigned run = dtlgRun_;
  bus_->Post(
      [this] {
        poll_ = {};
        PollDtlg(poll_);
      },
      [this, run] { TakeDtlgPoll(run); });
}

void TfrmAnalysis::TakeDtlgPoll(unsigned run) {
  // A stopped run takes nothing: its rows and messages would go to no run, or to the next one.
  if (run != dtlgRun_ || !Started) return;
  dtlgAsking_ = false;
  // Armed again however the answer ends (a message box, a throw), unless the plug-ins were
  // stopped meanwhile or the polling has given up.
  struct Restart {
    TfrmAnalysis* w;
    unsigned run;
    ~Restart() {
      if (w->Started && w->dtlgRun_ == run && w->DtlgPolling) w->tmrDtlg->start();
    }
  } restart{this, run};
  const DtlgPoll poll = std::move(poll_);
  for (const std::string& reading : poll.readings) {
    WriteDtlgRow(reading);
    if (!Started || run != dtlgRun_) return;
  }
  if (!poll.failure.empty()) return DtlgPollingFailure(poll.failure);
  // A whole poll without a failure: a later one gets its reopening again.
  if (poll.whole) DtlgFailures = 0;
}

void TfrmAnalysis::SimulatedDtlgTick() {
  struct Restart {
    TfrmAnalysis* w;
    ~Restart() {
      if (w->Started && w->DtlgPolling) w->tmrDtlg->start();
    }
  } restart{this};
  if (!DtlgPolling) return;
  std::string& testInput = run_.EmulatedReading();
  for (int round = 0; round < DtlgRoundsPerTick; ++round) {
    const std::string reply = round == 0 && !testInput.empty() ? " 1\nSDSD\n " : "0 ";
    const auto points = dtlg::ParsePointCount(reply);
    if (!points || *points <= 0) break;
    const std::string reading = testInput.substr(0, dtlg::kReadingMax);
    testInput.clear();
    WriteDtlgRow(reading);
    if (!Started) return;
  }
}

void TfrmAnalysis::butDtlgConfigurationClick() {
  const std::string before = config_.plugins.DTLGFileName;
  dtlg_.SetFileName(before);
  toolkit::ShowModal(&dtlg_);
  if (dtlg_.FileName() != before) {
    txtDataLogger->setText(toolkit::ToQ(dtlg_.FileName()));
    toolkit::SetModified();
  }
}
