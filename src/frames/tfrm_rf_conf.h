// The RF configuration window: the list of RF frame descriptions.
#pragma once

#include "toolkit/form.h"

class QFrame;
class QLineEdit;
class QListWidget;
namespace toolkit {
class IniFile;
}

class TfrmRFConf : public toolkit::TForm {
 public:
  TfrmRFConf();

  void InitLists();
  // Section RFFRAME; mode 1 returns the number of descriptions written.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);

  QListWidget* lstFrames;
  QFrame* panParameters;
  QLineEdit* txtPWM0;
  QLineEdit* txtPWM1;
  int NameWidth = 120;  // width of the Name column of lstFrames
};

extern TfrmRFConf* frmRFConf;
