#pragma once

#include "toolkit/form.h"

class TfrmReprogramming : public toolkit::TForm {
 public:
  TfrmReprogramming() : TForm("frmReprogramming", "Reprogramming") {
    Position = toolkit::TPosition::poMainFormCenter;
  }
};

extern TfrmReprogramming* frmReprogramming;
