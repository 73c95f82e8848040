// The two LF-power windows: stay on top, centred, no border icons, closed only by their
// buttons (Escape is their cancel button).
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "app/tfrm_lf_confirm.h"
#include "app/tfrm_lf_stop.h"
#include "run/tfrm_run.h"
#include "toolkit/qt_text.h"

namespace {

// Gives each LF-power window a title bar without close or minimise buttons (only the title hint is
// set on a customised frame), so the window is closed only through its own buttons. It then adds
// one label per text line, sizes the window to 420×150 and centres it on the primary screen by
// moving its rect centre onto the screen centre. With no primary screen the window keeps its
// position.
QVBoxLayout* WarningLayout(toolkit::TForm* form, std::initializer_list<const char*> lines) {
  form->setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                       Qt::WindowTitleHint);
  auto* layout = new QVBoxLayout(form);
  for (const char* line : lines) layout->addWidget(new QLabel(toolkit::ToQ(line), form));
  form->resize(420, 150);
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    form->move(screen->geometry().center() - form->rect().center());
  return layout;
}

// Appends a named button below the labels already in the layout, so buttons appear in call order:
// Yes above Cancel.
QPushButton* DialogButton(QWidget* parent, QVBoxLayout* layout, const char* name,
                          const char* text) {
  auto* b = new QPushButton(toolkit::ToQ(text), parent);
  b->setObjectName(name);
  layout->addWidget(b);
  return b;
}

bool IsEscape(QKeyEvent* event) {
  return event->key() == Qt::Key_Escape;
}

// Shown from a run's timer, over the window the user works in: the keys go to its default
// button at once, without a click into it first.
void TakeKeys(toolkit::TForm& form, QPushButton* button) {
  // Focus goes to the button first, then the window is activated, so the keys land on that button
  // as soon as the window becomes active.
  button->setFocus(Qt::ActiveWindowFocusReason);
  form.activateWindow();
}

}  // namespace

// Cancel is the default button, so Enter and Escape both refuse. Going over the authorised level
// needs Yes to be clicked or given focus.
TfrmLFConfirm::TfrmLFConfirm(TfrmRun& run) : TForm("frmLFConfirm", "WARNING"), run_(run) {
  Position = toolkit::TPosition::poScreenCenter;
  QVBoxLayout* layout =
      WarningLayout(this, {"Do you want to program the power level over the authorized  level ?"});
  auto* red = new QLabel(QStringLiteral("You MUST NOT touch the LF antenna. "), this);
  red->setStyleSheet(QStringLiteral("color: red;"));
  layout->addWidget(red);
  layout->addWidget(
      new QLabel(QStringLiteral("The maximum authorized level will be programmed."), this));
  butYes = DialogButton(this, layout, "butYes", "Yes");
  butCancel = DialogButton(this, layout, "butCancel", "Cancel");
  SetDefaultButton(butCancel);
  QObject::connect(butYes, &QPushButton::clicked, this, [this] { butYesClick(); });
  QObject::connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

// The window hides itself before passing the answer to the run, so it is already out of the way
// when the run acts on the answer.
void TfrmLFConfirm::butYesClick() {
  hide();
  run_.AcceptLFLevel();
}

void TfrmLFConfirm::butCancelClick() {
  hide();
  run_.RefuseLFLevel();
}

void TfrmLFConfirm::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  TakeKeys(*this, butCancel);
}

// Escape takes the same path as a click on Cancel, so the run gets RefuseLFLevel either way. Every
// other key goes to the base form.
void TfrmLFConfirm::keyPressEvent(QKeyEvent* event) {
  if (IsEscape(event))
    butCancelClick();
  else
    TForm::keyPressEvent(event);
}

// The only button is Cancel and it is the default, so Enter, Escape and a click all end in
// RestoreLFLevel.
TfrmLFStop::TfrmLFStop(TfrmRun& run) : TForm("frmLFStop", "WARNING"), run_(run) {
  Position = toolkit::TPosition::poScreenCenter;
  QVBoxLayout* layout = WarningLayout(
      this, {"You don't have permission to program the power level", "over the authorized level.",
             "The maximum authorized level will be programmed."});
  butCancel = DialogButton(this, layout, "butCancel", "Cancel");
  SetDefaultButton(butCancel);
  QObject::connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
}

void TfrmLFStop::butCancelClick() {
  hide();
  run_.RestoreLFLevel();
}

void TfrmLFStop::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  TakeKeys(*this, butCancel);
}

void TfrmLFStop::keyPressEvent(QKeyEvent* event) {
  if (IsEscape(event))
    butCancelClick();
  else
    TForm::keyPressEvent(event);
}
