#include "toolkit/form.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>

#include "toolkit/qt_text.h"

namespace toolkit {

namespace {
// The property of a main window: the number of its marking, so that the last one wins.
constexpr char kMainFormMark[] = "toolkitMainFormMark";
}  // namespace

void MarkMainForm(QWidget& form, bool main) {
  static qlonglong markings = 0;
  form.setProperty(kMainFormMark, main ? ++markings : 0);
}

QWidget* MainForm() {
  QWidget* found = nullptr;
  qlonglong last = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const qlonglong mark = w->property(kMainFormMark).toLongLong();
    if (mark > last) {
      last = mark;
      found = w;
    }
  }
  return found;
}

TForm::TForm(const char* name, std::string_view caption, QWidget* parent)
    : QWidget(parent, parent ? Qt::Widget : Qt::Window) {
  setObjectName(QString::fromLatin1(name));
  SetCaption(caption);
}

TForm::~TForm() {
  if (modalLoop_) modalLoop_->quit();
}

void TForm::SetCaption(std::string_view caption) {
  setWindowTitle(ToQ(caption));
}

std::string TForm::Caption() const {
  return FromQ(windowTitle());
}

void TForm::SetModalResult(int r) {
  ModalResult = r;
  if (r != mrNone && modalLoop_) hide();
}

void TForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (modalLoop_ && !event->spontaneous()) modalLoop_->quit();
}

void TForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window given back by the window manager (restored) stays where it was.
  if (!event->spontaneous() && isWindow()) PlaceAt(Position);
}

void TForm::SetDefaultButton(QPushButton* button) {
  defaultButton_ = button;
  if (button) button->setDefault(true);
}

void TForm::keyPressEvent(QKeyEvent* event) {
  // Keys that reach the window were left by its controls (an edit passes Enter and Escape on).
  const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
  const int key = event->key();
  if (mods == Qt::NoModifier && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
    if (defaultButton_ && defaultButton_->isEnabled() && defaultButton_->isVisible()) {
      defaultButton_->click();
      return;
    }
  }
  if (mods == Qt::NoModifier && key == Qt::Key_Escape) {
    if (cancelButton_ && cancelButton_->isEnabled() && cancelButton_->isVisible()) {
      cancelButton_->click();
      return;
    }
    if (CloseOnEscape && isWindow()) {
      close();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

QRect TForm::ScreenArea() const {
  const QWidget* main = MainForm();
  QScreen* screen = main ? main->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

void TForm::PlaceAt(TPosition position) {
  if (position == TPosition::poDesigned) return;
  const QRect area = ScreenArea();
  if (area.isEmpty()) return;
  const QWidget* main = MainForm();
  const bool onMain =
      position == TPosition::poMainFormCenter && main && main != this && main->isVisible();
  const QPoint centre = onMain ? main->frameGeometry().center() : area.center();
  const QSize size = frameGeometry().size();
  MoveInside(area, QPoint(centre.x() - size.width() / 2, centre.y() - size.height() / 2));
}

void TForm::KeepOnScreen() {
  const QRect area = ScreenArea();
  if (!area.isEmpty()) MoveInside(area, frameGeometry().topLeft());
}

void TForm::MoveInside(const QRect& area, QPoint topLeft) {
  // Its top-left corner first when the window is larger than the area.
  const QSize size = frameGeometry().size();
  topLeft.setX(std::max(area.left(), std::min(topLeft.x(), area.right() + 1 - size.width())));
  topLeft.setY(std::max(area.top(), std::min(topLeft.y(), area.bottom() + 1 - size.height())));
  if (topLeft != frameGeometry().topLeft()) move(topLeft);
}

int RunModalLoop(TForm* form) {
  QEventLoop loop;
  form->ModalResult = mrNone;
  form->modalLoop_ = &loop;
  const Qt::WindowModality old = form->windowModality();
  form->setWindowModality(Qt::ApplicationModal);
  form->show();
  form->raise();
  form->activateWindow();
  loop.exec();
  form->modalLoop_ = nullptr;
  form->setWindowModality(old);
  if (form->isVisible()) form->hide();
  return form->ModalResult == mrNone ? mrCancel : form->ModalResult;
}

}  // namespace toolkit
