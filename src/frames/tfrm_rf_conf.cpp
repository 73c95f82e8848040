#include "frames/tfrm_rf_conf.h"

#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "toolkit/ini_file.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

TfrmRFConf* frmRFConf = nullptr;

TfrmRFConf::TfrmRFConf() : TForm("frmRFConf", "RF Conf") {
  auto* layout = new QVBoxLayout(this);
  lstFrames = new QListWidget(this);
  lstFrames->setObjectName("lstFrames");
  panParameters = new QFrame(this);
  panParameters->setObjectName("panParameters");
  panParameters->hide();
  txtPWM0 = new QLineEdit(QStringLiteral("100"), this);
  txtPWM0->setObjectName("txtPWM0");
  txtPWM1 = new QLineEdit(QStringLiteral("110"), this);
  txtPWM1->setObjectName("txtPWM1");
  layout->addWidget(lstFrames);
  layout->addWidget(panParameters);
  layout->addWidget(txtPWM0);
  layout->addWidget(txtPWM1);
}

void TfrmRFConf::InitLists() {}

int TfrmRFConf::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  using toolkit::FromQ;
  using toolkit::ToQ;
  switch (mode) {
    case 1: {
      const auto frames = toolkit::ListItems(lstFrames);
      toolkit::WriteIniList(*ini, "RFFRAME", "NbFrames", frames);
      ini->WriteInteger("RFFRAME", "NameWidth", NameWidth);
      ini->WriteString("RFFRAME", "PWM0", FromQ(txtPWM0->text()));
      ini->WriteString("RFFRAME", "PWM1", FromQ(txtPWM1->text()));
      return static_cast<int>(frames.size());
    }
    case 2:
      panParameters->hide();
      toolkit::SetListItems(lstFrames, toolkit::ReadIniList(*ini, "RFFRAME", "NbFrames"));
      NameWidth = ini->ReadInteger("RFFRAME", "NameWidth", 120);
      txtPWM0->setText(ToQ(ini->ReadString("RFFRAME", "PWM0", "100")));
      txtPWM1->setText(ToQ(ini->ReadString("RFFRAME", "PWM1", "110")));
      return 0;
    case 3:
      lstFrames->clear();
      panParameters->hide();
      txtPWM0->setText(QStringLiteral("100"));
      txtPWM1->setText(QStringLiteral("110"));
      return 0;
    default:
      return 0;
  }
}
