// The run window: START/STOP, the mode panels and, later, the whole run engine.
#pragma once

#include "toolkit/form.h"

class QFrame;
class QLabel;
class QPushButton;
namespace toolkit {
class IniFile;
}

class TfrmRun : public toolkit::TForm {
 public:
  TfrmRun();

  void InitDisplay();
  int ConfigurationIni(toolkit::IniFile* ini, int mode);

  void ShowManualPanel();
  void ShowScriptPanel();
  void ShowBroadcastPanel();
  void ShowIndividualPanel();
  void ShowEMCPanel();
  void ShowTSTLFPanel();

  // START/STOP: with the left Ctrl key down and Alt up it only shows the information panel.
  void butRunClick();
  void StartRun();
  void StopRun();
  void SaveLastAcquisitions();

  bool Running = false;

  QPushButton* butRun;
  QPushButton* butDebug;
  QFrame* panDebug;
  QFrame* panInformations;
  QLabel* lblRecepteur1;
};

extern TfrmRun* frmRun;
