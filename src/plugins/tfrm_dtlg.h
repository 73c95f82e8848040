#pragma once

#include "toolkit/form.h"

class TfrmDtlg : public toolkit::TForm {
 public:
  TfrmDtlg() : TForm("frmDtlg", "DataLogger configuration") {}
};

extern TfrmDtlg* frmDtlg;
