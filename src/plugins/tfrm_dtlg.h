// The data-logger configuration window: the .dtlg file's commands and constants, edited and
// tried, and the data logger's run check and reading decoder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "calc/calculator.h"
#include "plugins/core/dtlg_reading.h"
#include "toolkit/form.h"
#include "toolkit/prompts.h"

class QAction;
class QCloseEvent;
class QHideEvent;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTableWidget;
class QToolButton;

namespace model {
class Configuration;
}
namespace toolkit {
class TColumnListBox;
}
class RunHost;
class TfrmDtlgAide;

class TfrmDtlg : public toolkit::TForm {
 public:
  // help: the manual window that the help picture opens; host: the main window's services (the
  // configuration file's name).
  TfrmDtlg(model::Configuration& config, TfrmDtlgAide& help, const RunHost& host);
  ~TfrmDtlg() override;

  // Run start: 1 valid (or the data logger not enabled), 0 refused with the reason logged.
  // sendCommands sends the checked commands to the unit: false when one of them failed.
  int CheckConfiguration(const std::function<bool()>& sendCommands);
  // The file the window edits, loaded when it is shown.
  void SetFileName(const std::string& path);
  std::string FileName() const;
  // Reads the file named by txtFile into the window; false when nothing was loaded (an empty
  // name, a missing or unreadable file: the latter two with a message).
  bool LoadFile();
  // Writes the window into the file named by txtFile; a failure is shown and keeps the
  // modified mark (false).
  bool SaveFile();
  void ClearConfiguration();
  // The calculator's variables from lstConstantes; sets ConstErrorIndex for a value that is
  // not a number.
  void EvaluateConstants();
  void DecodeReading(const std::string& reading);
  dtlg::DtlgReading LastReading() const;

  void SetModified(bool modified);
  void StoreCommandFields();

  // Event handlers.
  void FormShow();
  bool FormCloseQuery();
  void lstCommandsClick();
  void txtChange() { StoreCommandFields(); }
  // A name that cannot name the rows' attribute is told of and not taken.
  void txtNameExit();
  void butFAddClick();
  void butFDelClick();
  void butFrameCopyClick();
  void butFBasClick();
  void butFHautClick();
  void butCalcClick();
  void mnuLoadClick();
  void mnuSaveClick();
  void mnuSaveAsClick();
  void mnuQuitClick();
  void imgAideDataClick();

  // The checked commands: a table that grows with the file.
  std::vector<dtlg::DtlgCommand> Commands;
  int CommandCount = 0;
  int ConstErrorIndex = 0;
  Variables CalculatorVariables;  // "x" in slot 1, the constants from slot 2
  std::string ReadingTime = "-", ReadingName = "-", ReadingValue = "-", ReadingUnit = "-",
              ReadingPort = "-";
  bool Updating = false;
  bool Modified = false;

  QLineEdit* txtFile;
  toolkit::TColumnListBox* lstCommands;
  QPushButton* butFAdd;
  QPushButton* butFDel;
  QPushButton* butFrameCopy;
  QPushButton* butFBas;
  QPushButton* butFHaut;
  QLineEdit* txtName;
  QLineEdit* txtCommand;
  QLineEdit* txtConversion;
  QLineEdit* txtUnit;
  QLineEdit* txtX;
  QPushButton* butCalc;
  QLineEdit* txtResult;
  QLineEdit* txtResultUnit;
  QTableWidget* lstConstantes;
  QToolButton* imgAideData;
  QAction* mnuLoad;
  QAction* mnuSave;
  QAction* mnuSaveAs;
  QAction* mnuQuit;
  toolkit::FileDialogSpec OpenDialog;
  toolkit::FileDialogSpec SaveDialog;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  dtlg::DtlgFile WindowFile() const;
  void ShowFile(const dtlg::DtlgFile& file);
  // The save dialog in the configuration file's folder; the chosen path into txtFile.
  bool ChooseSaveFile();
  std::string ConstantName(int row) const;
  std::vector<std::string> names_;  // the constant names as last accepted, to keep them unique
  std::string nameBefore_;          // the selected command's name as last accepted
  const model::Configuration& config_;
  TfrmDtlgAide& help_;
  const RunHost& host_;
};
