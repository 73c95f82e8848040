/*
 * Builds a collapsible gauge panel: a dial with a needle, a history strip with its scale,
 * name/value pairs and a count. Reset collapses and hides it, blanks both pictures and labels the
 * two scales from the meter. UpdateValues fills the pairs, turns the plot text into a 0..100
 * position through GaugePosition and draws it with PlotValue. ScrollHistory shifts the strip two
 * pixels left so the next mark lands in fresh columns. The blank dial and strip are built once as
 * static images, and LayOut places the strip and pairs by the frame's width.
 */
#include "run/tfra_graphic.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>

#include "run/core/decoder.h"
#include "toolkit/core/number_text.h"
#include "toolkit/qt_text.h"

using toolkit::ToQ;

namespace {

const QColor kLime(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kFace(240, 240, 240);

constexpr int kPivot = 47;
constexpr int kNeedle = 38;

// Truncation toward zero that saturates: a huge or infinite value is simply off the scale.
int TruncateSaturated(double x) {
  if (std::isnan(x)) return 0;
  if (x >= static_cast<double>(INT_MAX)) return INT_MAX;
  if (x <= static_cast<double>(INT_MIN)) return INT_MIN;
  return static_cast<int>(x);
}

// Dial angle in degrees of a position m of 0..100: 225 degrees clockwise from lower left.
double DialAngle(double m) {
  // m 0 gives -157.5 (lower left), m 50 gives -270, which points straight up, and m 100 gives
  // -382.5 (lower right). Drawing subtracts the sine because image y grows downwards.
  return -157.5 - 2.25 * m;
}

// A box with a minus; plus adds the vertical stroke.
QImage OpenCloseIcon(bool plus) {
  QImage image(16, 16, QImage::Format_RGB32);
  image.fill(kFace);
  QPainter p(&image);
  p.setPen(QColor(64, 64, 64));
  p.setBrush(Qt::white);
  p.drawRect(2, 2, 11, 11);
  p.drawLine(5, 8, 11, 8);
  if (plus) p.drawLine(8, 5, 8, 11);
  return image;
}

QLabel* MakeLabel(QWidget* parent, const QString& name, const QRect& place,
                  Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* l = new QLabel(parent);
  l->setObjectName(name);
  l->setGeometry(place);
  l->setAlignment(alignment);
  return l;
}

// Places in panFra. The dial's scale sits around it; the strip's scale beside its rows.
constexpr int kTitleTop = 4;
constexpr int kDialLeft = 53;
constexpr int kDialTop = 42;
constexpr int kStripLabelsLeft = 195;
constexpr int kStripLeft = 240;
constexpr int kStripTop = 26;
constexpr int kPairsWidth = 130;

}  // namespace

std::optional<int> GaugePosition(const GaugeMeter& meter, std::string_view plotText) {
  // Empty text or text with '?' plots nothing; unparsable text plots as 0. Example: Min 10, Scale
  // 2, "35.5" gives (35.5 - 10) * 2 = 51.
  if (plotText.empty() || plotText.find('?') != std::string_view::npos) return std::nullopt;
  const double v = toolkit::ParseFloat(plotText).value_or(0.0);
  return TruncateSaturated((v - meter.Min) * meter.Scale);
}

void TGaugeImage::SetPicture(const QImage& picture) {
  Picture = picture;
  update();
}

void TGaugeImage::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, Picture);
}

void TGaugeImage::mousePressEvent(QMouseEvent* event) {
  // A set handler consumes the press; without one, it goes to QWidget's default handling.
  if (onClick) {
    onClick();
    return;
  }
  QWidget::mousePressEvent(event);
}

const QImage& TfraGraphic::BlankHistory() {
  static const QImage strip = [] {
    QImage image(kHistoryWidth, kHistoryHeight, QImage::Format_RGB32);
    image.fill(Qt::black);
    // Horizontal lines only: they stay in place while the history scrolls.
    for (int k = 0; k <= 10; ++k)
      for (int x = 0; x < kHistoryWidth; ++x)
        image.setPixelColor(x, 100 - 10 * k, QColor(0, 72, 0));
    return image;
  }();
  return strip;
}

