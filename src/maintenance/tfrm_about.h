// The information box: the program's version and how to reach its makers.
#pragma once

#include "toolkit/form.h"

class QLabel;
class QPushButton;

class TfrmAbout : public toolkit::TForm {
 public:
  TfrmAbout();

  QLabel* imgLogo;  // the makers' logo, 412 x 101; the main window gives it its picture
  QLabel* lblVersion;
  QLabel* lblContacts;
  QLabel* lblSupport;
  QLabel* lblSupportText;
  QLabel* lblCommercial;
  QLabel* lblCommercialText;
  QPushButton* butOk;
};

extern TfrmAbout* frmAbout;
