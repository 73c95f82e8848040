#include "run/tfrm_run.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/tfrm_main.h"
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
  layout->addStretch();
  QObject::connect(butRun, &QPushButton::clicked, this, [this] { butRunClick(); });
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
}

void TfrmRun::SaveLastAcquisitions() {}
