/*
 * Stores a lamp's image index as the "imageIndex" dynamic property of its QLabel and paints it
 * with a matching stylesheet colour, so the index can be read back later.
 */
#include "run/image_index.h"

#include <QLabel>
#include <QVariant>

namespace {
// Lamp colours by image index: 0 off, 1 emitting, 2 neutral, 3 acknowledged, 4 not
// acknowledged, 5 unused.
const char* LampStyle(int index) {
  // Index 0, index 2 and any unlisted value fall to the default grey.
  switch (index) {
    case 1:
      return "background: rgb(255, 160, 0); border-radius: 7px;";
    case 5:
      return "background: rgb(225, 225, 225); border-radius: 7px;";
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
  // -1 for a label whose index was never set.
  return v.isValid() ? v.toInt() : -1;
}
