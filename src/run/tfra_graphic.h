// The gauge frame of the run window's "Rx Graphical" tab: one ID's title line with up to four
// name/value pairs, a dial with a needle for the plotted value and a scrolling history strip.
#pragma once

#include <QFrame>
#include <QImage>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class QLabel;
class QScrollArea;

// The meter settings of the run configuration, copied by the run window before each call.
struct GaugeMeter {
  double Min = 0;
  double Scale = 1;  // 100 / (max - min)
  double Step = 10;  // (max - min) / 10
};

// Position 0..100 on the meter (unclamped) of a plot text, or none when the text is not plotted:
// empty, or a field with missing bits ("?"). A text that is not a number plots as 0.
std::optional<int> GaugePosition(const GaugeMeter& meter, std::string_view plotText);

// A picture control: shows its image at its top left, Picture is read and drawn on directly.
class TGaugeImage : public QWidget {
 public:
  explicit TGaugeImage(QWidget* parent) : QWidget(parent) {}
  void SetPicture(const QImage& picture);
  QImage Picture;
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

class TfraGraphic : public QFrame {
 public:
  static constexpr int kOpenHeight = 160;
  static constexpr int kClosedHeight = 23;
  static constexpr int kMaxPanelWidth = 1378;
  static constexpr int kHistoryWidth = 1000;
  static constexpr int kHistoryHeight = 102;
  static constexpr int kDialSize = 95;

  explicit TfraGraphic(QWidget* owner);

  void imgOuvrirClick();
  void imgFermerClick();
  void FrameResize();

  // Closed, hidden, blank pictures, no value counted, scale labels from the meter.
  void Reset(const GaugeMeter& meter);
  // Shows the pairs whose flag is set (the others are emptied), plots the text unless it is
  // empty or holds "?", and counts the value.
  void UpdateValues(const GaugeMeter& meter, const std::string& plotText,
                    const std::array<std::string, 4>& names,
                    const std::array<std::string, 4>& values, const std::array<bool, 4>& shown);
  // A mark at the strip's right end and the needle, for a position p of 0..100 (red beyond).
  void PlotValue(int p);
  // Moves the history 2 px left; called once per second of stream.
  void ScrollHistory();

  // The templates: the blank strip and the dial without needle.
  static const QImage& BlankHistory();
  static const QImage& DialBackground();

  bool Expanded = false;
  int Count = 0;

  QFrame* panFra;
  QLabel* lblID;
  TGaugeImage* imgOuvrir;
  TGaugeImage* imgFermer;
  std::array<QLabel*, 4> lblNom{};     // lblNom0..lblNom3
  std::array<QLabel*, 4> lblValeur{};  // lblValeur0..lblValeur3
  QLabel* lblCount;
  QScrollArea* scbHistorique;
  TGaugeImage* imgHistorique;
  TGaugeImage* imgCompteur;
  std::array<QLabel*, 11> lbl{};   // lbl0..lbl10, around the dial
  std::array<QLabel*, 11> lblX{};  // lblX0..lblX10, beside the strip, lblX0 at the bottom

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayOut(int width);
};
