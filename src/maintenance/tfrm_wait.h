// The borderless wait window of the update: title, four status labels and a small animation.
#pragma once

#include "toolkit/form.h"

class QLabel;
class QTimer;

class TfrmWait : public toolkit::TForm {
 public:
  TfrmWait();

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

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowFrame(int frame);
  QTimer* tmrAnimation_;
  int frame_ = 0;
};

extern TfrmWait* frmWait;
