/*
 * Polls the run's alert state every 100 ms through a small state machine. State 0 waits for a
 * latched alert or warning. StartDisplay then lights the lamp, plays the sound and requests the
 * output on. Blink swaps the lit and dark halves of the period (states 1 and 2 for an alert, 3 and
 * 4 for a warning) and moves the output level with the lamp. SetOutput only records requests;
 * SendPendingOutput, run at the end of each tick, sends them once the session leaves the Tx port
 * free. The session's observer calls bind the alert state and start or stop the poll.
 */
#include "run/tfrm_alert.h"

#include <QCheckBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include "boardlink/boards.h"
#include "platform/sound.h"
#include "run/core/alert_state.h"
#include "session/run_engine.h"
#include "session/run_session.h"
#include "toolkit/core/program_args.h"
#include "toolkit/qt_text.h"

using toolkit::ToQ;

namespace {

QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y, int w) {
  auto* l = new QLabel(ToQ(text), parent);
  l->setObjectName(name);
  l->setGeometry(x, y, w, 20);
  return l;
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* b = new QPushButton(ToQ(text), parent);
  b->setObjectName(name);
  b->setGeometry(x, y, 52, 24);
  return b;
}

QCheckBox* CheckBox(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* c = new QCheckBox(ToQ(text), parent);
  c->setObjectName(name);
  c->setGeometry(x, y, 130, 20);
  // The boxes are checked here, before the constructor connects their toggled signals, so creating
  // them runs no click handler.
  c->setChecked(true);
  return c;
}

}  // namespace

TfrmAlert::TfrmAlert(boardlink::Boards& boards, RunSession& session)
    : TForm("frmAlert", "Alert Status"), session_(session) {
  session_.AddObserver(this);
  resize(290, 190);
  // The lambda keeps a reference to the boards, which must stay alive as long as SendOutputPin can
  // be called; assigning another function replaces the pin output.
  SendOutputPin = [&boards](int level) { boards.Tx().SetOutputPin(level); };

  shAlert = new QFrame(this);
  shAlert->setObjectName("shAlert");
  shAlert->setGeometry(10, 10, 60, 60);
  shAlert->setFrameShape(QFrame::Box);
  shAlert->setAutoFillBackground(true);
  SetLamp(clGray);

  lblAlert = Label(this, "lblAlert", "", 82, 10, 200);
  QFont big = lblAlert->font();
  big.setBold(true);
  big.setPointSize(big.pointSize() + 6);
  lblAlert->setFont(big);
  lblAlert->setFixedHeight(28);
  lblFirst = Label(this, "lblFirst", "Wait first reception..", 82, 40, 200);
  lblID = Label(this, "lblID", "", 82, 56, 200);

  panAlert = Label(this, "panAlert", "", 10, 80, 270);
  panAlert->setFixedHeight(26);
  panAlert->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panAlert->setAlignment(Qt::AlignCenter);

  chkOutputEnabled = CheckBox(this, "chkOutputEnabled", "Output enabled", 10, 114);
  chkAudioEnabled = CheckBox(this, "chkAudioEnabled", "Audio enabled", 150, 114);
  // Setting the boxes by the program acts as a click, as the run start relies on.
  connect(chkOutputEnabled, &QCheckBox::toggled, this, [this] { chkOutputEnabledClick(); });
  connect(chkAudioEnabled, &QCheckBox::toggled, this, [this] { chkAudioEnabledClick(); });

  butOut0 = Button(this, "butOut0", "Out0", 10, 150);
  butOut1 = Button(this, "butOut1", "Out1", 66, 150);
  butWarning = Button(this, "butWarning", "Warning", 122, 150);
  butAlert = Button(this, "butAlert", "Alert", 178, 150);
  butClear = Button(this, "butClear", "Clear", 234, 150);
  connect(butOut0, &QPushButton::clicked, this, [this] { butOut0Click(); });
  connect(butOut1, &QPushButton::clicked, this, [this] { butOut1Click(); });
  connect(butWarning, &QPushButton::clicked, this, [this] { butWarningClick(); });
  connect(butAlert, &QPushButton::clicked, this, [this] { butAlertClick(); });
  connect(butClear, &QPushButton::clicked, this, [this] { butClearClick(); });
  const bool debug = toolkit::FirstArgument().find("+ALERTDEBUG") != std::string::npos;
  for (QPushButton* b : {butOut0, butOut1, butWarning, butAlert, butClear}) b->setVisible(debug);

  tmrAlert = new QTimer(this);
  tmrAlert->setObjectName("tmrAlert");
  // The 100 ms tick is the time base: TimeOut is compared against the ticks divided by 10, so in
  // seconds, and blink periods of 5, 10 and 20 ticks last 500, 1000 and 2000 ms.
  tmrAlert->setInterval(100);
  connect(tmrAlert, &QTimer::timeout, this, [this] { tmrAlertTimer(); });
}

