// The information box: the program's version and how to reach its makers.
#pragma once

#include "toolkit/form.h"

class QLabel;
class QPixmap;
class QPushButton;

class TfrmAbout : public toolkit::TForm {
 public:
  TfrmAbout();
  // The makers' logo, which the program gives at start-up.
  void SetLogo(const QPixmap& picture);

  QLabel* imgLogo;  // 412 x 101
  QLabel* lblVersion;
  QLabel* lblContacts;
  QLabel* lblSupport;
  QLabel* lblSupportText;
  QLabel* lblCommercial;
  QLabel* lblCommercialText;
  QPushButton* butOk;
};
