// The LSE optical sensor's window: tooth, tooth type, angle and both speeds, written by the run
// window's lamp timer. Also the refresh and show entry points of both LSE windows.
#pragma once

#include "toolkit/form.h"

class LseSensor;
class QLabel;
class TfrmLOSM;

class TfrmLOS : public toolkit::TForm {
 public:
  TfrmLOS();

  void ShowSensor(const LseSensor& sensor);

  QLabel* lblNumDent;
  QLabel* lblTypeDent;
  QLabel* lblAngle;
  QLabel* lblCurrentSpeed;
  QLabel* lblAverageSpeed;
};

// The lamp timer's refresh: with "+LOS" on the command line the sensor first gets the display
// test's values; then the window of the sensor ('O' or 'M') gets the labels.
void ShowLseLabels(TfrmLOS& optical, TfrmLOSM& magnetic, LseSensor& sensor, char sensorType);
// The window of the connected sensor is shown; nothing without a sensor.
void ShowLseWindow(TfrmLOS& optical, TfrmLOSM& magnetic, bool present, char sensorType);
