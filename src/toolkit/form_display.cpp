#include "toolkit/form_display.h"

#include <QScrollArea>

#include "toolkit/form.h"

namespace toolkit {

namespace {

// The page inside its scroller.
TForm* FormOf(QWidget* page) {
  auto* scroller = qobject_cast<QScrollArea*>(page);
  return scroller ? static_cast<TForm*>(scroller->widget()) : nullptr;
}

}  // namespace

TFormDisplay::TFormDisplay(QWidget* parent) : QStackedWidget(parent) {}

void TFormDisplay::AddForm(TForm* form) {
  // A page larger than the host scrolls instead of being squeezed (cut texts, lost rows).
  auto* scroller = new QScrollArea(this);
  scroller->setObjectName(form->objectName() + QStringLiteral("Scroller"));
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setWidgetResizable(true);
  form->setParent(scroller, Qt::Widget);
  scroller->setWidget(form);
  addWidget(scroller);
}

void TFormDisplay::SetActiveForm(TForm* form) {
  for (int i = 0; i < count(); ++i) {
    if (FormOf(widget(i)) == form) {
      setCurrentIndex(i);
      form->show();
      return;
    }
  }
}

TForm* TFormDisplay::ActiveForm() const {
  return FormOf(currentWidget());
}

}  // namespace toolkit
