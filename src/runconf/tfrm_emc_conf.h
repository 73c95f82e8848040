// The RF side of an EMC phase or of the TSTLF measurement: the RF description tested, its field
// expectations and, in EMC mode, the frame count that decides a presence test.
#pragma once

#include <string>
#include <vector>

#include "toolkit/form.h"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
namespace toolkit {
class TColumnListBox;
}
namespace model {
struct RFFrameSettings;
}
class TfrmEMCParameter;

class TfrmEMCConf : public toolkit::TForm {
 public:
  // The RF descriptions it offers, and the dialog that edits one expectation.
  TfrmEMCConf(const model::RFFrameSettings& rfFrames, TfrmEMCParameter& parameter);

  // The RF side of one phase as the dialog shows and edits it: the phase's caption and LF frame
  // (shown only), the RF description, the frame count (EMC only) and the field expectations.
  struct RFSide {
    std::string Phase;
    std::string LFFrame;
    std::string RFFrame;
    std::string NbFrames;
    std::vector<std::string> Fields;
  };
  // emc: an EMC phase, else the TSTLF measurement.
  void ShowRFSide(const RFSide& side, bool emc);
  RFSide EditedRFSide() const;

  void FormShow();
  void FormHide();
  void cboRFFrameChange(int index);
  void butModifierClick();
  void lstFieldsDblClick();
  void butSaveClick();
  void butCancelClick();

  // Set by the caller before showing: an EMC phase (true) or the TSTLF measurement.
  bool EMCMode = true;
  // Per RF description (the first 512), the expectations offered when it is chosen; built at
  // each showing, released at each hiding.
  std::vector<std::vector<std::string>> FieldLists;

  QFrame* panPhase;
  QLabel* lblPhase;
  QLabel* lblLF;
  QFrame* panRFConf;
  QComboBox* cboRFFrame;
  toolkit::TColumnListBox* lstFields;
  QPushButton* butModifier;
  QFrame* panNbFrames;
  QComboBox* cboNbFrames;
  QPushButton* butSave;
  QPushButton* butCancel;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  const model::RFFrameSettings& rfFrames_;
  TfrmEMCParameter& parameter_;
};
