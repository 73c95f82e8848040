// The alert window: polls the run's alert state every 100 ms, shows a warning or an alert with
// a blinking lamp, sounds its wave file and drives the Tx board's output pin with the lamp.
#pragma once

#include <QColor>
#include <functional>

#include "session/run_observer.h"
#include "toolkit/form.h"

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class RunSession;
struct TAlertState;
namespace boardlink {
class Boards;
}

class TfrmAlert : public toolkit::TForm, private RunObserver {
 public:
  // Lamp colours.
  static constexpr QRgb clGray = 0x808080;
  static constexpr QRgb clRed = 0xFF0000;
  static constexpr QRgb clMaroon = 0x800000;
  static constexpr QRgb clYellow = 0xFFFF00;
  static constexpr QRgb clOlive = 0x808000;

  // The output pin is the Tx board's; the run session it watches says when a run watches a
  // field, and whether the Tx port is free for the pin.
  TfrmAlert(boardlink::Boards& boards, RunSession& session);
  ~TfrmAlert() override;

  // Clears the latches, the time-out and the display, and asks for the output off.
  void Reset();
  // A run that watches a field: output and audio enabled again, the display cleared, the poll
  // started.
  void RunStarted();
  // The poll stopped and the display cleared.
  void RunStopped();
  // Requests the output level; it is sent by the tick once the LF emission allows it.
  void SetOutput(int level);
  void ShowWarning();
  void ShowAlert();
  void tmrAlertTimer();

  void chkOutputEnabledClick();
  void chkAudioEnabledClick();
  void butOut0Click();
  void butOut1Click();
  void butWarningClick();
  void butAlertClick();
  void butClearClick();

  QColor LampColour() const;

  // The run's alert state, set at the first start; without one the tick does nothing.
  TAlertState* Alert = nullptr;
  // Sends a level to the output pin; the Tx board's by default.
  std::function<void(int level)> SendOutputPin;

  int State = 0;         // 0 idle, 1 alert lit, 2 alert dark, 3 warning lit, 4 warning dark
  int BlinkCounter = 0;  // 100 ms ticks
  int BlinkPeriod = 0;
  int OutputLevel = 0;  // the level last requested
  bool PendingOff = false;
  bool PendingOn = false;

  QFrame* shAlert;
  QLabel* lblAlert;
  QLabel* lblFirst;
  QLabel* lblID;
  QLabel* panAlert;
  QCheckBox* chkOutputEnabled;
  QCheckBox* chkAudioEnabled;
  QPushButton* butOut0;
  QPushButton* butOut1;
  QPushButton* butWarning;
  QPushButton* butAlert;
  QPushButton* butClear;
  QTimer* tmrAlert;

 private:
  // What the session tells: the alert state set up and armed, a stop.
  void AlertSetUp() override;
  void AlertArmed() override;
  void RunStateChanged() override;
  RunSession& session_;
  void SetLamp(QRgb colour);
  void StartDisplay(bool alert);
  // Counts down a blinking display; at 0 switches to the other half of the period.
  void Blink(int nextState, int level, QRgb colour);
  bool OutputAllowed() const;
  // Sends the pending requests that the LF emission allows now.
  void SendPendingOutput();
};
