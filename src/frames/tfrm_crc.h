#pragma once

#include "toolkit/form.h"

class TfrmCRC : public toolkit::TForm {
 public:
  TfrmCRC() : TForm("frmCRC", "Frame verification") {}
};

extern TfrmCRC* frmCRC;
