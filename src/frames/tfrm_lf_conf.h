// The LF configuration window: the LF frames (each one item string) and the LF script.
#pragma once

#include <string_view>

#include "toolkit/form.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QWidget;
namespace toolkit {
class IniFile;
class TColumnListBox;
}  // namespace toolkit

class TfrmLFConf : public toolkit::TForm {
 public:
  TfrmLFConf();

  void InitLists();
  // Sections LFCONF and LFSCRIPT; mode 1 returns the number of LF frames written.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);

  void butAddClick();
  void butDelClick();
  void butFrameCopyClick();
  void butBasClick();
  void butHautClick();
  void lstFramesClick();
  void rdbCodingClick();
  void rdbLFDataClick();
  void rdbLFCWClick();
  void butTestClick();

  // The LF frame table holds this many frames.
  static constexpr int kMaxFrames = 300;

  bool SuppressModified = false;

  QTabWidget* pages;
  QWidget* sheetLFFrames;
  QWidget* sheetScript;
  toolkit::TColumnListBox* lstFrames;
  QPushButton* butAdd;
  QPushButton* butDel;
  QPushButton* butFrameCopy;
  QPushButton* butBas;
  QPushButton* butHaut;
  QFrame* panParameters;
  QLineEdit* txtName;
  QLineEdit* txtComment;
  QComboBox* cboBaudrate;
  QComboBox* cboFreq;
  QRadioButton* rdbStandard;
  QRadioButton* rdbInverted;
  QRadioButton* rdbLFData;
  QRadioButton* rdbLFCW;
  QFrame* panLFDatas;
  QLineEdit* txtContent;
  QPushButton* butTest;
  QLineEdit* txtTest;
  QLabel* lblAnalysis;

  toolkit::TColumnListBox* lstScriptCommands;
  QFrame* panScript;

 private:
  // Writes one key of the selected frame; nothing while the panel is being filled.
  void WriteKey(std::string_view key, std::string_view value);
};

extern TfrmLFConf* frmLFConf;
