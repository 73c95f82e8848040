// The prompt that a board connection opens for a board whose firmware is too old: "Yes"
// programs the maintenance window's firmware image into the board's flash through its boot
// loader, on the port that the connection opened last.
#pragma once

#include "toolkit/form.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QFrame;
class TfrmAutotests;
namespace boardlink {
class Boards;
}

class TfrmReprogramming : public toolkit::TForm {
 public:
  // The boards open the board's port; the maintenance window holds the image and programs it.
  TfrmReprogramming(boardlink::Boards& boards, TfrmAutotests& autotests);

  // board: 1 Tx, 0 Rx (only the text differs). Runs the prompt modally; Succeeded tells the
  // outcome afterwards.
  void ShowUpgrade(int board);
  void butYesClick();
  void butNoClick();

  // Set only by a complete, error-free programming.
  bool Succeeded = false;
  // True while the board is being programmed: the prompt cannot be closed meanwhile.
  bool Programming = false;

  QStackedWidget* pgcSteps;
  QLabel* lblText;
  QPushButton* butYes;
  QPushButton* butNo;
  QFrame* panProg;
  QLabel* lblProg;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  boardlink::Boards& boards_;
  TfrmAutotests& autotests_;
};
