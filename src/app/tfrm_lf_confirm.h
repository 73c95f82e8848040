// Asks an Admin to confirm an LF level above the authorised one during a run.
#pragma once

#include "toolkit/form.h"

class QPushButton;
class TfrmRun;

class TfrmLFConfirm : public toolkit::TForm {
 public:
  // The run takes the answer.
  explicit TfrmLFConfirm(TfrmRun& run);
  void butYesClick();
  void butCancelClick();

  QPushButton* butYes;
  QPushButton* butCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  TfrmRun& run_;
};
