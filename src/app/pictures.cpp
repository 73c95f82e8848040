/*
 * Draws the program's pictures in code, each on a new pixmap returned by value: a blue rounded
 * logo carrying the name, a gold key outline, a red disc and a blue disc with a question mark.
 */
#include "app/pictures.h"

#include <QPainter>
#include <QPixmap>

QPixmap LogoPicture() {
  QPixmap pm(412, 101);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 70, 140));
  p.setPen(Qt::NoPen);
  // A 4-pixel margin on each side fills the pixmap: 4 + 404 + 4 = 412 wide and 4 + 93 + 4 = 101
  // high.
  p.drawRoundedRect(QRectF(4, 4, 404, 93), 12, 12);
  QFont f = p.font();
  f.setPixelSize(48);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("Tellavix"));
  return pm;
}

QPixmap KeyPicture() {
  QPixmap pm(24, 24);
  // The transparent fill leaves everything outside the drawn shape see-through, unlike the logo's
  // white ground.
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(180, 140, 0), 3));
  p.drawEllipse(QRectF(2, 7, 10, 10));
  // The shaft runs from the ring's right edge at x = 12 to x = 22, and the short stroke down at x
  // = 19 forms the bit.
  p.drawLine(12, 12, 22, 12);
  p.drawLine(19, 12, 19, 17);
  return pm;
}

QPixmap RunPicture() {
  QPixmap pm(24, 24);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(220, 0, 0));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(3, 3, 18, 18));
  return pm;
}

QPixmap HelpPicture() {
  QPixmap pm(28, 28);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(0, 90, 200));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(1, 1, 26, 26));
  QFont f = p.font();
  f.setPixelSize(18);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("?"));
  return pm;
}
