/*
 * Builds a fixed 300x150 frameless, always-on-top wait window with its own painted background, and
 * drives its step labels and dot animation. ShowSteps sets the texts and shows only the first
 * step, then ShowReadingStep and ShowLoadingStep reveal the later ones. Cancel only raises
 * CancelPressed for the running update to poll. A 200 ms timer cycles frames 1, 2 and 3 through
 * ShowFrame until StopAnimation resets the frame to 0 and clears the picture.
 */
#include "maintenance/tfrm_wait.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "toolkit/qt_text.h"

namespace {

// Status labels start hidden and share one size; only y differs, 20 px apart (40, 60, 80, 100).
QLabel* StatusLabel(QWidget* parent, const char* name, int y) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setGeometry(20, y, 260, 18);
  l->hide();
  return l;
}

}  // namespace

TfrmWait::TfrmWait() : TForm("frmWait", "") {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(300, 150);
  // The background picture: a soft vertical gradient with a frame.
  QPixmap background(300, 150);
  {
    QPainter p(&background);
    QLinearGradient g(0, 0, 0, 150);
    g.setColorAt(0, QColor(225, 235, 250));
    g.setColorAt(1, QColor(180, 200, 235));
    p.fillRect(background.rect(), g);
    p.setPen(QColor(60, 80, 140));
    // A 299x149 rectangle keeps the one-pixel outline inside the 300x150 pixmap.
    p.drawRect(0, 0, 299, 149);
  }
  QPalette pal = palette();
  // The pixmap becomes the Window brush and auto-fill paints it, so the window needs no paint
  // handler.
  pal.setBrush(QPalette::Window, background);
  setPalette(pal);
  setAutoFillBackground(true);

  lblTitre = new QLabel(this);
  lblTitre->setObjectName("lblTitre");
  lblTitre->setGeometry(20, 10, 260, 22);
  QFont f = lblTitre->font();
  f.setBold(true);
  lblTitre->setFont(f);
  lblConnexion = StatusLabel(this, "lblConnexion", 40);
  lblVerification = StatusLabel(this, "lblVerification", 60);
  lblChargement = StatusLabel(this, "lblChargement", 80);
  lblStatut = StatusLabel(this, "lblStatut", 100);
  aniWait = new QLabel(this);
  aniWait->setObjectName("aniWait");
  aniWait->setGeometry(240, 110, 48, 32);
  butCancel = new QPushButton(QStringLiteral("Cancel"), this);
  butCancel->setObjectName("butCancel");
  butCancel->setGeometry(20, 120, 80, 24);
  // Cancel does not close the window; ShowSteps clears the flag for the next update.
  QObject::connect(butCancel, &QPushButton::clicked, this, [this] { CancelPressed = true; });
  tmrAnimation_ = new QTimer(this);
  tmrAnimation_->setInterval(200);
  // frame_ % 3 + 1 steps 1, 2, 3, 1 and so on; from frame 0 it gives 1.
  QObject::connect(tmrAnimation_, &QTimer::timeout, this, [this] { ShowFrame(frame_ % 3 + 1); });
}

void TfrmWait::ShowSteps(const std::string& title, const char* connecting, const char* reading,
                         const char* loading) {
  lblTitre->setText(toolkit::ToQ(title));
  lblConnexion->setText(QString::fromLatin1(connecting));
  lblConnexion->show();
  lblVerification->setText(QString::fromLatin1(reading));
  // The later steps are hidden again, so a window reused for another update starts from the first
  // step.
  lblVerification->hide();
  lblChargement->setText(QString::fromLatin1(loading));
  lblChargement->hide();
  lblStatut->clear();
  CancelPressed = false;
}

void TfrmWait::ShowReadingStep() {
  lblVerification->show();
}

void TfrmWait::ShowLoadingStep(const std::string& status) {
  lblChargement->show();
  lblStatut->setText(toolkit::ToQ(status));
  lblStatut->show();
}

void TfrmWait::showEvent(QShowEvent* event) {
  // Centred on the primary screen's available area at each show; with no screen the position is
  // left as it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = geometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
  TForm::showEvent(event);
}

void TfrmWait::ShowFrame(int frame) {
  frame_ = frame;
  QPixmap pix(48, 32);
  pix.fill(Qt::transparent);
  QPainter p(&pix);
  p.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 3; ++i) {
    // Frame n fills the first n of the three dots and leaves the rest pale and half transparent,
    // so frame 2 gives two dark dots and one pale one.
    p.setBrush(i < frame ? QColor(40, 70, 160) : QColor(255, 255, 255, 120));
    p.setPen(Qt::NoPen);
    p.drawEllipse(4 + i * 15, 11, 10, 10);
  }
  aniWait->setPixmap(pix);
}

void TfrmWait::StartAnimation() {
  ShowFrame(1);
  tmrAnimation_->start();
}

void TfrmWait::StopAnimation() {
  tmrAnimation_->stop();
  // A frame of 0 lets AnimationFrame report that the animation is stopped.
  frame_ = 0;
  aniWait->clear();
}
