// The gauge frame: scale labels, marks and needle from value texts, history scrolling, and the
// open, closed and reset states.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "run/tfra_graphic.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;

constexpr QRgb kLime = 0x00FF00;
constexpr QRgb kRed = 0xFF0000;

// Meter 0..1000 and -200..800, as the run configuration computes them.
constexpr GaugeMeter kMeter{0, 0.1, 100};
constexpr GaugeMeter kShifted{-200, 0.1, 100};

QRgb Rgb(const QImage& image, int x, int y) {
  return image.pixel(x, y) & 0xFFFFFF;
}

class GaugeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = std::make_unique<TfraGraphic>(nullptr);
    frame_->Reset(kMeter);
  }
  const QImage& Strip() const { return frame_->imgHistorique->Picture; }
  const QImage& Dial() const { return frame_->imgCompteur->Picture; }
  void Plot(const GaugeMeter& meter, const std::string& text) {
    frame_->UpdateValues(meter, text, {"Pressure", "Temp", "", ""}, {"2.5bar", "21C", "", ""},
                         {true, true, false, false});
  }
  // Points along the needle of a position m of 0..100 from the pivot (47, 47), at fractions t of
  // its 38 px length.
  static QPoint Along(int m, double t) {
    const double a = (-157.5 - 2.25 * m) * std::numbers::pi / 180;
    return {static_cast<int>(std::lround(47 + t * 38 * std::cos(a))),
            static_cast<int>(std::lround(47 - t * 38 * std::sin(a)))};
  }
  // The needle of m drawn in colour from the pivot to its tip, and nothing beyond the tip.
  void ExpectNeedle(int m, QRgb colour) const {
    for (double t : {0.2, 0.4, 0.6, 0.8, 0.95}) {
      const QPoint p = Along(m, t);
      EXPECT_EQ(Rgb(Dial(), p.x(), p.y()), colour) << "m " << m << " t " << t;
    }
    const QPoint beyond = Along(m, 1.15);
    EXPECT_EQ(Rgb(Dial(), beyond.x(), beyond.y()),
              Rgb(TfraGraphic::DialBackground(), beyond.x(), beyond.y()))
        << "m " << m;
  }
  // The 2 x 2 mark at x 996..997 for m, and its neighbours untouched.
  void ExpectMark(int m, QRgb colour) const {
    const QImage& blank = TfraGraphic::BlankHistory();
    for (int y : {100 - m, 101 - m}) {
      EXPECT_EQ(Rgb(Strip(), 996, y), colour) << "m " << m << " row " << y;
      EXPECT_EQ(Rgb(Strip(), 997, y), colour) << "m " << m << " row " << y;
      EXPECT_EQ(Rgb(Strip(), 995, y), Rgb(blank, 995, y)) << "m " << m << " row " << y;
      EXPECT_EQ(Rgb(Strip(), 998, y), Rgb(blank, 998, y)) << "m " << m << " row " << y;
    }
    for (int y : {99 - m, 102 - m}) {
      if (y >= 0 && y <= 101) {
        EXPECT_EQ(Rgb(Strip(), 996, y), Rgb(blank, 996, y)) << "m " << m;
      }
    }
  }

  std::unique_ptr<TfraGraphic> frame_;
};

