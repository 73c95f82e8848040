// The Processing dialog: Gray decoding and first-bit inversion of an RF description.
#pragma once

#include "toolkit/form.h"

class QCheckBox;
class QPushButton;

class TfrmProcessing : public toolkit::TForm {
 public:
  TfrmProcessing();

  // Sets the two choices before the dialog is shown.
  void ShowChoices(bool decodeGray, bool invertFirstBit);
  bool DecodeGray() const;
  bool InvertFirstBit() const;

  void butOKClick();
  void butCancelClick();

  QCheckBox* chkDecodeGray;
  QCheckBox* chkInvertFirstBit;
  QPushButton* butOK;
  QPushButton* butCancel;
};
