// The maintenance window "Autotests": the box's converter and its two COM ports, each board's
// boot loader, EEPROM ID, flash and firmware version, and the receivers; and the firmware image
// that the window programs into a board's flash (also for the reprogramming prompt).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "boardlink/board_link.h"
#include "toolkit/form.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QFrame;
class QWidget;
namespace boardlink {
class BoardMaintenance;
class Boards;
struct ImageCheck;
}  // namespace boardlink

class TfrmAutotests : public toolkit::TForm {
 public:
  // The boards open the ports (and remember the last one).
  explicit TfrmAutotests(boardlink::Boards& boards);
  ~TfrmAutotests() override;

  // Sends the image as flash records: 0 done, 1 no reply, 2 reply 0, 3 reply 3, 4 a data line
  // is not hexadecimal (or the image is not usable: nothing is sent). The progress ("42%") is
  // given to the window that shows it.
  int ProgramFlash(PortHandle port, const std::function<void(const std::string&)>& showProgress);
  void FindVcpPorts();

  // Reads the image file into txtFichierOrv; false when it cannot be used (ImageFaultText says
  // why). The program reads FirmwareImageFile() at start-up.
  bool LoadFirmwareImage(const std::string& path);
  static std::string FirmwareImageFile();
  // Reads the image file named last again (an image put in place since is taken); false when it
  // cannot be used.
  bool ReloadFirmwareImage();
  // Why the image cannot be programmed, in the maintenance window's French or in English; empty
  // when it can.
  std::string ImageFaultText(bool french) const;
  // The udev rule that "Copier" writes into the program's folder, and its file name.
  static const char* const kUdevRuleName;
  static const char* const kUdevRule;

  void butDriverClick();
  void butVerifierClick();
  void rdbComClick(QRadioButton* button);  // the boot check of tab TX or RX
  void butProgClick(int board);            // 1 Tx, 0 Rx
  void butVersionClick(int board);
  void butRecepteursClick();

  int TxPort = -1;
  int RxPort = -1;
  // The last search offered several boxes and the technician declined each.
  bool NoBoxChosen = false;
  // The firmware image, one text line each (a hidden memo in the original's layout).
  std::vector<std::string> txtFichierOrv;
  // True while an action runs: every action control is disabled and the window stays open.
  bool Busy = false;

  QTabWidget* pgcTests;
  QPushButton* butDriver;
  QLabel* lblStatusCopier;
  QPushButton* butVerifier;
  QLabel* lblPortsCOM;
  QRadioButton* rdbCom1TX;
  QRadioButton* rdbCom2TX;
  QLabel* lblBootTX;
  QPushButton* butProgTX;
  QLabel* lblProgTX;
  QPushButton* butVersionTX;
  QLabel* lblVersionTX;
  QRadioButton* rdbCom1RX;
  QRadioButton* rdbCom2RX;
  QLabel* lblBootRX;
  QPushButton* butProgRX;
  QLabel* lblProgRX;
  QPushButton* butVersionRX;
  QLabel* lblVersionRX;
  QPushButton* butRecepteurs;
  QLabel* lblRecepteurs;
  QFrame* panProg;
  QLabel* lblProg;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  class Action;
  // The COM number of the checked button of a board's tab; -1 when none is checked.
  int ChosenPort(int board) const;
  bool PortsListed(int board) const;
  // The port chosen for board 1 (Tx) or 0 (Rx), opened; null, with the message said, if none is.
  PortHandle OpenChosenPort(int board, QLabel* label);
  std::vector<QWidget*> ActionControls() const;

  boardlink::Boards& boards_;
  std::string imageFile_;
  std::unique_ptr<boardlink::ImageCheck> image_;
  std::unique_ptr<boardlink::BoardMaintenance> maintenance_;
};
