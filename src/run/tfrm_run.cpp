#include "run/tfrm_run.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <ctime>

#include "app/tfrm_main.h"
#include "link/tfrm_hardware.h"
#include "platform/serial_port.h"
#include "run/mm_timer.h"
#include "toolkit/key_state.h"
#include "toolkit/prompts.h"

TfrmRun* frmRun = nullptr;

TfrmRun::TfrmRun() : TForm("frmRun", " ") {
  resize(1022, 598);
  auto* layout = new QVBoxLayout(this);
  butRun = new QPushButton(QStringLiteral("START"), this);
  butRun->setObjectName("butRun");
  butDebug = new QPushButton(QStringLiteral("Debug"), this);
  butDebug->setObjectName("butDebug");
  butDebug->hide();
  panDebug = new QFrame(this);
  panDebug->setObjectName("panDebug");
  panDebug->hide();
  panInformations = new QFrame(this);
  panInformations->setObjectName("panInformations");
  panInformations->hide();
  lblRecepteur1 = new QLabel(QStringLiteral("Ext"), this);
  lblRecepteur1->setObjectName("lblRecepteur1");
  layout->addWidget(lblRecepteur1);
  layout->addWidget(butRun);
  layout->addWidget(butDebug);
  layout->addWidget(panDebug);
  layout->addWidget(panInformations);
  auto* info = new QVBoxLayout(panInformations);
  lblNoRecept = new QLabel(QStringLiteral("0"), panInformations);
  lblNoRecept->setObjectName("lblNoRecept");
  info->addWidget(lblNoRecept);
  layout->addStretch();
  QObject::connect(butRun, &QPushButton::clicked, this, [this] { butRunClick(); });
}

TfrmRun::~TfrmRun() {
  StopReception();
}

void TfrmRun::InitDisplay() {}

int TfrmRun::ConfigurationIni(toolkit::IniFile*, int) {
  return 0;
}

void TfrmRun::ShowManualPanel() {}
void TfrmRun::ShowScriptPanel() {}
void TfrmRun::ShowBroadcastPanel() {}
void TfrmRun::ShowIndividualPanel() {}
void TfrmRun::ShowEMCPanel() {}
void TfrmRun::ShowTSTLFPanel() {}

void TfrmRun::butRunClick() {
  if (toolkit::IsLeftCtrlDown() && !toolkit::IsAltDown()) {
    panInformations->show();
    return;
  }
  if (Running)
    StopRun();
  else
    StartRun();
}

void TfrmRun::StartRun() {
  if (frmMain->NoConfiguration) {
    toolkit::ShowMessage("You must load a configuration or create one new");
    return;
  }
  Running = true;
  butRun->setText(QStringLiteral("STOP"));
}

void TfrmRun::StopRun() {
  butRun->setText(QStringLiteral("START"));
  Running = false;
  StopReception();
}

void TfrmRun::SaveLastAcquisitions() {}

bool TfrmRun::StartReception() {
  StopReception();
  ReceiveRing.Reset();
  Reception.NoDataCount = 0;
  Reception.TickReads = 0;
  Reception.TickReadsMax = 0;
  NoReceptCount = 0;
  lblNoRecept->setText(QStringLiteral("0"));
  rxPort_ = frmHardware->RxHandle;
  rxEnabled_ = frmHardware->chkRx->isChecked();
  reception_.fetch_add(1);
  Timer = std::make_unique<TMMTimer>();
  Timer->SetInterval(50);
  Timer->SetResolution(2);
  Timer->SetType(etPeriodic);
  if (Timer->TimerId == 0) {
    Timer.reset();
    toolkit::ShowMessage("The reception timer could not be started");
    return false;
  }
  Timer->OnMMTimer = [this](TMMTimer* sender) { ReceiveTick(sender); };
  Timer->Enabled = true;
  return true;
}

void TfrmRun::StopReception() {
  if (!Timer) return;
  Timer->Enabled = false;
  Timer.reset();  // waits for a running tick
}

int TfrmRun::ReadRingByte() {
  return ReceiveRing.ReadByte();
}

void TfrmRun::ReceiveTick(TMMTimer*) {
  if (!rxEnabled_.load()) return;
  platform::SerialPort* port = rxPort_;
  // A read error (an unplugged box) counts as an empty read.
  const int reports = ReceptionTick(
      [port](std::uint8_t* buffer, std::size_t max) { return port ? port->Read(buffer, max) : 0; },
      ReceiveRing, Reception);
  const unsigned reception = reception_.load();
  for (int i = 0; i < reports; ++i) {
    QMetaObject::invokeMethod(
        this, [this, reception] { SilenceReported(reception); }, Qt::QueuedConnection);
  }
}

void TfrmRun::SilenceReported(unsigned reception) {
  // A report of an earlier reception, or one that came after the stop, is ignored.
  if (!Running || reception != reception_.load()) return;
  ++NoReceptCount;
  lblNoRecept->setText(QString::number(NoReceptCount));
  if (NoReceptCount != 2) return;
  static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%02d-%s-%04d %02d:%02d", t.tm_mday, kMonths[t.tm_mon],
                t.tm_year + 1900, t.tm_hour, t.tm_min);
  toolkit::ShowMessage(std::string(stamp) +
                       " : BROKEN DIALOG !\nYou must disconnect USB cable,\nreconnect it,\nand "
                       "restart the test.");
  StopRun();
}
