#pragma once

#include "toolkit/form.h"

class TfrmLOSM : public toolkit::TForm {
 public:
  TfrmLOSM() : TForm("frmLOSM", "LSE Magnetic sensor") {}
};

extern TfrmLOSM* frmLOSM;
