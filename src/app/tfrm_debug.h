// The IPC simulator window: posts one command into the shared block from inside the program.
#pragma once

#include "toolkit/form.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class TfrmMain;

class TfrmDebug : public toolkit::TForm {
 public:
  // Posts into the main window's block.
  explicit TfrmDebug(TfrmMain& main);
  void butExecClick();
  void butClearClick();
  void txtCommandKeyPress(int key);

  QLineEdit* txtCommand;
  QLineEdit* txtStringIn1;
  QLineEdit* txtStringIn2;
  QLineEdit* txtByteIn1;
  QLineEdit* txtByteIn2;
  QLineEdit* txtByteIn3;
  QLineEdit* txtByteIn4;
  QPushButton* butExec;
  QPushButton* butClear;
  QListWidget* lstDebug;
  // Why the last EXEC wrote nothing; empty after a command was posted.
  QLabel* lblStatus;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TfrmMain& main_;
};
