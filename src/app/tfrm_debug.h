#pragma once

#include "toolkit/form.h"

class TfrmDebug : public toolkit::TForm {
 public:
  TfrmDebug() : TForm("frmDebug", "Simulateur IPC") {}
};

extern TfrmDebug* frmDebug;
