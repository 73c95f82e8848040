// The LF configuration window: the LF frames (each one item string) and the LF script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "frames/core/lf_analysis.h"
#include "model/lf_conf_settings.h"
#include "model/observation.h"
#include "toolkit/form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QWidget;
namespace model {
class Configuration;
}
namespace toolkit {
class IniFile;
class TColumnListBox;
}  // namespace toolkit

class TfrmLFConf : public toolkit::TForm {
 public:
  explicit TfrmLFConf(model::Configuration& config);
  ~TfrmLFConf() override;

  void InitLists();
  // Sections LFCONF and LFSCRIPT; mode 1 returns the number of LF frames written.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  // The LF frames and script lines that this window shows.
  const model::LFConfSettings& Settings() const;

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

  // Script lines: the command word, ';', then the parameters separated by 0xA0.
  // Inserts line below the selected line (at the end with none), selects it, fills its panel,
  // puts panel in front, shows panScript and marks the configuration modified.
  void InsertScriptLine(std::string_view line, QWidget* panel);
  // Rewrites parameter index (0-based) of the selected line; an empty value is written as
  // "(ERROR)". Parameters missing before index (a hand-edited short line) are written as
  // "(ERROR)" too.
  void SetScriptParameter(std::string_view value, int index);
  void butScriptAddClick();
  void butScriptDelClick();
  void butScriptCopyClick();
  void butScriptBasClick();
  void butScriptHautClick();
  void butSupprimerToutClick();
  void lstScriptCommandsClick();
  // The frame choosers list the LF Data (LF CW) frames when they drop down.
  void cboScriptFrameDropDown();
  void cboSendCWFrameDropDown();
  void txtScriptLevelChange();
  // Writes the three IDSTOP parameters; nothing while the panel is being filled.
  void IdStopChange();
  void rdbWAITINLevelClick();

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
  QPushButton* butScriptAdd;
  QMenu* popScriptAdd;
  QPushButton* butScriptDel;
  QPushButton* butScriptCopy;
  QPushButton* butScriptBas;
  QPushButton* butScriptHaut;
  QPushButton* butSupprimerTout;
  QFrame* panScript;
  QGroupBox* panSendF;
  QComboBox* cboScriptFrame;
  QFrame* panSendFLFData;
  QLineEdit* txtScriptRepetition;
  QLineEdit* txtScriptInterframe;
  QGroupBox* panSendCW;
  QComboBox* cboSendCWFrame;
  QLineEdit* txtScriptDuration;
  QGroupBox* panDelay;
  QLineEdit* txtScriptDuring;
  QGroupBox* panLevel;
  QLineEdit* txtScriptLevel;
  QGroupBox* panIdStart;
  QLineEdit* txtIdStart;
  QGroupBox* panIdStop;
  QLineEdit* txtIdStopDuring;
  QCheckBox* chkIdStopAbort;
  QCheckBox* chkIdStopDisplay;
  QGroupBox* panSet;
  QLineEdit* txtSETParameter;
  QLineEdit* txtSETValue;
  QGroupBox* panComment;
  QLineEdit* txtCOMMENTValue;
  QGroupBox* panWaitIn;
  QRadioButton* rdbWAITINLevel0;
  QRadioButton* rdbWAITINLevel1;
  QGroupBox* panEnd;
  QGroupBox* panRestart;

 private:
  // Fills the lists from the model.
  void ShowSettings();
  // Writes what the lists hold back to the model; nothing while they are being filled.
  void StoreSettings();
  model::Configuration& config_;
  model::Observation observer_;
  bool showing_ = false;
  std::vector<QMetaObject::Connection> listWatch_;

  // Builds the Script tab inside sheetScript.
  void BuildScriptTab();
  void BringScriptPanelToFront(QWidget* panel);
  // Names of the frames of lstFrames whose Data key is data, into the chooser's list.
  void FillFrameChooser(QComboBox* chooser, std::string_view data);
  QStackedWidget* stkScriptPanels_ = nullptr;
  // Set while the program itself moves the script selection, which must not refill the panel.
  bool movingScriptSelection_ = false;

  // Writes one key of the selected frame; nothing while the panel is being filled.
  void WriteKey(std::string_view key, std::string_view value);
  // Writes Data as the kind's buttons show it, also while the panel is being filled.
  void WriteKind();
};
