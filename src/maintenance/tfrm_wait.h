// The borderless wait window of the update: title, four status labels and a small animation.
#pragma once

#include <string>

#include "toolkit/form.h"

class QLabel;
class QPushButton;
class QTimer;

class TfrmWait : public toolkit::TForm {
 public:
  TfrmWait();

  // The steps of an update: the title and the three steps' texts, the first step shown alone and
  // the status empty (and Cancel not pressed); then the reading of the version shown; then the
  // loading, with its status.
  void ShowSteps(const std::string& title, const char* connecting, const char* reading,
                 const char* loading);
  void ShowReadingStep();
  void ShowLoadingStep(const std::string& status);

  // Plays frames 1 to 3 of the animation, repeated, until StopAnimation.
  void StartAnimation();
  void StopAnimation();
  int AnimationFrame() const { return frame_; }

  QLabel* lblTitre;
  QLabel* lblConnexion;
  QLabel* lblVerification;
  QLabel* lblStatut;
  QLabel* lblChargement;
  QLabel* aniWait;
  // Ends the update under way: its downloads look at CancelPressed.
  QPushButton* butCancel;
  bool CancelPressed = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowFrame(int frame);
  QTimer* tmrAnimation_;
  int frame_ = 0;
};