const QImage& TfraGraphic::DialBackground() {
  static const QImage dial = [] {
    QImage image(kDialSize, kDialSize, QImage::Format_RGB32);
    image.fill(kFace);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128), 2));
    p.setBrush(QColor(32, 32, 32));
    p.drawEllipse(QPointF(kPivot + 0.5, kPivot + 0.5), 45.5, 45.5);
    // A tick every 5 units, each 10th one longer (from radius 39 instead of 42) and thicker.
    for (int k = 0; k <= 100; k += 5) {
      const double a = DialAngle(k) * std::numbers::pi / 180;
      const double inner = k % 10 == 0 ? 39 : 42;
      p.setPen(QPen(Qt::white, k % 10 == 0 ? 2 : 1));
      p.drawLine(QPointF(kPivot + 0.5 + inner * std::cos(a), kPivot + 0.5 - inner * std::sin(a)),
                 QPointF(kPivot + 0.5 + 44 * std::cos(a), kPivot + 0.5 - 44 * std::sin(a)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(160, 160, 160));
    p.drawEllipse(QPointF(kPivot + 0.5, kPivot + 0.5), 4, 4);
    return image;
  }();
  return dial;
}

TfraGraphic::TfraGraphic(QWidget* owner) : QFrame(owner) {
  // Qt paints every widget through a back buffer: the double buffering asked for is built in.
  panFra = new QFrame(this);
  panFra->setObjectName("panFra");
  panFra->setFrameShape(QFrame::Panel);
  panFra->setFrameShadow(QFrame::Raised);
  panFra->setAutoFillBackground(true);

  imgOuvrir = new TGaugeImage(panFra);
  imgOuvrir->setObjectName("imgOuvrir");
  imgOuvrir->setGeometry(3, 3, 16, 16);
  imgOuvrir->SetPicture(OpenCloseIcon(true));
  imgOuvrir->onClick = [this] { imgOuvrirClick(); };
  imgFermer = new TGaugeImage(panFra);
  imgFermer->setObjectName("imgFermer");
  imgFermer->setGeometry(3, 3, 16, 16);
  imgFermer->SetPicture(OpenCloseIcon(false));
  imgFermer->onClick = [this] { imgFermerClick(); };
  // Both icons sit in the same place; the raised minus covers the plus, and hiding it shows the
  // plus.
  imgFermer->raise();

  lblID = MakeLabel(panFra, "lblID", QRect(24, kTitleTop, 140, 15));
  QFont bold = lblID->font();
  bold.setBold(true);
  lblID->setFont(bold);
  for (int k = 0; k < 4; ++k) {
    lblNom[static_cast<std::size_t>(k)] = MakeLabel(panFra, QStringLiteral("lblNom%1").arg(k), {});
    lblValeur[static_cast<std::size_t>(k)] =
        MakeLabel(panFra, QStringLiteral("lblValeur%1").arg(k), {});
  }
  lblNom[0]->setGeometry(170, kTitleTop, 110, 15);
  lblValeur[0]->setGeometry(285, kTitleTop, 160, 15);
  lblCount = MakeLabel(panFra, "lblCount", QRect(450, kTitleTop, 80, 15));
  lblCount->setText(QStringLiteral("0"));

  imgCompteur = new TGaugeImage(panFra);
  imgCompteur->setObjectName("imgCompteur");
  imgCompteur->setGeometry(kDialLeft, kDialTop, kDialSize, kDialSize);
  imgCompteur->SetPicture(DialBackground());

  QFont small = lblID->font();
  small.setBold(false);
  // pointSizeF is -1 for a pixel-sized font, so the size is kept at least 1.
  small.setPointSizeF(std::max(1.0, small.pointSizeF() * 0.8));
  const double cx = kDialLeft + kPivot + 0.5;
  const double cy = kDialTop + kPivot + 0.5;
  for (int k = 0; k <= 10; ++k) {
    const double a = DialAngle(10 * k) * std::numbers::pi / 180;
    // The labels lie on an ellipse, 70 across and 56 up, outside the ticks; k 5 lands at (cx, cy -
    // 56).
    const int x = static_cast<int>(std::lround(cx + 70 * std::cos(a)));
    const int y = static_cast<int>(std::lround(cy - 56 * std::sin(a)));
    QLabel* l = MakeLabel(panFra, QStringLiteral("lbl%1").arg(k), QRect(x - 20, y - 6, 40, 12),
                          Qt::AlignCenter);
    l->setFont(small);
    lbl[static_cast<std::size_t>(k)] = l;
  }

  scbHistorique = new QScrollArea(panFra);
  scbHistorique->setObjectName("scbHistorique");
  scbHistorique->setFrameShape(QFrame::Box);
  scbHistorique->setFrameShadow(QFrame::Plain);
  scbHistorique->setLineWidth(1);
  scbHistorique->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scbHistorique->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Made without a parent: setWidget reparents it to the scroll area, which then owns it.
  imgHistorique = new TGaugeImage(nullptr);
  imgHistorique->setObjectName("imgHistorique");
  imgHistorique->setFixedSize(kHistoryWidth, kHistoryHeight);
  imgHistorique->SetPicture(BlankHistory());
  scbHistorique->setWidget(imgHistorique);
  // New marks enter at the right end: a strip narrower than the history shows its newest part.
  QScrollBar* bar = scbHistorique->horizontalScrollBar();
  QObject::connect(bar, &QScrollBar::rangeChanged, bar,
                   [bar](int, int max) { bar->setValue(max); });
  for (int k = 0; k <= 10; ++k) {
    // Centred on the strip row of the value k tenths up the scale.
    const int y = kStripTop + 1 + 100 - 10 * k;
    QLabel* l =
        MakeLabel(panFra, QStringLiteral("lblX%1").arg(k), QRect(kStripLabelsLeft, y - 6, 42, 12),
                  Qt::AlignRight | Qt::AlignVCenter);
    l->setFont(small);
    lblX[static_cast<std::size_t>(k)] = l;
  }

  // Starts open, then lays out at the current width.
  imgOuvrirClick();
  FrameResize();
}