QColor TfrmAlert::LampColour() const {
  return shAlert->palette().color(QPalette::Window);
}

void TfrmAlert::SetLamp(QRgb colour) {
  QPalette p = shAlert->palette();
  p.setColor(QPalette::Window, QColor(colour));
  shAlert->setPalette(p);
}

void TfrmAlert::Reset() {
  if (Alert) {
    Alert->WarningLatched = false;
    Alert->AlertLatched = false;
    Alert->FrameSeen = false;
    Alert->TimeOutTicks = 0;
  }
  SetLamp(clGray);
  // The first-reception hint shows only with the time-out enabled; the tick hides it once a frame
  // has been seen.
  lblFirst->setVisible(Alert && Alert->TimeOutEnabled);
  // An off is requested even when the pin was never on, and any waiting on is dropped, so the next
  // send leaves the pin off.
  PendingOff = true;
  PendingOn = false;
  lblAlert->clear();
  panAlert->clear();
  lblID->clear();
  State = 0;
}

void TfrmAlert::RunStarted() {
  // toggled fires only on a change, so a box that was unchecked runs its click handler here and a
  // box already checked does nothing.
  chkOutputEnabled->setChecked(true);
  chkAudioEnabled->setChecked(true);
  Reset();
  tmrAlert->start();
}

void TfrmAlert::RunStopped() {
  tmrAlert->stop();
  Reset();
}

void TfrmAlert::SetOutput(int level) {
  // Kept even while the output is disabled, so enabling it again reissues the last level.
  OutputLevel = level;
  if (!chkOutputEnabled->isChecked()) return;
  if (level == 1) {
    // An on does not clear a waiting off: both are then sent in one tick, off first.
    PendingOn = true;
  } else {
    // The last request wins: an earlier "on" still waiting must not follow this "off".
    PendingOff = true;
    PendingOn = false;
  }
}

void TfrmAlert::ShowWarning() {
  lblAlert->setText(QStringLiteral("Warning"));
  if (Alert && chkAudioEnabled->isChecked() && Alert->WarnWave)
    platform::PlaySoundFile(Alert->WarnWaveFile);
}

void TfrmAlert::ShowAlert() {
  lblAlert->setText(QStringLiteral("ALERT"));
  if (Alert && chkAudioEnabled->isChecked() && Alert->AlertWave)
    platform::PlaySoundFile(Alert->AlertWaveFile);
}

void TfrmAlert::StartDisplay(bool alert) {
  TAlertState& a = *Alert;
  // Only the latch being shown is consumed; a new latch of the same level is looked at again only
  // once State is back to 0.
  if (isHidden()) show();
  (alert ? a.AlertLatched : a.WarningLatched) = false;
  SetOutput(1);
  if (alert)
    ShowAlert();
  else
    ShowWarning();
  SetLamp(alert ? clRed : clYellow);
  panAlert->setText(ToQ(a.ValueText));
  lblID->setText(ToQ(a.LastId));
  const bool fix = alert ? a.AlertFix : a.WarnFix;
  const bool b500 = alert ? a.AlertBlink500 : a.WarnBlink500;
  const bool b1000 = alert ? a.AlertBlink1000 : a.WarnBlink1000;
  const bool b2000 = alert ? a.AlertBlink2000 : a.WarnBlink2000;
  // A level with no blinking chosen shows steady, as Fix does.
  BlinkPeriod = fix ? 0 : b500 ? 5 : b1000 ? 10 : b2000 ? 20 : 0;
  // For example, a warning with only WarnBlink1000 set has a period of 10 ticks, one second per
  // half; Fix wins over any blink flag.
  BlinkCounter = BlinkPeriod;
  // The display starts in the lit half: 1 for an alert, 3 for a warning.
  State = alert ? 1 : 3;
}

