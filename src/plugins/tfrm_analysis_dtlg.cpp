// The Plugins view's data logger: its start commands, the periodic fetch of its readings into
// result rows, and the "Configuration.." button.
#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>

#include "model/configuration.h"
#include "platform/gpib.h"
#include "plugins/core/dtlg_reading.h"
#include "plugins/tfrm_analysis.h"
#include "plugins/tfrm_dtlg.h"
#include "run/core/decoder.h"
#include "run/core/event_row.h"
#include "toolkit/core/hooks.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

void TfrmAnalysis::SendDtlgCommands() {
  if (!DtlgSimulation) {
    // A failure takes the unit offline; the stop opens it again for its ABORT.
    auto fail = [this](const char* message) {
      GpibFail(DtlgDevice, message);
      DtlgDevice = 0;
    };
    if (platform::GpibFailed(platform::ibclr(DtlgDevice)))
      return fail("DTLG : Unable to clear device");
    for (const dtlg::DtlgCommand& c : dtlg_.Commands) {
      if (platform::GpibFailed(platform::ibwrt(DtlgDevice, c.Command)))
        return fail("DTLG : Unable to write to device");
      DtlgUnitStarted = true;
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
  ++DtlgFailures;
  const int device = DtlgDevice;
  // GpibFail takes the device offline: the next tick opens it again, or nothing is left to stop.
  DtlgDevice = 0;
  if (DtlgFailures == 1) {
    GpibFail(device, message);
  } else {
    DtlgPolling = false;
    GpibFail(device, message + "\nDTLG : Data logger polling stopped for this run");
  }
}

bool TfrmAnalysis::ReopenDtlg() {
  DtlgDevice =
      platform::ibdev(DtlgBoard, DtlgPrimary, DtlgSecondary, platform::kGpibTimeout10s, 1, 0);
  if (DtlgDevice == -1 || platform::GpibFailed(platform::GpibStatus())) {
    if (DtlgDevice == -1) DtlgDevice = 0;
    DtlgPollingFailure("DTLG : Unable to open device");
    return false;
  }
  return true;
}

bool TfrmAnalysis::DtlgExchange(const std::string& query, std::string* reply) {
  if (platform::GpibFailed(platform::ibwrt(DtlgDevice, query))) {
    DtlgPollingFailure("DTLG : Unable to write to device");
    return false;
  }
  if (platform::GpibFailed(platform::ibrd(DtlgDevice, *reply))) {
    DtlgPollingFailure("DTLG : Unable to read data from device");
    return false;
  }
  return true;
}

void TfrmAnalysis::tmrDtlgTimer() {
  if (!DtlgSimulation && !run_.Sampling()) return;
  tmrDtlg->stop();
  // Armed again however the tick ends (a message box, a throw), unless the plug-ins were
  // stopped meanwhile or the polling has given up.
  struct Restart {
    TfrmAnalysis* w;
    ~Restart() {
      if (w->Started && w->DtlgPolling) w->tmrDtlg->start();
    }
  } restart{this};
  if (!DtlgPolling) return;
  if (!DtlgSimulation && DtlgDevice == 0 && !ReopenDtlg()) return;

  std::string& testInput = run_.EmulatedReading();
  // A unit that scans faster than it is read would hold the window for ever: one tick fetches
  // at most DtlgRoundsPerTick readings, the unit keeps the rest for the next tick.
  for (int round = 0; round < DtlgRoundsPerTick; ++round) {
    std::string reply;
    if (DtlgSimulation)
      reply = round == 0 && !testInput.empty() ? " 1\nSDSD\n " : "0 ";
    else if (!DtlgExchange("DATA:POINTS?", &reply))
      return;
    const auto points = dtlg::ParsePointCount(reply);
    if (!points || *points <= 0) break;
    std::string reading;
    if (DtlgSimulation) {
      reading = testInput.substr(0, dtlg::kReadingMax);
      testInput.clear();
    } else if (!DtlgExchange("DATA:REMOVE? 1", &reading)) {
      return;
    }
    WriteDtlgRow(reading);
    if (!Started) return;
  }
  // A whole tick without a failure: a later one gets its reopening again.
  DtlgFailures = 0;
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
