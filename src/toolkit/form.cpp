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
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <array>

#include "toolkit/qt_text.h"

namespace toolkit {

namespace {
// The property of a main window: the number of its marking, so that the last one wins.
constexpr char kMainFormMark[] = "toolkitMainFormMark";
// Moves that a top-left placement makes at most, against a window manager that keeps the
// window elsewhere; and when it looks again after the window is on the screen (ms).
constexpr int kTopLeftMoves = 8;
constexpr std::array<int, 4> kTopLeftChecksMs = {20, 100, 300, 1000};
constexpr Qt::WindowStates kNotNormal =
    Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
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
  if (topLeft_.movesLeft > 0) WatchExposure();
}

void TForm::PlaceFrameAtTopLeft(QSize size) {
  const QWindow* window = windowHandle();
  ++topLeft_.generation;
  topLeft_.size = size;
  topLeft_.movesLeft = kTopLeftMoves;
  topLeft_.checking = false;
  topLeft_.awaitNormal = window && window->isExposed() && (windowState() & kNotNormal);
  setWindowState(Qt::WindowNoState);
  resize(size);
  WatchExposure();
  KeepFrameAtTopLeft();
}

bool TForm::PlacingFrame() const {
  return topLeft_.movesLeft > 0;
}

void TForm::WatchExposure() {
  if (QWindow* window = windowHandle()) window->installEventFilter(this);
}

void TForm::KeepFrameAtTopLeft() {
  const QRect area = ScreenArea();
  if (area.isEmpty()) EndFramePlacement();
  if (topLeft_.movesLeft <= 0 || (windowState() & kNotNormal)) return;
  // The frame's edges as the window system has them now (the widget's own may be those of the
  // window's maximised frame still).
  QWindow* window = windowHandle();
  if (!window) {
    // Not made yet: the frame goes where the window is moved when it is made.
    resize(topLeft_.size);
    move(area.topLeft());
    return;
  }
  const QMargins edges = window->frameMargins();
  const QRect inside(area.topLeft() + QPoint(edges.left(), edges.top()), topLeft_.size);
  if (geometry() != inside) {
    --topLeft_.movesLeft;
    setGeometry(inside);
  }
  // On the screen and restored: what the window manager does from here on comes at once; it
  // is looked at a few times more, then the window is the user's.
  if (topLeft_.checking || !window->isExposed() || topLeft_.awaitNormal) return;
  topLeft_.checking = true;
  const int generation = topLeft_.generation;
  for (const int ms : kTopLeftChecksMs) {
    QTimer::singleShot(ms, this, [this, generation, last = ms == kTopLeftChecksMs.back()] {
      if (generation != topLeft_.generation) return;
      KeepFrameAtTopLeft();
      if (last) EndFramePlacement();
    });
  }
}

void TForm::EndFramePlacement() {
  topLeft_.movesLeft = 0;
  if (QWindow* window = windowHandle()) window->removeEventFilter(this);
}

bool TForm::event(QEvent* event) {
  const bool done = QWidget::event(event);
  // Moved or resized by the window system.
  if (topLeft_.movesLeft > 0 && event->spontaneous() &&
      (event->type() == QEvent::Move || event->type() == QEvent::Resize))
    KeepFrameAtTopLeft();
  return done;
}

bool TForm::eventFilter(QObject* watched, QEvent* event) {
  const bool result = QWidget::eventFilter(watched, event);
  QWindow* window = windowHandle();
  if (topLeft_.movesLeft > 0 && window && watched == window) {
    // The window system's own word on the window: on the screen (its frame known from here
    // on), or in the state it has given it.
    if (event->type() == QEvent::WindowStateChange && !(window->windowStates() & kNotNormal))
      topLeft_.awaitNormal = false;
    if (event->type() == QEvent::Expose || event->type() == QEvent::WindowStateChange)
      KeepFrameAtTopLeft();
  }
  return result;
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
