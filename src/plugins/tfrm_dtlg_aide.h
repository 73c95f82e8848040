#pragma once

#include "toolkit/form.h"

class TfrmDtlgAide : public toolkit::TForm {
 public:
  TfrmDtlgAide() : TForm("frmDtlgAide", "Datalogger Help") {}
};

extern TfrmDtlgAide* frmDtlgAide;
