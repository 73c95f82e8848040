#include "run/image_index.h"

#include <QLabel>
#include <QVariant>

namespace {
// Lamp colours by image index: 2 neutral, 3 acknowledged, 4 not acknowledged.
const char* LampStyle(int index) {
  switch (index) {
    case 3:
      return "background: rgb(0, 200, 0); border-radius: 7px;";
    case 4:
      return "background: rgb(220, 0, 0); border-radius: 7px;";
    default:
      return "background: rgb(160, 160, 160); border-radius: 7px;";
  }
}
}  // namespace

void SetImageIndex(QLabel* image, int index) {
  image->setProperty("imageIndex", index);
  image->setStyleSheet(QString::fromLatin1(LampStyle(index)));
}

int ImageIndex(const QLabel* image) {
  const QVariant v = image->property("imageIndex");
  return v.isValid() ? v.toInt() : -1;
}
