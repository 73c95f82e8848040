/*
 * Builds the optical and magnetic sensor windows as grids of caption, right-aligned value and
 * unit, and fills their value labels from the texts the sensor returns for each kind. The two free
 * functions dispatch on the sensor type character: 'O' reaches the optical window, 'M' the
 * magnetic one, and any other character reaches neither.
 */
#include "run/tfrm_los.h"

#include <QGridLayout>
#include <QLabel>

#include "run/core/lse_sensor.h"
#include "run/tfrm_losm.h"
#include "toolkit/core/program_args.h"
#include "toolkit/named.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::Named;
using toolkit::ToQ;

// One line of a sensor window: the caption, the value label and its unit.
QLabel* Line(QWidget* form, QGridLayout* grid, int row, const char* name, const char* caption,
             const char* unit) {
  grid->addWidget(new QLabel(ToQ(caption), form), row, 0);
  auto* value = Named(new QLabel(form), name);
  value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Right alignment and a minimum width keep the values of successive rows lined up before their
  // units.
  value->setMinimumWidth(60);
  grid->addWidget(value, row, 1);
  grid->addWidget(new QLabel(ToQ(unit), form), row, 2);
  return value;
}

constexpr const char* kDegree = "\xB0";

}  // namespace

TfrmLOS::TfrmLOS() : TForm("frmLOS", "LSE Optical sensor") {
  auto* grid = new QGridLayout(this);
  lblNumDent = Line(this, grid, 0, "lblNumDent", "Tooth number :", "");
  lblTypeDent = Line(this, grid, 1, "lblTypeDent", "Tooth type :", "");
  lblAngle = Line(this, grid, 2, "lblAngle", "Current Angle :", kDegree);
  lblCurrentSpeed = Line(this, grid, 3, "lblCurrentSpeed", "Current Speed :", "tr/mn");
  lblAverageSpeed = Line(this, grid, 4, "lblAverageSpeed", "Average Speed :", "tr/mn");
}

void TfrmLOS::ShowSensor(const LseSensor& sensor) {
  // Only the optical labels are copied here; the magnetic window reads MagneticLabels instead.
  const LseLabels l = sensor.OpticalLabels();
  lblNumDent->setText(ToQ(l.NumDent));
  lblTypeDent->setText(ToQ(l.TypeDent));
  lblAngle->setText(ToQ(l.Angle));
  lblCurrentSpeed->setText(ToQ(l.CurrentSpeed));
  lblAverageSpeed->setText(ToQ(l.AverageSpeed));
}

TfrmLOSM::TfrmLOSM() : TForm("frmLOSM", "LSE Magnetic sensor") {
  auto* grid = new QGridLayout(this);
  lblAngle = Line(this, grid, 0, "lblAngle", "Current Angle :", kDegree);
  lblAverageSpeed = Line(this, grid, 1, "lblAverageSpeed", "Average Speed :", "tr/mn");
}

void TfrmLOSM::ShowSensor(const LseSensor& sensor) {
  const LseLabels l = sensor.MagneticLabels();
  lblAngle->setText(ToQ(l.Angle));
  lblAverageSpeed->setText(ToQ(l.AverageSpeed));
}

void ShowLseLabels(TfrmLOS& optical, TfrmLOSM& magnetic, LseSensor& sensor, char sensorType) {
  // The test values are written into the sensor itself before either window reads it, which is why
  // the sensor is taken by non-const reference here.
  if (toolkit::HasSwitch("+LOS")) sensor.ApplyDisplayTest();
  if (sensorType == 'O') optical.ShowSensor(sensor);
  if (sensorType == 'M') magnetic.ShowSensor(sensor);
}

void ShowLseWindow(TfrmLOS& optical, TfrmLOSM& magnetic, bool present, char sensorType) {
  if (!present) return;
  if (sensorType == 'O') optical.show();
  if (sensorType == 'M') magnetic.show();
}
