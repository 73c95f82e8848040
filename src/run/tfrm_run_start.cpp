// The run window's START / STOP and its view of the session's start and stop: the button, the
// channel strip, the lists cleared for a new run, the alert icon.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include "boardlink/boards.h"
#include "run/image_index.h"
#include "run/tfra_graphic.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_run.h"
#include "session/run_engine.h"
#include "toolkit/column_list_box.h"
#include "toolkit/key_state.h"
#include "toolkit/qt_text.h"

using toolkit::ToQ;

// Ties the START / STOP button to the session and repaints the run window from what the session's
// start and stop report. butRunClick and StartStopRun choose between starting and stopping, and
// they drop clicks that come while a start or stop is under way. StartRun, StopRun,
// ClosePortsOfStoppedStart and AttributeDescriptions pass straight to session_ and return its
// result unchanged. The handlers after the separator are the window's side of the run.
// RunStateChanged sets the button, the running shape and the supervising controls. RunStarting
// clears the lists. RunSettingsTaken locks the supervision grid. ChannelsChanged redraws the
// channel strip, and AlertSetUp redraws the alert icon. The window keeps no run state of its own
// beyond its widgets.
void TfrmRun::butRunClick() {
  StartStopRun();
}

void TfrmRun::StartStopRun() {
  // Left Ctrl held without Alt turns the click into a request for the information panel, so
  // neither a start nor a stop happens.
  if (toolkit::IsLeftCtrlDown() && !toolkit::IsAltDown()) {
    // In front of the mode panel that the Run tab has just brought forward.
    panInformations->show();
    panInformations->raise();
    return;
  }
  // A click while the run is being started or stopped is no toggle.
  if (session_.State == RunSession::RunState::Starting ||
      session_.State == RunSession::RunState::Stopping)
    return;
  // The toggle goes by session_.Running rather than by State.
  if (session_.Running)
    StopRun();
  else
    StartRun();
}

int TfrmRun::StartRun() {
  return session_.StartRun();
}

int TfrmRun::ClosePortsOfStoppedStart() {
  return session_.ClosePortsOfStoppedStart();
}

void TfrmRun::StopRun() {
  session_.StopRun();
}

bool TfrmRun::AttributeDescriptions() {
  return session_.AttributeDescriptions();
}

// ---- What the session's start and stop tell ----

void TfrmRun::RunStateChanged() {
  using RunState = RunSession::RunState;
  const RunState state = session_.State;
  // Starting shows INIT.., Running shows STOP, and Idle or Stopping shows START. The button is
  // disabled only during Starting, so a click during Stopping reaches StartStopRun and is dropped
  // there.
  butRun->setText(state == RunState::Starting  ? QStringLiteral("INIT..")
                  : state == RunState::Running ? QStringLiteral("STOP")
                                               : QStringLiteral("START"));
  butRun->setEnabled(state != RunState::Starting);
  // The start may hold the GUI thread: its state is shown at once.
  if (state == RunState::Starting) butRun->repaint();
  shaRun->setVisible(state == RunState::Running);
  // Entering Running also runs tmrPerfTimer once, straight away.
  if (state == RunState::Running) tmrPerfTimer();
  // A stop ends in Idle, so a start that an endurance tick deferred during Stopping is launched
  // from here.
  if (state == RunState::Idle) EnduranceStartAfterStop();
  // Only Stopping hands the controls back. The supervision ticks stop, the grid and its Load
  // button become editable again after RunSettingsTaken disabled them, and in Manual mode the
  // manual frame combo is disabled.
  if (state != RunState::Stopping) return;
  tmrSupervising->stop();
  stgSupIn->setEnabled(true);
  butSupLoad->setEnabled(true);
  panLF->setEnabled(true);
  if (session_.Settings.RunMode == LFMode::Manual) cboManualFrames->setEnabled(false);
}

void TfrmRun::RunStarting() {
  // The cast gives the braced list one element type, so lstGraphic can be cleared with the others.
  for (QListWidget* l : {lstFull, static_cast<QListWidget*>(lstGraphic), lstID, lstDatas})
    l->clear();
  for (QLabel* l : {lblDeltaT, lblDeltaT_ID, lblNbFull, lblNbID}) l->setText(QStringLiteral("-"));
  UpdateGraphicColumns();
}

void TfrmRun::RunSettingsTaken() {
  stgSupIn->setEnabled(false);
  butSupLoad->setEnabled(false);
  // The grid is locked for the run first, then each graphic frame is reset to the current Meter()
  // value.
  for (TfraGraphic* frame : fraGraphic) frame->Reset(Meter());
}

void TfrmRun::ChannelsChanged(ChannelChange change) {
  const Acquisition& acq = session_.Engine->Acq;
  switch (change) {
    case ChannelChange::Names:
      for (std::size_t k = 0; k < 4; ++k)
        lblChannel[k]->setText(ToQ(session_.ChannelReceiverNames[k]));
      break;
    // For each of the four channels, a receiver with descriptions is enabled with image 2, and one
    // without is greyed with image 5. Channels 1 to 3 also show an ASK/FSK icon, at imgAskFsk[k -
    // 1] because channel 0 has none, whose image index is that channel's Fsk attachment.
    case ChannelChange::Descriptions: {
      QLabel* receivers[4] = {lblRecepteur1, lblRecepteur2, lblRecepteur3, lblRecepteur4};
      for (int k = 0; k < 4; ++k) {
        const bool holds = acq.HoldsDescriptions(k);
        receivers[k]->setEnabled(holds);
        SetImageIndex(imgCh[static_cast<std::size_t>(k)], holds ? 2 : 5);
        if (k > 0) {
          QLabel* askFsk = imgAskFsk[static_cast<std::size_t>(k - 1)];
          askFsk->setVisible(holds);
          askFsk->setProperty("imageIndex",
                              acq.ChannelAttachments[static_cast<std::size_t>(k)].Fsk);
        }
      }
      break;
    }
    // With the LSE board present, the LOS label shows and channel 0 is forced enabled with image
    // 2, whatever Descriptions left. Without it, only the label hides.
    case ChannelChange::Sensor: {
      const bool present = boards_.LSEPresent;
      lblLOS->setVisible(present);
      if (present) {
        lblRecepteur1->setEnabled(true);
        imgCh[0]->setEnabled(true);
        SetImageIndex(imgCh[0], 2);
      }
      break;
    }
    // A trigger marks channel 0 with image 1 and names it from the session's first receiver name.
    case ChannelChange::Trigger:
      SetImageIndex(imgCh[0], 1);
      lblChannel[0]->setText(ToQ(session_.ChannelReceiverNames[0]));
      lblRecepteur1->setEnabled(true);
      break;
  }
}

void TfrmRun::AttributionFailed() {
  show();
}

void TfrmRun::AlertSetUp() {
  // The icon is visible exactly while the engine's alert state is active.
  imgAlertON->setVisible(session_.Engine->AlertState.Active);
}
