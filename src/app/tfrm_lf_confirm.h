#pragma once

#include "toolkit/form.h"

class TfrmLFConfirm : public toolkit::TForm {
 public:
  TfrmLFConfirm() : TForm("frmLFConfirm", "LF power") {}
};

extern TfrmLFConfirm* frmLFConfirm;
