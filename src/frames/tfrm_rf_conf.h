// The RF configuration window: the list of RF frame descriptions that a run decodes against,
// each one item string, edited here and through the field and verification dialogs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/observation.h"
#include "model/rf_frame_settings.h"
#include "toolkit/form.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QListWidget;
class TfrmCRC;
class TfrmProcessing;
class TfrmRFParameter;
class TfrmRFParameterComp;
struct RFDescriptions;
struct RowField;
namespace model {
class Configuration;
}
namespace toolkit {
class IniFile;
class TColumnListBox;
}  // namespace toolkit

class TfrmRFConf : public toolkit::TForm {
 public:
  // The verification, processing and field dialogs are the ones this window opens.
  TfrmRFConf(model::Configuration& config, TfrmCRC& crc, TfrmProcessing& processing,
             TfrmRFParameter& field, TfrmRFParameterComp& computedField);
  ~TfrmRFConf() override;

  void InitLists();
  // Section RFFRAME; mode 1 returns the number of descriptions written.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  // The RF descriptions and PWM chips that this window shows.
  const model::RFFrameSettings& Settings() const;
  // Compiles the descriptions into the run's descriptions, writing the analysis to the log. They
  // change only when every description is valid.
  bool RFConfig(RFDescriptions& descriptions);

  void ShowVerification(const std::string& item);
  void ShowProcessing(const std::string& letters);
  void StoreFields();

  void lstFramesClick();
  void butFAddClick();
  void butFDelClick();
  void butFrameCopyClick();
  void butFBasClick();
  void butFHautClick();
  void butCopierClick();
  void butCollerClick();
  void rdbCodingClick();
  void grbCKSCheckBoxClick();
  void butConfigClick();
  void grbProcessingCheckBoxClick();
  void butProcessingConfigClick();
  void butPAddClick();
  void Modification();
  void butPDelClick();
  void butPBasClick();
  void butPHautClick();
  void butPAddCompClick();
  void butModifierCompClick();
  void butPDelCompClick();
  void butPBasCompClick();
  void butPHautCompClick();

  bool Loading = false;
  std::string CopiedDescriptions;
  // The main window's edition, set before InitLists: the Processing group belongs to the first.
  bool FirstEdition = false;

  toolkit::TColumnListBox* lstFrames;
  QPushButton* butFAdd;
  QPushButton* butFDel;
  QPushButton* butFrameCopy;
  QPushButton* butFBas;
  QPushButton* butFHaut;
  QPushButton* butCopier;
  QPushButton* butColler;
  QLineEdit* txtPWM0;
  QLineEdit* txtPWM1;
  QFrame* panParameters;
  QLineEdit* txtName;
  QLineEdit* txtComment;
  QLineEdit* txtPreamble;
  QComboBox* cboBaudrate;
  QRadioButton* rdbStandard;
  QRadioButton* rdbInverted;
  QRadioButton* rdbBiphase;
  QRadioButton* rdbPWM;
  QGroupBox* grbCKS;
  QLabel* lblMask;
  QLabel* lblMethod;
  QPushButton* butConfig;
  QGroupBox* grbProcessing;
  QLabel* lblMethodProcessing;
  QPushButton* butProcessingConfig;
  toolkit::TColumnListBox* lstFields;
  QPushButton* butPAdd;
  QPushButton* butModifier;
  QPushButton* butPDel;
  QPushButton* butPBas;
  QPushButton* butPHaut;
  toolkit::TColumnListBox* lstFieldsComp;
  QPushButton* butPAddComp;
  QPushButton* butModifierComp;
  QPushButton* butPDelComp;
  QPushButton* butPBasComp;
  QPushButton* butPHautComp;

 private:
  // Fills the controls from the model.
  void ShowSettings();
  // Writes what the controls hold back to the model; nothing while they are being filled.
  void StoreSettings();
  model::Configuration& config_;
  TfrmCRC& crc_;
  TfrmProcessing& processing_;
  TfrmRFParameter& field_;
  TfrmRFParameterComp& computedField_;
  model::Observation observer_;
  bool showing_ = false;
  std::vector<QMetaObject::Connection> listWatch_;

  // The selected description, or "" with none.
  std::string Selected() const;
  // Writes one key of the selected description; marks modified unless loading.
  void WriteKey(std::string_view key, std::string_view value);
  void MarkModified();
  std::string ProcessingLetters() const;
  bool ConfirmDelete();
  // The fields and computed fields of the description shown, all but the line being edited
  // (row of list; -1 for a new line), for the dialogs' name check.
  void SetOtherFields(std::vector<RowField>& others, const QListWidget* list, int row) const;
  // Fills the field dialog from a line's eight columns (Name .. File) and shows it.
  bool EditField(const std::vector<std::string>& columns, std::string& line);
  bool EditComputedField(const std::vector<std::string>& columns, std::string& line);
};
