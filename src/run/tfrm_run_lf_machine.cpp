// The run window's view of the session's LF emission: the manual panel as the editor of the
// manual request, the script panel and the cyclic panels, which show what the session's LF
// state machine tells.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

#include "frames/core/lf_analysis.h"
#include "model/configuration.h"
#include "run/tfrm_run.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

// Forwards LF emission work to the session and copies what the session's LF state machine tells
// into the manual, script and cyclic panels. cboManualFramesChange both records a frame chosen by
// the user and sets which controls the manual panel shows. showingManualRequest_ marks changes
// that come from ShowManualRequest, which are not taken back as a user choice. LFSenderChanged
// combines the session's sender flags with the enabled state of panLF, so an open level question
// also blocks Send.
void TfrmRun::tmrLFTimer() {
  session_.tmrLFTimer();
}

bool TfrmRun::SendManualFrame() {
  return session_.SendManualFrame();
}

bool TfrmRun::EndBurst() {
  return session_.EndBurst();
}

std::string TfrmRun::ScriptVariableValue(const std::string& name) const {
  return session_.ScriptVariableValue(name);
}

void TfrmRun::BuildScriptFrameChips(int frameIndex) {
  session_.BuildScriptFrameChips(frameIndex);
}

void TfrmRun::butSendClick() {
  session_.RequestManualSend();
}

void TfrmRun::butReExecStopClick() {
  session_.ReExecStop();
}

void TfrmRun::cboManualFramesChange() {
  const int idx = cboManualFrames->currentIndex();
  // The user's choice: the request takes the frame and its parameter values, and is shown.
  if (!showingManualRequest_) session_.ChooseManualFrame(idx);
  const TLFEMI* entry = idx >= 0 ? LFFrameEntryAt(idx) : nullptr;
  // An index of -1 or one with no frame entry leaves the controls as they were.
  if (!entry) return;
  // Data frames show the frame count and the interframe; other frames show a duration instead.
  const bool data = entry->IsData != 0;
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblNFrame, cboNFrame, lblInterFrame, cboInterFrame})
    w->setVisible(data);
  for (QWidget* w : std::initializer_list<QWidget*>{lblDuration, txtDuration, lblDurationUnit})
    w->setVisible(!data);
  for (std::size_t k = 0; k < 3; ++k) {
    // Only the first ParamCount of the three parameter fields are shown; a ParamCount of 2 shows
    // fields 0 and 1 and hides 2. The names are set on all three.
    const bool used = entry->ParamCount > static_cast<int>(k);
    lblParam[k]->setVisible(used);
    txtParam[k]->setVisible(used);
    lblParam[k]->setText(ToQ(entry->ParamName[k] + ":"));
  }
}

void TfrmRun::butViewScriptClick() {
  lstScriptView->clear();
  const std::vector<std::string> lines = config_.lfConf.Script;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string line = lines[n];
    // Only the first ';' of each line becomes a space, and lines are numbered from 1, as in "[1]
    // ...".
    if (const auto semi = line.find(';'); semi != std::string::npos) line[semi] = ' ';
    lstScriptView->addItem(ToQ("[" + std::to_string(n + 1) + "] " + line));
  }
  panViewScript->show();
  panViewScript->raise();
}

// ---- What the session's LF emission tells ----

void TfrmRun::LFMachineArmed() {
  panLF->setEnabled(true);
  switch (session_.Settings.RunMode) {
    case LFMode::Manual:
      cboManualFrames->setEnabled(true);
      break;
    case LFMode::Script:
      lblSCRIPTElapsed->clear();
      lblSCRIPTCommande->clear();
      break;
    case LFMode::CyclicBroadcast:
    case LFMode::CyclicIndividual: {
      // Only the counters of the active cyclic mode are reset, to "0" and "00h 00mn 00s".
      const bool broadcast = session_.Settings.RunMode == LFMode::CyclicBroadcast;
      (broadcast ? lblBRODCycle : lblINDCycle)->setText(QStringLiteral("0"));
      (broadcast ? lblBRODElapsed : lblINDElapsed)->setText(QStringLiteral("00h 00mn 00s"));
      break;
    }
    default:
      break;
  }
  LFSenderChanged();
}

