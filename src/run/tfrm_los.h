#pragma once

#include "toolkit/form.h"

class TfrmLOS : public toolkit::TForm {
 public:
  TfrmLOS() : TForm("frmLOS", "LSE Optical sensor") {}
};

extern TfrmLOS* frmLOS;
