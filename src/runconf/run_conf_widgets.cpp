/*
 * Small Qt helpers of the run configuration window: a painted round marker, a combo that rebuilds
 * its list before opening, a key filter that lets a callback drop or replace typed characters, and
 * combo text setters.
 */
#include "runconf/run_conf_widgets.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>

namespace runconf {

TShape::TShape(QWidget* parent, QColor brush) : QWidget(parent), brush_(brush) {
  setFixedSize(16, 16);
}

void TShape::SetBrushColor(const QColor& colour) {
  // Repaints only when the colour really changes.
  if (colour == brush_) return;
  brush_ = colour;
  update();
}

void TShape::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(brush_);
  // Inset by one pixel so the one-pixel black outline is not clipped at the widget edge.
  p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
}

void TDropDownComboBox::showPopup() {
  if (onDropDown) onDropDown();
  QComboBox::showPopup();
}

namespace {

class KeyPressFilter : public QObject {
 public:
  // The edit is the filter's parent, so the filter is deleted along with it.
  KeyPressFilter(QLineEdit* edit, KeyPressHandler handler)
      : QObject(edit), edit_(edit), handler_(std::move(handler)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != edit_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const QString text = key->text();
    // Texts of several characters and DEL (0x7F) pass to the edit unchanged.
    if (text.size() != 1 || text.front() == QChar(0x7F)) return false;
    const QChar typed = text.front();
    QChar c = typed;
    handler_(c);
    if (c.isNull()) return true;
    // An unchanged key is left to the edit's normal handling.
    if (c == typed) return false;
    // A replacement is inserted at the cursor, and the original key is swallowed.
    edit_->insert(QString(c));
    return true;
  }

 private:
  QLineEdit* edit_;
  KeyPressHandler handler_;
};

}  // namespace

void InstallKeyPress(QLineEdit* edit, KeyPressHandler handler) {
  edit->installEventFilter(new KeyPressFilter(edit, std::move(handler)));
}

void SetComboText(QComboBox* combo, const QString& text) {
  const int index = combo->findText(text);
  // A non-editable combo without a match gets index -1, which clears its selection.
  if (index >= 0 || !combo->isEditable()) {
    combo->setCurrentIndex(index);
    return;
  }
  combo->setCurrentIndex(-1);
  combo->setEditText(text);
}

void SetComboItems(QComboBox* combo, const QStringList& items) {
  const QString text = combo->currentText();
  combo->clear();
  combo->addItems(items);
  SetComboText(combo, text);
}

}  // namespace runconf