void TfraGraphic::imgOuvrirClick() {
  setFixedHeight(kOpenHeight);
  Expanded = true;
  imgFermer->show();
}

void TfraGraphic::imgFermerClick() {
  setFixedHeight(kClosedHeight);
  Expanded = false;
  imgFermer->hide();
}

void TfraGraphic::FrameResize() {
  LayOut(std::min(width(), kMaxPanelWidth));
}

void TfraGraphic::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  FrameResize();
}

// The panel keeps the open height; a closed frame shows only its title line.
void TfraGraphic::LayOut(int width) {
  panFra->setGeometry(0, 0, width, kOpenHeight);
  // The pairs column never moves left of kStripLeft + 40. The strip takes the room up to 5 pixels
  // before it, between 40 pixels and the full image plus frame.
  const int pairsLeft = std::max(kStripLeft + 40, width - kPairsWidth);
  const int frame = 2 * scbHistorique->frameWidth();
  const int stripWidth = std::clamp(pairsLeft - 5 - kStripLeft, 40, kHistoryWidth + frame);
  // A scroll bar height is added only when the strip is narrower than the image, since only then
  // does the bar show.
  const int stripHeight = kHistoryHeight + frame +
                          (stripWidth < kHistoryWidth + frame
                               ? scbHistorique->horizontalScrollBar()->sizeHint().height()
                               : 0);
  scbHistorique->setGeometry(kStripLeft, kStripTop, stripWidth, stripHeight);
  for (int k = 1; k < 4; ++k) {
    const int y = 30 + (k - 1) * 40;
    lblNom[static_cast<std::size_t>(k)]->setGeometry(pairsLeft, y, kPairsWidth - 5, 15);
    lblValeur[static_cast<std::size_t>(k)]->setGeometry(pairsLeft, y + 16, kPairsWidth - 5, 15);
  }
}

