#include "runconf/tfrm_run_conf.h"

#include <QRadioButton>
#include <QVBoxLayout>

TfrmRunConf* frmRunConf = nullptr;

TfrmRunConf::TfrmRunConf() : TForm("frmRunConf", "Run Conf") {
  auto* layout = new QVBoxLayout(this);
  auto radio = [&](const char* name, const char* text) {
    auto* r = new QRadioButton(QString::fromLatin1(text), this);
    r->setObjectName(QString::fromLatin1(name));
    layout->addWidget(r);
    return r;
  };
  rdbLFManual = radio("rdbLFManual", "Manual");
  rdbLFScript = radio("rdbLFScript", "Script");
  rdbLFBrodcast = radio("rdbLFBrodcast", "Cyclic broadcast");
  rdbLFIndividual = radio("rdbLFIndividual", "Cyclic individual");
  rdbLFEMC = radio("rdbLFEMC", "EMC");
  rdbLFTSTLF = radio("rdbLFTSTLF", "TSTLF");
  layout->addStretch();
}

void TfrmRunConf::InitForm() {}

int TfrmRunConf::ConfigurationIni(toolkit::IniFile*, int) {
  return 0;
}
