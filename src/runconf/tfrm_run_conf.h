// The run configuration window.
#pragma once

#include "toolkit/form.h"

class QRadioButton;
namespace toolkit {
class IniFile;
}

class TfrmRunConf : public toolkit::TForm {
 public:
  TfrmRunConf();

  void InitForm();
  int ConfigurationIni(toolkit::IniFile* ini, int mode);

  // The LF mode radios.
  QRadioButton* rdbLFManual;
  QRadioButton* rdbLFScript;
  QRadioButton* rdbLFBrodcast;
  QRadioButton* rdbLFIndividual;
  QRadioButton* rdbLFEMC;
  QRadioButton* rdbLFTSTLF;
};

extern TfrmRunConf* frmRunConf;
