// Asks an Admin to confirm an LF level above the authorised one during a run.
#pragma once

#include "toolkit/form.h"

class QPushButton;

class TfrmLFConfirm : public toolkit::TForm {
 public:
  TfrmLFConfirm();
  void butYesClick();
  void butCancelClick();

  QPushButton* butYes;
  QPushButton* butCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

extern TfrmLFConfirm* frmLFConfirm;