void TfrmRun::LFSenderChanged() {
  // A level waiting for its answer holds the sender: the level panel is disabled meanwhile.
  const bool send = session_.ManualSendEnabled && panLF->isEnabled();
  const bool wasEnabled = butSend->isEnabled();
  butSend->setEnabled(send);
  // Disabled before an emission, which may hold the GUI thread: shown at once.
  if (wasEnabled && !send) butSend->repaint();
  butSendStop->setVisible(session_.ContinuousStopShown);
  const bool reExec = session_.ScriptReExec;
  butReExecStop->setText(reExec ? QStringLiteral("Re-Exec") : QStringLiteral("Stop"));
  butReExecStop->setToolTip(reExec ? QStringLiteral("Execute another time the script")
                                   : QStringLiteral("Stop script execution"));
  butReExecStop->setEnabled(session_.ScriptButtonEnabled);
}

void TfrmRun::ManualRequestChanged() {
  ShowManualRequest();
}

void TfrmRun::LevelChanged() {
  MoveLevelSlider(session_.ShownLFLevel);
  ShowLFLevel();
}

void TfrmRun::ElapsedTimeChanged() {
  QLabel* label = nullptr;
  switch (session_.Settings.RunMode) {
    case LFMode::Script:
      label = lblSCRIPTElapsed;
      break;
    case LFMode::CyclicBroadcast:
      label = lblBRODElapsed;
      break;
    case LFMode::CyclicIndividual:
      label = lblINDElapsed;
      break;
    case LFMode::EMC:
      label = lblEMCElapsed;
      break;
    case LFMode::TSTLF:
      label = lblTSTLFElapsed;
      break;
    default:
      return;
  }
  // The elapsed time is clamped at 0 and turned into whole seconds. For example, 3723500 ms gives
  // 3723 s and "01h 02mn 03sec". Hours wrap at 24, so 25 h shows as 01h.
  const std::int64_t s =
      std::max<std::int64_t>(session_.TickTime - session_.RunStartTime, 0) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02dh %02dmn %02dsec", static_cast<int>((s / 3600) % 24),
                static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
  label->setText(QString::fromLatin1(text));
}

void TfrmRun::CycleStarted() {
  const QString cycle = QString::number(session_.CyclicCycle);
  // Broadcast mode shows only the cycle number; individual mode also shows the current ID.
  if (session_.Settings.RunMode == LFMode::CyclicBroadcast) {
    lblBRODCycle->setText(cycle);
    return;
  }
  lblINDCycle->setText(cycle);
  const TCYCLIC& c = session_.CyclicList;
  // IdIndex is clamped to 0..99 only to index Ids, and the label numbers IDs from 1: an IdIndex of
  // 4 shows "[5] " followed by the ID.
  const std::string id = c.Ids[static_cast<std::size_t>(std::clamp(c.IdIndex, 0, 99))];
  lblCurrentID->setText(ToQ("[" + std::to_string(c.IdIndex + 1) + "] " + id));
}

void TfrmRun::SentFramesCounted() {
  const QString sent = QString::number(session_.SentFrameCount);
  (session_.Settings.RunMode == LFMode::CyclicBroadcast ? lblBRODSentFrames : lblINDSentFrames)
      ->setText(sent);
}

void TfrmRun::ScriptCommandShown(const std::string& text) {
  lblSCRIPTCommande->setText(ToQ(text));
  // The repaint shows the command at once, without waiting for the message loop.
  lblSCRIPTCommande->repaint();
}

void TfrmRun::TraceLine(const std::string& line) {
  AddDllTrace(line);
}
