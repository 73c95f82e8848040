// The Sniffer panel of the Plugins view: the LF activity monitor. It connects both boards,
// switches the Rx board into its sample stream and reads it on the GUI thread until "Stop".
#include <QLabel>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "boardlink/board_maintenance.h"
#include "link/tfrm_hardware.h"
#include "platform/serial_port.h"
#include "plugins/sniffer_read_loop.h"
#include "plugins/tfrm_analysis.h"
#include "toolkit/core/hooks.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

constexpr std::uint8_t kSpeedSwitch = 0x04;
constexpr int kSpeedSwitchAccepted = 0xFB;
constexpr int kStreamBaud = 1000000;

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
  if (hardware_.PortsHeldByMonitor) return;
  if (run_.RunUnderWay()) {
    toolkit::ShowMessage("SNIFFER : Not available while a run is active");
    return;
  }
  if (boardlink::BoardMaintenanceActive()) {
    toolkit::ShowMessage("SNIFFER : Not available while the boards are under maintenance");
    return;
  }
  butTestSniffer->setEnabled(false);
  hardware_.PortsHeldByMonitor = true;
  // Both are always attempted. A port found on the way is remembered in the hardware window
  // but is no edit of the configuration: watching the boards changes nothing to save.
  const bool wasLoading = hardware_.Loading;
  hardware_.Loading = true;
  const bool rx = hardware_.ConnectRx();
  const bool tx = hardware_.ConnectTx();
  hardware_.Loading = wasLoading;
  if (!rx || !tx) {
    for (QLabel* l : lblChannel) l->setText(QStringLiteral("?"));
  } else {
    hardware_.GetReceiversList();
    for (int c = 0; c < 4; ++c) lblChannel[c]->setText(toolkit::ToQ(hardware_.ReceiverName(c + 1)));
    PortHandle port = hardware_.RxHandle;
    hardware_.WriteByte(port, kSpeedSwitch);
    hardware_.WriteByte(port, 0x00);
    if (hardware_.ReadByteTimeout(port) != kSpeedSwitchAccepted) {
      LogAdd("Hardware command 0x04 not recognized");
      LogShow();
    } else if (hardware_.SetBaudRate(port, kStreamBaud)) {
      LogAdd("Error to change the baudrate on this port");
      LogShow();
    } else {
      butTestSniffer->setText(QStringLiteral("Stop"));
      butTestSniffer->setEnabled(true);
      Sniffer.Start();
      plugins::SnifferReadLoop loop;
      // The hardware window may close the port meanwhile (its own closing): that ends the loop.
      loop.read = [this](std::uint8_t* buffer, std::size_t max) -> long {
        PortHandle p = hardware_.RxHandle;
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
  hardware_.CloseTx();
  hardware_.CloseRx();
  hardware_.PortsHeldByMonitor = false;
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
