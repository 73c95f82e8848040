/*
 * Builds the splash window: a frameless, fixed-size form centred on the screen, holding the logo
 * picture above a bold blue initialization caption, both centred horizontally in a vertical
 * layout.
 */
#include "app/tfrm_splash.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "app/pictures.h"

TfrmSplash::TfrmSplash() : TForm("frmSplash", "") {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  Position = toolkit::TPosition::poScreenCenter;
  setFixedSize(457, 177);
  // The layout and both labels are given the form as parent, so Qt deletes them together with the
  // form.
  auto* layout = new QVBoxLayout(this);
  auto* logo = new QLabel(this);
  logo->setObjectName("imgLogo");
  logo->setPixmap(LogoPicture());
  logo->setFixedSize(412, 101);
  auto* text = new QLabel(QStringLiteral("Initialization ..."), this);
  text->setObjectName("lblInit");
  QFont f = text->font();
  f.setBold(true);
  text->setFont(f);
  text->setStyleSheet(QStringLiteral("color: blue;"));
  layout->addWidget(logo, 0, Qt::AlignHCenter);
  layout->addWidget(text, 0, Qt::AlignHCenter);
}
