// The log window: the lines written by the checks and device tests, in the order they came.
#pragma once

#include <string_view>

#include "toolkit/form.h"

class QPlainTextEdit;
class QPushButton;
namespace toolkit {
class IniFile;
}

class TfrmLog : public toolkit::TForm {
 public:
  TfrmLog();
  // Section LOG: the window's position and size.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  void butClearClick();

  QPlainTextEdit* txtLog;
  QPushButton* butClear;

 protected:
  // Wide enough for the lines, scrolled to their beginnings; centred on the main window the
  // first time unless a configuration placed it.
  void showEvent(QShowEvent* event) override;
};

extern TfrmLog* frmLog;

// Appends text as one new line.
void LogAdd(std::string_view text);
void LogClear();
// Shows the log window modally; returns its modal result.
int LogShow();
