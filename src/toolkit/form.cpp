#include "toolkit/form.h"

#include <QEventLoop>
#include <QHideEvent>

#include "toolkit/qt_text.h"

namespace toolkit {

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