TEST_F(GaugeTest, ValueTextsGiveMarkAndNeedle) {
  struct Case {
    GaugeMeter meter;
    std::string text;
    int m;
    QRgb colour;
  };
  const std::vector<Case> cases = {
      {kMeter, "500", 50, kLime},      // straight up
      {kMeter, "505", 50, kLime},      // 50.5 truncated
      {kMeter, "1200", 100, kRed},     // above the scale: top, red
      {kMeter, "-5", 0, kLime},        // -0.5 truncates toward zero: still on the scale
      {kMeter, "-50", 0, kRed},        // below the scale: bottom, red
      {kMeter, "1e300", 100, kRed},    // far off the scale
      {kMeter, " 250.0 ", 25, kLime},  // blanks around a number
      {kShifted, "OFF", 20, kLime},    // a table word plots as 0 on the meter
      {kShifted, "12,5", 20, kLime},   // a comma is no decimal separator
      {kShifted, "0", 20, kLime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    frame_->Reset(c.meter);
    Plot(c.meter, c.text);
    ExpectMark(c.m, c.colour);
    ExpectNeedle(c.m, c.colour);
  }
}

TEST_F(GaugeTest, NeedleEndsFollowTheSweep) {
  // Straight up from the pivot to row 9; the end points of the sweep lower left and lower right.
  Plot(kMeter, "500");
  for (int y = 11; y <= 45; ++y) EXPECT_EQ(Rgb(Dial(), 47, y), kLime) << "row " << y;
  EXPECT_NE(Rgb(Dial(), 47, 5), kLime);
  EXPECT_NE(Rgb(Dial(), 40, 20), kLime);  // a thin needle, not a wedge
  EXPECT_EQ(Rgb(Dial(), 47, 9), kLime);   // the tip: 47 - truncate(38 sin(-270))

  // The next value redraws the dial from its background: the earlier needle is gone.
  Plot(kMeter, "1200");
  EXPECT_EQ(Rgb(Dial(), 47, 20), Rgb(TfraGraphic::DialBackground(), 47, 20));
  EXPECT_EQ(Rgb(Dial(), 82, 61), kRed);  // tip at (47 + 35, 47 + 14)
  EXPECT_EQ(Rgb(Dial(), 12, 61), Rgb(TfraGraphic::DialBackground(), 12, 61));

  Plot(kMeter, "0");
  EXPECT_EQ(Rgb(Dial(), 12, 61), kLime);  // tip at (47 - 35, 47 + 14)
  EXPECT_EQ(Rgb(Dial(), 82, 61), Rgb(TfraGraphic::DialBackground(), 82, 61));

  // Every mark stays on the strip.
  ExpectMark(50, kLime);
  EXPECT_EQ(Rgb(Strip(), 996, 0), kRed);
  EXPECT_EQ(Rgb(Strip(), 997, 101), kLime);
}

TEST_F(GaugeTest, UnplottedTextsStillUpdatePairsAndCount) {
  Plot(kMeter, "300");
  const QImage strip = Strip();
  const QImage dial = Dial();
  for (const std::string text : {"[10110???]", "", "?"}) {
    SCOPED_TRACE(text);
    frame_->UpdateValues(kMeter, text, {"State", "", "Flag", "Old"}, {"[10110???]", "", "on", "x"},
                         {true, false, true, false});
    EXPECT_EQ(Strip(), strip);
    EXPECT_EQ(Dial(), dial);
    EXPECT_EQ(FromQ(frame_->lblNom[0]->text()), "State");
    EXPECT_EQ(FromQ(frame_->lblValeur[0]->text()), "[10110???]");
    // Pairs not shown are emptied, also those that showed something before.
    EXPECT_EQ(frame_->lblNom[1]->text(), QString());
    EXPECT_EQ(frame_->lblValeur[1]->text(), QString());
    EXPECT_EQ(FromQ(frame_->lblValeur[2]->text()), "on");
    EXPECT_EQ(frame_->lblNom[3]->text(), QString());
    EXPECT_EQ(frame_->lblValeur[3]->text(), QString());
  }
  EXPECT_EQ(frame_->Count, 4);
  EXPECT_EQ(FromQ(frame_->lblCount->text()), "4");
}

TEST_F(GaugeTest, PairTextsKeepTheirBytes) {
  const std::string degrees = std::string("20\xB0") + "C";  // cp1252 degree sign
  frame_->UpdateValues(kMeter, "20", {"Temp", "", "", ""}, {degrees, "", "", ""},
                       {true, false, false, false});
  EXPECT_EQ(FromQ(frame_->lblValeur[0]->text()), degrees);
  EXPECT_EQ(frame_->lblValeur[0]->text(), QString::fromUtf8("20\u00B0C"));
}

TEST_F(GaugeTest, ScaleLabelsFollowTheMeter) {
  struct Case {
    GaugeMeter meter;
    std::vector<std::string> labels;
  };
  const std::vector<Case> cases = {
      {kMeter,
       {"0.0", "100.0", "200.0", "300.0", "400.0", "500.0", "600.0", "700.0", "800.0", "900.0",
        "1000.0"}},
      // Maximum below minimum: a negative scale and step.
      {{10, -10, -1},
       {"10.0", "9.0", "8.0", "7.0", "6.0", "5.0", "4.0", "3.0", "2.0", "1.0", "0.0"}},
      {{-1, 50, 0.2},
       {"-1.0", "-0.8", "-0.6", "-0.4", "-0.2", "0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
  };
  for (const Case& c : cases) {
    frame_->Reset(c.meter);
    for (std::size_t k = 0; k <= 10; ++k) {
      EXPECT_EQ(FromQ(frame_->lbl[k]->text()), c.labels[k]) << "lbl" << k;
      EXPECT_EQ(FromQ(frame_->lblX[k]->text()), c.labels[k]) << "lblX" << k;
    }
  }
}

TEST_F(GaugeTest, ScrollHistoryMovesTwoPixelsLeft) {
  // Every pixel tells where it came from.
  QImage marked(1000, 102, QImage::Format_RGB32);
  for (int y = 0; y < 102; ++y)
    for (int x = 0; x < 1000; ++x) marked.setPixel(x, y, qRgb(x % 256, x / 256, y));
  frame_->imgHistorique->Picture = marked;
  frame_->ScrollHistory();
  for (int y : {0, 50, 101}) {
    for (int x = 0; x < 998; ++x) ASSERT_EQ(Strip().pixel(x, y), marked.pixel(x + 2, y)) << x;
    EXPECT_EQ(Strip().pixel(998, y), marked.pixel(998, y));
    EXPECT_EQ(Strip().pixel(999, y), marked.pixel(999, y));
  }

  // A mark moves left with each second; what enters at x 996..997 comes from the columns right of
  // the marks.
  frame_->Reset(kMeter);
  Plot(kMeter, "700");
  frame_->ScrollHistory();
  frame_->ScrollHistory();
  Plot(kMeter, "200");
  const QImage& blank = TfraGraphic::BlankHistory();
  for (int y : {30, 31}) {
    for (int x : {992, 993}) EXPECT_EQ(Rgb(Strip(), x, y), kLime) << x;
    for (int x : {991, 994, 995, 996, 997}) EXPECT_EQ(Rgb(Strip(), x, y), Rgb(blank, x, y)) << x;
  }
  for (int y : {80, 81})
    for (int x : {996, 997}) EXPECT_EQ(Rgb(Strip(), x, y), kLime) << x;
}

TEST_F(GaugeTest, OpenCloseAndReset) {
  TfraGraphic fresh(nullptr);
  EXPECT_TRUE(fresh.Expanded);
  EXPECT_EQ(fresh.height(), 160);
  EXPECT_FALSE(fresh.imgFermer->isHidden());
  EXPECT_EQ(fresh.imgHistorique->width(), 1000);
  EXPECT_EQ(fresh.imgHistorique->Picture.size(), QSize(1000, 102));
  EXPECT_EQ(fresh.imgCompteur->Picture.size(), QSize(95, 95));

  // The two images at the same place: a click on the visible one toggles the frame.
  QWidget host;
  TfraGraphic* f = new TfraGraphic(&host);
  host.show();
  const auto click = [](QWidget* w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  };
  EXPECT_EQ(f->imgOuvrir->geometry(), f->imgFermer->geometry());
  click(f->imgFermer);
  EXPECT_FALSE(f->Expanded);
  EXPECT_EQ(f->height(), 23);
  EXPECT_TRUE(f->imgFermer->isHidden());
  click(f->imgOuvrir);
  EXPECT_TRUE(f->Expanded);
  EXPECT_EQ(f->height(), 160);
  EXPECT_FALSE(f->imgFermer->isHidden());

  // Reset after values: closed, hidden, nothing counted, blank pictures.
  f->UpdateValues(kMeter, "1200", {}, {}, {});
  f->UpdateValues(kMeter, "100", {}, {}, {});
  ASSERT_EQ(f->Count, 2);
  f->Reset(kMeter);
  EXPECT_TRUE(f->isHidden());
  EXPECT_FALSE(f->Expanded);
  EXPECT_EQ(f->height(), 23);
  EXPECT_TRUE(f->imgFermer->isHidden());
  EXPECT_EQ(f->Count, 0);
  EXPECT_EQ(FromQ(f->lblCount->text()), "0");
  EXPECT_EQ(f->imgHistorique->Picture, TfraGraphic::BlankHistory());
  EXPECT_EQ(f->imgCompteur->Picture, TfraGraphic::DialBackground());
}

TEST_F(GaugeTest, PanelWidthFollowsTheFrameUpToTheCap) {
  QWidget host;
  TfraGraphic* f = new TfraGraphic(&host);
  host.resize(2200, 400);
  host.show();
  for (const auto& [width, panel] :
       std::vector<std::pair<int, int>>{{800, 800}, {1378, 1378}, {2000, 1378}, {1000, 1000}}) {
    f->resize(width, f->height());
    EXPECT_EQ(f->panFra->width(), panel) << width;
  }
  // A strip narrower than the history shows its right end, where new marks enter.
  f->resize(700, f->height());
  const QScrollBar* bar = f->scbHistorique->horizontalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  f->resize(1000, f->height());

  // Closing keeps the width; only the title line stays in view.
  f->imgFermerClick();
  EXPECT_EQ(f->panFra->width(), 1000);
  EXPECT_LE(f->lblID->geometry().bottom(), 23);
}

}  // namespace