// Example: Min 0, Step 2.5 labels both scales 0, 2.5, … 25 at k 0..10.
void TfraGraphic::Reset(const GaugeMeter& meter) {
  imgFermerClick();
  hide();
  imgHistorique->SetPicture(BlankHistory());
  imgCompteur->SetPicture(DialBackground());
  Count = 0;
  lblCount->setText(QStringLiteral("0"));
  for (int k = 0; k <= 10; ++k) {
    const QString text = ToQ(FormatFixed(meter.Min + k * meter.Step, 1, 1));
    lbl[static_cast<std::size_t>(k)]->setText(text);
    lblX[static_cast<std::size_t>(k)]->setText(text);
  }
}

void TfraGraphic::UpdateValues(const GaugeMeter& meter, const std::string& plotText,
                               const std::array<std::string, 4>& names,
                               const std::array<std::string, 4>& values,
                               const std::array<bool, 4>& shown) {
  for (std::size_t k = 0; k < 4; ++k) {
    lblNom[k]->setText(shown[k] ? ToQ(names[k]) : QString());
    lblValeur[k]->setText(shown[k] ? ToQ(values[k]) : QString());
  }
  if (const std::optional<int> p = GaugePosition(meter, plotText)) PlotValue(*p);
  // Counted even when the text gave no position.
  ++Count;
  lblCount->setText(QString::number(Count));
}

void TfraGraphic::PlotValue(int p) {
  // Example: p 50 marks rows 50 and 51 in lime; p 130 is drawn in red at m 100, rows 0 and 1.
  const bool clamped = p > 100 || p < 0;
  const int m = std::clamp(p, 0, 100);
  const QColor colour = clamped ? kRed : kLime;

  // A 2 x 2 mark at the right end of the strip.
  for (int y : {100 - m, 101 - m})
    for (int x : {996, 997}) imgHistorique->Picture.setPixelColor(x, y, colour);
  imgHistorique->update();

  // The needle on the dial, drawn into the gauge's own picture: a picture painted again keeps
  // its paint engine, and its memory.
  const QImage& face = DialBackground();
  QImage& dial = imgCompteur->Picture;
  // After SetPicture the dial still shares the static background's data, so it gets its own copy
  // first. Later calls overwrite its own buffer in place.
  if (dial.size() != face.size() || dial.format() != face.format() || !dial.isDetached()) {
    dial = face.copy();
  } else {
    for (int y = 0; y < face.height(); ++y)
      std::memcpy(dial.scanLine(y), face.constScanLine(y),
                  static_cast<std::size_t>(face.bytesPerLine()));
  }
  {
    QPainter painter(&dial);
    painter.setPen(QPen(colour, 3));
    const double a = DialAngle(m) * std::numbers::pi / 180;
    // The needle is 38 long, so it stays inside the ticks, which start at radius 39.
    painter.drawLine(kPivot, kPivot, kPivot + static_cast<int>(kNeedle * std::cos(a)),
                     kPivot - static_cast<int>(kNeedle * std::sin(a)));
  }
  imgCompteur->update();
}

void TfraGraphic::ScrollHistory() {
  QImage& strip = imgHistorique->Picture;
  // The shift below assumes 4 bytes per pixel across the full width, so any other picture is left
  // as it is.
  if (strip.width() != kHistoryWidth || strip.depth() != 32) return;
  for (int y = 0; y < strip.height(); ++y) {
    uchar* line = strip.scanLine(y);
    std::memmove(line, line + 2 * 4, (kHistoryWidth - 2) * 4);
  }
  imgHistorique->update();
}
