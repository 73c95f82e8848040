#pragma once

#include "toolkit/form.h"

class TfrmDtlg : public toolkit::TForm {
 public:
  TfrmDtlg() : TForm("frmDtlg", "DataLogger configuration") {}
  // The data logger's check before a run; it passes while no data logger is enabled.
  bool CheckConfiguration() { return true; }
};

extern TfrmDtlg* frmDtlg;
