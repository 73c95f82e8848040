// The LF configuration window: the LF frame list and the LF script.
#pragma once

#include "toolkit/form.h"

class QFrame;
class QListWidget;
namespace toolkit {
class IniFile;
}

class TfrmLFConf : public toolkit::TForm {
 public:
  TfrmLFConf();

  void InitLists();
  // Sections LFCONF and LFSCRIPT; mode 1 returns the number of LF frames written.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);

  QListWidget* lstFrames;
  QListWidget* lstScriptCommands;
  QFrame* panParameters;
  QFrame* panScript;
  int NameWidth = 120;  // width of the Name column of lstFrames
};

extern TfrmLFConf* frmLFConf;
