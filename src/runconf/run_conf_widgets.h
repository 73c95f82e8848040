// Small widgets of the run configuration window: the round markers, the combos that fill their
// list when they open, and the typed-key filters of its edits.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QWidget>
#include <functional>

class QLineEdit;

namespace runconf {

// A round marker drawn in one brush colour.
class TShape : public QWidget {
 public:
  explicit TShape(QWidget* parent = nullptr, QColor brush = Qt::white);
  void SetBrushColor(const QColor& colour);
  QColor BrushColor() const { return brush_; }
  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor brush_;
};

// A combo that calls onDropDown just before its list opens, so the list can be rebuilt from the
// current configuration.
class TDropDownComboBox : public QComboBox {
 public:
  using QComboBox::QComboBox;
  std::function<void()> onDropDown;
  void showPopup() override;
};

// Called for each typed character: set key to a null QChar to drop it, or to another character
// to type that one instead. Keys that type nothing (moves, Delete) and shortcuts are not seen.
using KeyPressHandler = std::function<void(QChar& key)>;
void InstallKeyPress(QLineEdit* edit, KeyPressHandler handler);

// Sets the text of a combo the way the configuration does: the matching item is selected,
// otherwise an editable combo shows the text with no item selected.
void SetComboText(QComboBox* combo, const QString& text);
// Replaces the list of a combo and keeps the text it shows.
void SetComboItems(QComboBox* combo, const QStringList& items);

}  // namespace runconf
