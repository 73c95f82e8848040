// Tells a User that an LF level above the authorised one is refused during a run.
#pragma once

#include "toolkit/form.h"

class QPushButton;

class TfrmLFStop : public toolkit::TForm {
 public:
  TfrmLFStop();
  void butCancelClick();

  QPushButton* butCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

extern TfrmLFStop* frmLFStop;
