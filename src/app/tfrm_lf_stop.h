// Tells a User that an LF level above the authorised one is refused during a run.
#pragma once

#include "toolkit/form.h"

class QPushButton;
class TfrmRun;

class TfrmLFStop : public toolkit::TForm {
 public:
  // The run restores its level when the window is closed.
  explicit TfrmLFStop(TfrmRun& run);
  void butCancelClick();

  QPushButton* butCancel;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  TfrmRun& run_;
};
