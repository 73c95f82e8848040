// The Sniffer panel of the Plugins view: the LF activity monitor. It connects both boards,
// switches the Rx board into its sample stream and reads it on the GUI thread until "Stop".
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "boardlink/board_maintenance.h"
#include "boardlink/boards.h"
#include "platform/serial_port.h"
#include "plugins/sniffer_read_loop.h"
#include "plugins/tfrm_analysis.h"
#include "toolkit/core/hooks.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

bool HasCaption(QPushButton* button, const char* text) {
  return button->text() == QLatin1String(text);
}

}  // namespace

void TfrmAnalysis::butTestSnifferClick() {
  if (!HasCaption(butTestSniffer, "Start")) {
    // The read loop sees it at its next look at the message loop and closes the ports.
    butTestSniffer->setText(QStringLiteral("Start"));
    butTestSniffer->setEnabled(false);
    return;
  }
  if (boards_.PortsHeldByMonitor) return;
  if (run_.RunUnderWay()) {
    toolkit::ShowMessage("SNIFFER : Not available while a run is active");
    return;
  }
  if (boardlink::BoardMaintenanceActive()) {
    toolkit::ShowMessage("SNIFFER : Not available while the boards are under maintenance");
    return;
  }
  butTestSniffer->setEnabled(false);
  boards_.PortsHeldByMonitor = true;
  // Both are always attempted. A port found on the way is remembered in the configuration but
  // is no edit of it: watching the boards changes nothing to save.
  const bool wereEdits = boards_.PortsFoundAreEdits;
  boards_.PortsFoundAreEdits = false;
  const bool rx = boards_.ConnectRx();
  const bool tx = boards_.ConnectTx();
  boards_.PortsFoundAreEdits = wereEdits;
  if (!rx || !tx) {
    for (QLabel* l : lblChannel) l->setText(QStringLiteral("?"));
  } else {
    boards_.GetReceiversList();
    for (int c = 0; c < 4; ++c) lblChannel[c]->setText(toolkit::ToQ(boards_.ReceiverName(c + 1)));
    if (const std::string fault = boards_.Rx().StartSampleStream(); !fault.empty()) {
      LogAdd(fault);
      LogShow();
    } else {
      butTestSniffer->setText(QStringLiteral("Stop"));
      butTestSniffer->setEnabled(true);
      Sniffer.Start();
      plugins::SnifferReadLoop loop;
      // The port may be closed meanwhile (the hardware window's closing): that ends the loop.
      loop.read = [this](std::uint8_t* buffer, std::size_t max) -> long {
        PortHandle p = boards_.Rx().Port();
        return p ? static_cast<long>(p->Read(buffer, max)) : -1;
      };
      loop.sample = [this](std::uint8_t s) { SnifferSample(s); };
      loop.pump = [](bool waitForBytes) {
        toolkit::ProcessMessages();
        // 50000 bytes a second fill a millisecond with 50: far below the driver's queue.
        if (waitForBytes) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      };
      loop.stopRequested = [this] { return !HasCaption(butTestSniffer, "Stop"); };
      loop.Run();
      butTestSniffer->setText(QStringLiteral("Start"));
    }
  }
  boards_.CloseTx();
  boards_.CloseRx();
  boards_.PortsHeldByMonitor = false;
  butTestSniffer->setEnabled(true);
}

void TfrmAnalysis::SnifferSample(int sample) {
  if (!Sniffer.Sample(static_cast<std::uint8_t>(sample))) return;
  for (int c = 0; c < 4; ++c) lblNiveauLogique[c]->setText(toolkit::ToQ(Sniffer.LevelText(c)));
  lblDelta[2]->setText(toolkit::ToQ(Sniffer.Delta3Text()));
}

void TfrmAnalysis::butSnifferRazClick() {
  Sniffer.Raz();
}
