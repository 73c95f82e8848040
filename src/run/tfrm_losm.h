// The LSE magnetic sensor's window: angle and average speed.
#pragma once

#include "toolkit/form.h"

class LseSensor;
class QLabel;

class TfrmLOSM : public toolkit::TForm {
 public:
  TfrmLOSM();

  void ShowSensor(const LseSensor& sensor);

  QLabel* lblAngle;
  QLabel* lblAverageSpeed;
};