void TfrmAlert::Blink(int nextState, int level, QRgb colour) {
  if (BlinkCounter <= 0) return;  // steady
  // With a period of 5, the ticks after a switch bring the counter to 4, 3, 2, 1 and 0, so the
  // fifth tick, 500 ms on, switches the lamp and the output level.
  if (--BlinkCounter > 0) return;
  SetOutput(level);
  SetLamp(colour);
  BlinkCounter = BlinkPeriod;
  State = nextState;
}

TfrmAlert::~TfrmAlert() {
  session_.RemoveObserver(this);
}

void TfrmAlert::AlertSetUp() {
  // Binds the engine's alert state; only when that state is not active are the latches and the
  // display reset.
  Alert = &session_.Engine->AlertState;
  if (!Alert->Active) Reset();
}

void TfrmAlert::AlertArmed() {
  RunStarted();
}

void TfrmAlert::RunStateChanged() {
  // Only the change to Stopping stops the poll; other states leave it running.
  if (session_.State == RunSession::RunState::Stopping) RunStopped();
}

bool TfrmAlert::OutputAllowed() const {
  // The pin's register writes share the Tx port with the LF emission: only a manual run
  // between two frames leaves it free.
  return session_.BetweenManualFrames();
}

void TfrmAlert::SendPendingOutput() {
  const bool allowed = OutputAllowed();
  // The off of a disabled output goes in any mode, but never into an emission: its drain would
  // swallow the byte that ends the emission, and its register command would end the emission.
  const bool offAllowed = allowed || (!chkOutputEnabled->isChecked() && session_.TxLinkIdle());
  if (PendingOff && offAllowed) {
    PendingOff = false;
    SendOutputPin(0);
  }
  // When both are pending, the on came later, since an off clears a waiting on; sending it second
  // leaves the pin on.
  if (PendingOn && allowed) {
    PendingOn = false;
    SendOutputPin(1);
  }
}

void TfrmAlert::tmrAlertTimer() {
  if (!Alert) return;
  TAlertState& a = *Alert;
  // The time-out starts counting only after the first frame, in 100 ms ticks.
  if (a.TimeOutEnabled && a.FrameSeen) {
    lblFirst->hide();
    ++a.TimeOutTicks;
    // This is equality, not at-least: with TimeOut 3, ticks 30 to 39 all match; the alert display
    // started on the first of them sets State 1, which ends the latching.
    if (State != 1 && State != 2 && a.TimeOutTicks / 10 == a.TimeOut) {
      a.AlertLatched = true;
      a.ValueText = "TimeOut";
    }
  }

  // An alert latch overrides a warning in either warning half, but the alert states never look at
  // the latches.
  switch (State) {
    case 0:
      if (a.AlertLatched)
        StartDisplay(true);
      else if (a.WarningLatched)
        StartDisplay(false);
      break;
    case 1:
      Blink(2, 0, clMaroon);
      break;
    case 2:
      Blink(1, 1, clRed);
      break;
    case 3:
      if (a.AlertLatched)
        StartDisplay(true);
      else
        Blink(4, 0, clOlive);
      break;
    case 4:
      if (a.AlertLatched)
        StartDisplay(true);
      else
        Blink(3, 1, clYellow);
      break;
    default:
      break;
  }

  // Sent after the state step, so a level requested on this tick leaves at once if the Tx port
  // allows it.
  SendPendingOutput();
}

void TfrmAlert::chkOutputEnabledClick() {
  if (chkOutputEnabled->isChecked()) {
    SetOutput(OutputLevel);
  } else {
    // Off as soon as the Tx link is free, in any mode; nothing waiting may switch it on again.
    PendingOff = true;
    PendingOn = false;
    SendPendingOutput();
  }
}

void TfrmAlert::chkAudioEnabledClick() {
  if (!chkAudioEnabled->isChecked()) platform::StopSound();
}

void TfrmAlert::butOut0Click() {
  SetOutput(0);
}

void TfrmAlert::butOut1Click() {
  SetOutput(1);
}

void TfrmAlert::butWarningClick() {
  if (Alert) Alert->WarningLatched = true;
}

void TfrmAlert::butAlertClick() {
  if (Alert) Alert->AlertLatched = true;
}

void TfrmAlert::butClearClick() {
  Reset();
}
