// The LF configuration window: the LF frames (each one item string) and the LF script.
#pragma once

#include <string>
#include <string_view>

#include "frames/lf_analysis.h"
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

  // Compiles lstFrames into LFFrameTable; true when every frame is valid. The analysis lines go
  // to the log window.
  bool LFConfig();
  // The parameter fields of entry frameIndex from its Chips; false for a faulty parameter or an
  // index outside the table.
  bool ParseFrameParameters(int frameIndex);
  // The Tx frame command text of entry frameIndex from its SendChips. Empty when the entry
  // cannot be sent (no such entry, a bad chip, more run-length pairs than the command holds):
  // the reason is logged and the caller must send nothing.
  std::string BuildFrameCommand(int frameIndex);
  int LFFrameCount() const { return LFFrameTable.LFFrameCount(); }

  // The LF frame table holds this many frames.
  static constexpr int kMaxFrames = kLFFrameTableSize;

  TLFFrameTable LFFrameTable;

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

// The LF frame table of frmLFConf as the run engine reaches it.
bool LFConfig();
// nullptr unless 0 <= i < LFFrameCount of the last analysis.
TLFEMI* LFFrameEntryAt(int i);
// TfrmLFConf::BuildFrameCommand: empty when the frame must not be sent.
std::string BuildLFFrameCommand(int frameIndex);
