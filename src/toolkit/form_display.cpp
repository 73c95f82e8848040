#include "toolkit/form_display.h"

#include "toolkit/form.h"

namespace toolkit {

TFormDisplay::TFormDisplay(QWidget* parent) : QStackedWidget(parent) {}

void TFormDisplay::AddForm(TForm* form) {
  form->setParent(this, Qt::Widget);
  addWidget(form);
}

void TFormDisplay::SetActiveForm(TForm* form) {
  if (indexOf(form) < 0) return;
  setCurrentWidget(form);
  form->show();
}

TForm* TFormDisplay::ActiveForm() const {
  return static_cast<TForm*>(currentWidget());
}

}  // namespace toolkit
