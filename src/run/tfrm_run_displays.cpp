// The run window's result lists: rows drawn by channel, the bargraph, clicks with their time
// differences, sorting and clearing the per-ID table, the channel lamps and the counters.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCache>
#include <QCheckBox>
#include <QCursor>
#include <QGlyphRun>
#include <QHBoxLayout>
#include <QHashFunctions>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "boardlink/boards.h"
#include "model/configuration.h"
#include "run/image_index.h"
#include "run/tfra_graphic.h"
#include "run/tfrm_los.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "session/run_host.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/xml_text.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

namespace {

// Colours given as 0x00BBGGRR.
QColor Bgr(unsigned v) {
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

const QColor kMaroon = Bgr(0x000080), kGreen = Bgr(0x008000), kBlue = Bgr(0xFF0000),
             kOlive = Bgr(0x008080), kHotLight = Bgr(0xCC6600), kRed = Bgr(0x0000FF),
             kNavy = Bgr(0x800000), kGray = Bgr(0x808080), kLime = Bgr(0x00FF00),
             kSilver = Bgr(0xC0C0C0);

QColor RowBackground(int channel, bool selected, bool badCheck) {
  if (badCheck) return selected ? kRed : Bgr(0x5353FF);
  switch (channel) {
    case 0:
      return selected ? kMaroon : Bgr(0xF0F0FF);
    case 1:
      return selected ? kGreen : Bgr(0xE8FFE8);
    case 2:
      return selected ? kBlue : Bgr(0xFFF0F0);
    case 3:
      return selected ? kOlive : Bgr(0xE1FFFF);
    default:
      return selected ? kHotLight : QColor(Qt::white);
  }
}

double Luminance(const QColor& c) {
  const auto linear = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The colour of a text, or black or white (whichever stands out more) where the colour would
// hardly show on the background: grey and blue on the red of a bad checksum.
QColor Readable(const QColor& colour, const QColor& background) {
  const double lb = Luminance(background), lc = Luminance(colour);
  if ((std::max(lb, lc) + 0.05) / (std::min(lb, lc) + 0.05) >= 3.0) return colour;
  return (lb + 0.05) / 0.05 >= 1.05 / (lb + 0.05) ? QColor(Qt::black) : QColor(Qt::white);
}

// Pieces of a coloured row: cut at each '=' and '"', names (with the blank before them) in
// navy, the signs in grey, the values in blue. The pieces stop where piece returns false.
enum RowColour { kNameColour, kSignColour, kValueColour };
template <class Piece>
void ForEachPiece(const QString& row, Piece piece) {
  qsizetype start = 0;
  bool more = true;
  auto cut = [&](qsizetype end, RowColour colour) {
    if (more && end > start) more = piece(start, end, colour);
    start = std::max(start, end);
  };
  bool inValue = false;
  for (qsizetype i = 0; i < row.size() && more; ++i) {
    if (row[i] == u'=' && !inValue) {
      cut(i, kNameColour);
      cut(i + 1, kSignColour);
    } else if (row[i] == u'"') {
      cut(i, inValue ? kValueColour : kNameColour);
      cut(i + 1, kSignColour);
      inValue = !inValue;
    }
  }
  cut(row.size(), inValue ? kValueColour : kNameColour);
}

const QColor& PieceColour(RowColour c) {
  static const QColor colours[] = {kNavy, kGray, kBlue};
  return colours[c];
}

// One piece of a coloured row, shaped as it is written on its own: its glyphs with their
// positions from the piece's start on the baseline, and its advance in whole pixels.
struct ShapedPiece {
  bool ok = false;       // one glyph a character, in one font
  std::uint64_t id = 0;  // no two pieces shaped have the same
  QGlyphRun run;
  int face = -1;  // of run's font: pieces of one face have the same (see FaceOf)
  int advance = 0;
  qreal exact = 0;                 // put together: the advance before it is rounded
  mutable std::uint32_t seen = 1;  // rows it was looked up for (most values: one)
  // Where its picture was last found in a store of pictures (see PieceSprites): found again
  // without a search.
  struct Kept {
    std::uint64_t store = 0;  // 0: none
    QRgb pen = 0, background = 0;
    int left = 0, width = 0;
    std::size_t at = 0;
  };
  mutable std::array<Kept, 2> kept{};
};

// A layout of one line that does not wrap.
void SetUpOneLine(QTextLayout& layout, const QFont& font) {
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setFont(font);
  layout.setTextOption(option);
}

QTextLine LayOut(QTextLayout& layout, const QString& text) {
  layout.setText(text);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  return line;
}

// A number for a font face, the same for equal ones: comparing two numbers costs nothing,
// comparing (even copying) two raw fonts costs far more. Fonts are few; the lists are drawn on
// the thread of the windows only.
int FaceOf(const QRawFont& font) {
  static std::vector<QRawFont> faces;
  for (std::size_t k = 0; k < faces.size(); ++k)
    if (faces[k] == font) return static_cast<int>(k);
  faces.push_back(font);
  return static_cast<int>(faces.size() - 1);
}

std::shared_ptr<ShapedPiece> NewPiece() {
  static std::uint64_t shapedSoFar = 0;
  auto s = std::make_shared<ShapedPiece>();
  s->id = ++shapedSoFar;
  return s;
}

// A piece shaped alone, and its advance as laid out (before it is rounded).
std::shared_ptr<const ShapedPiece> ShapePiece(const QString& piece, const QFont& font,
                                              qreal* exact = nullptr) {
  auto s = NewPiece();
  QTextLayout layout;
  SetUpOneLine(layout, font);
  const QTextLine line = LayOut(layout, piece);
  const QList<QGlyphRun> shaped = layout.glyphRuns();
  if (shaped.size() != 1 || shaped[0].glyphIndexes().size() != piece.size()) return s;
  QList<QPointF> positions = shaped[0].positions();
  const qreal first = positions.isEmpty() ? 0 : positions[0].x();
  for (QPointF& at : positions) at -= QPointF(first, line.ascent());
  s->run.setRawFont(shaped[0].rawFont());
  s->face = FaceOf(shaped[0].rawFont());
  s->run.setGlyphIndexes(shaped[0].glyphIndexes());
  s->run.setPositions(positions);
  s->advance = qRound(line.horizontalAdvance() - first);
  if (exact) *exact = line.horizontalAdvance() - first;
  s->ok = true;
  return s;
}

// Values made of digits, capitals and a few signs (numbers, times, frames in hexadecimal) are
// many, and most are seen once. Where a font shapes those characters each as it is alone, a
// pair of them at most kerned (the first's advance changed) and no pair joined, nor three with
// a sign (each pair and three is checked against shaping the first time it comes), such a
// value is put together from the glyphs of its characters and the kerning of its pairs, as
// shaping it gives, at a fraction of the cost.
class DigitShapes {
 public:
  void Clear() {
    chars_.fill({});
    pairs_.clear();
    kerns_.clear();
    threes_.clear();
  }

  // The piece put together, or null when it has another character or the font joins some.
  std::shared_ptr<const ShapedPiece> Compose(QStringView piece, const QFont& font) {
    if (piece.size() < 2 || piece.size() > 64) return nullptr;
    for (QChar c : piece)
      if (!Plain(c) || !Char(c.unicode(), font).ok) return nullptr;
    // The pairs first: a three is put together with the kerning of both its pairs.
    for (qsizetype i = 0; i + 1 < piece.size(); ++i)
      if (!PairChecked(piece[i].unicode(), piece[i + 1].unicode(), font)) return nullptr;
    for (qsizetype i = 0; i + 2 < piece.size(); ++i)
      if (Signed(piece.sliced(i, 3)) && !ThreeChecked(piece.sliced(i, 3), font)) return nullptr;
    return Put(piece);
  }

 private:
  struct Shape {
    bool ok = false;
    bool known = false;
    quint32 glyph = 0;
    qreal advance = 0;
    int face = -1;
    QRawFont font;
  };
  enum PairState : std::uint8_t { kUnknown, kAsAlone, kRefused };
  static bool Plain(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || Sign(c);
  }
  static bool Sign(QChar c) { return QStringView(u".,:/-[]_ ").contains(c); }
  // Threes that fonts join beyond their pairs ("...", "-->") hold signs: only those are checked.
  static bool Signed(QStringView three) {
    return Sign(three[0]) || Sign(three[1]) || Sign(three[2]);
  }
  static std::size_t PairAt(char16_t a, char16_t b) { return std::size_t{a} * 128 + b; }
  const Shape& Char(char16_t c, const QFont& font) {
    Shape& s = chars_[c];
    if (s.known) return s;
    s.known = true;
    qreal exact = 0;
    const auto alone = ShapePiece(QString(QChar(c)), font, &exact);
    if (!alone->ok || alone->run.positions().size() != 1 ||
        alone->run.positions()[0] != QPointF(0, 0))
      return s;
    s.ok = true;
    s.glyph = alone->run.glyphIndexes()[0];
    s.advance = exact;
    s.face = alone->face;
    s.font = alone->run.rawFont();
    return s;
  }
  // How much the font moves the second of two characters when they are put together.
  qreal Kern(char16_t a, char16_t b) const { return kerns_[PairAt(a, b)]; }
  std::shared_ptr<ShapedPiece> Put(QStringView piece) const {
    auto s = NewPiece();
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(piece.size());
    positions.reserve(piece.size());
    qreal x = 0;
    for (qsizetype i = 0; i < piece.size(); ++i) {
      const Shape& one = chars_[piece[i].unicode()];
      glyphs.append(one.glyph);
      positions.append(QPointF(x, 0));
      x += one.advance;
      if (i + 1 < piece.size()) x += Kern(piece[i].unicode(), piece[i + 1].unicode());
    }
    const Shape& first = chars_[piece[0].unicode()];
    s->run.setRawFont(first.font);
    s->face = first.face;
    s->run.setGlyphIndexes(glyphs);
    s->run.setPositions(positions);
    s->advance = qRound(x);
    s->ok = true;
    s->exact = x;
    return s;
  }
  // Whether the font shapes these two characters as they are alone, but for a kerning that
  // changes the first one's advance (kept for Put).
  bool PairChecked(char16_t a, char16_t b, const QFont& font) {
    if (pairs_.empty()) {
      pairs_.assign(128 * 128, kUnknown);
      kerns_.assign(128 * 128, 0);
    }
    const std::size_t at = PairAt(a, b);
    if (pairs_[at] != kUnknown) return pairs_[at] == kAsAlone;
    pairs_[at] = kRefused;
    const Shape &first = chars_[a], &second = chars_[b];
    const char16_t both[] = {a, b};
    qreal exact = 0;
    const auto shaped = ShapePiece(QString(reinterpret_cast<const QChar*>(both), 2), font, &exact);
    if (!shaped->ok || shaped->face != first.face || first.face != second.face ||
        shaped->run.glyphIndexes() != QList<quint32>{first.glyph, second.glyph})
      return false;
    const QList<QPointF> at2 = shaped->run.positions();
    const qreal kern = at2[1].x() - first.advance;
    // Kept as a float: exact for the fractions of a pixel that shaping gives.
    if (at2[0] != QPointF(0, 0) || at2[1].y() != 0 ||
        exact != first.advance + kern + second.advance ||
        static_cast<qreal>(static_cast<float>(kern)) != kern)
      return false;
    kerns_[at] = static_cast<float>(kern);
    pairs_[at] = kAsAlone;
    return true;
  }
  // Whether the font shapes these three characters as they are put together.
  bool ThreeChecked(QStringView chars, const QFont& font) {
    std::uint32_t key = 0;
    for (qsizetype i = 0; i < 3; ++i)
      key |= static_cast<std::uint32_t>(chars[i].unicode()) << (8 * i);
    const auto known = threes_.find(key);
    if (known != threes_.end()) return known->second;
    qreal exact = 0;
    const auto shaped = ShapePiece(chars.toString(), font, &exact);
    const auto put = Put(chars);
    const bool same = shaped->ok && shaped->face == put->face &&
                      shaped->run.glyphIndexes() == put->run.glyphIndexes() &&
                      shaped->run.positions() == put->run.positions() && exact == put->exact;
    threes_.emplace(key, same);
    return same;
  }

  std::array<Shape, 128> chars_{};
  std::vector<std::uint8_t> pairs_;  // PairState of each pair of characters below 128
  std::vector<float> kerns_;
  std::unordered_map<std::uint32_t, bool> threes_;
};

// The pieces of coloured rows shaped so far, in one font: names, signs and many values come
// again and again, so a new row mostly shapes only its new values. Looked up by their text in
// the row, without a copy.
class PieceShapes {
 public:
  // Before the pieces of a row: what was shaped in another font goes.
  void Use(const QFont& font) {
    if (font == font_ && entries_.size() < kMax) return;
    if (font != font_) digits_.Clear();
    entries_.clear();  // keeps its memory, as the slots do
    slots_.assign(kSlots, Slot{});
    font_ = font;
  }
  const std::shared_ptr<const ShapedPiece>& Get(QStringView piece) {
    if (slots_.size() < 2 * (entries_.size() + 1)) Grow();
    const std::size_t hash = qHash(piece);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at].entry != 0; at = (at + 1) & mask) {
      const Slot& slot = slots_[at];
      if (slot.hash != hash) continue;
      const Entry& e = entries_[slot.entry - 1];
      if (e.text == piece) {
        ++e.shape->seen;
        return e.shape;
      }
    }
    const QString text = piece.toString();
    std::shared_ptr<const ShapedPiece> put = digits_.Compose(piece, font_);
    entries_.push_back({text, put ? std::move(put) : ShapePiece(text, font_)});
    slots_[at] = {hash, entries_.size()};
    return entries_.back().shape;
  }

 private:
  struct Entry {
    QString text;
    std::shared_ptr<const ShapedPiece> shape;
  };
  // A place in an open table of the entries by their text's hash: entry is one past its index,
  // 0 when the place is free.
  struct Slot {
    std::size_t hash = 0;
    std::size_t entry = 0;
  };
  void Grow() {
    std::vector<Slot> grown(std::max<std::size_t>(kSlots, 2 * slots_.size()));
    const std::size_t mask = grown.size() - 1;
    for (const Slot& slot : slots_) {
      if (slot.entry == 0) continue;
      std::size_t at = slot.hash & mask;
      while (grown[at].entry != 0) at = (at + 1) & mask;
      grown[at] = slot;
    }
    slots_ = std::move(grown);
  }
  // Names, signs and the values that come again are shaped again soon after a clear; a
  // larger table only holds more values seen once, and its memory is new pages for longer.
  static constexpr std::size_t kMax = 2048;
  static constexpr std::size_t kSlots = 4 * kMax;  // a power of two
  QFont font_;
  std::vector<Entry> entries_;
  std::vector<Slot> slots_;
  DigitShapes digits_;
};

// Pictures of pieces, each as it is drawn alone in one pen on one background: the columns its
// ink touches, as high as a row. Where no two pieces of a row touch the same column, copying
// their pictures side by side gives the very pixels that drawing the pieces one after the other
// gives, at a fraction of the cost (a piece starts on a whole pixel). Kept for one font and row.
class PieceSprites {
 public:
  // A piece as drawn alone: the columns its ink touches from its start and their pixels, a
  // line every stride; not ok, it is to be drawn directly.
  struct Look {
    bool ok = false;
    int left = 0;
    int width = 0;
    const quint32* pixels = nullptr;
    std::size_t stride = 0;
  };
  struct Wanted {
    const ShapedPiece* piece;
    QRgb pen;
    Look look;
  };

  // Before the pieces of a row: pictures drawn for another font or row go, and all of them
  // when the room they are kept in runs short.
  void Use(const QFont& font, int height, int baseline) {
    if (font == font_ && height == height_ && baseline == baseline_ && used_ + kRowRoom <= kKept)
      return;
    sprites_.clear();
    used_ = 0;
    static std::uint64_t stores = 0;
    store_ = ++stores;  // what pieces remember of the pictures kept so far is void
    font_ = font;
    height_ = height;
    baseline_ = baseline;
  }
  int Height() const { return height_; }

  // The looks of a row's pieces on a background, valid until the next call. Those not drawn
  // yet are drawn side by side, one pen at a time, each in a room of its own (a glyph is drawn
  // alone whatever its neighbours). A piece seen in another row before is kept; one seen for
  // the first time (most values are) is looked at where it was drawn.
  void LookUp(std::vector<Wanted>& wanted, QRgb background) {
    std::vector<std::size_t>& pending = pending_;
    pending.clear();
    for (std::size_t k = 0; k < wanted.size(); ++k) {
      Wanted& w = wanted[k];
      // Only a piece seen in an earlier row may have been kept.
      if (w.piece->seen < 2) {
        pending.push_back(k);
        continue;
      }
      if (const ShapedPiece::Kept* last = LastKept(*w.piece, w.pen, background)) {
        w.look = Kept(Sprite{last->left, last->width, last->at});
        continue;
      }
      const auto kept = sprites_.find(Key{w.piece->id, w.pen, background});
      if (kept == sprites_.end()) {
        pending.push_back(k);
      } else {
        w.look = Kept(kept->second);
        Remember(*w.piece, w.pen, background, kept->second);
      }
    }
    if (pending.empty()) return;
    std::stable_sort(pending.begin(), pending.end(),
                     [&](std::size_t a, std::size_t b) { return wanted[a].pen < wanted[b].pen; });
    // Where each is drawn; a piece twice in the row is drawn once.
    const int pad = Pad();
    std::vector<int>& starts = starts_;
    std::vector<char>& again = again_;
    starts.assign(pending.size(), -1);
    again.assign(pending.size(), 0);
    int width = 0;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const Wanted& w = wanted[pending[i]];
      for (std::size_t j = 0; j < i && !again[i]; ++j) {
        if (wanted[pending[j]].piece == w.piece && wanted[pending[j]].pen == w.pen) {
          starts[i] = starts[j];
          again[i] = 1;
        }
      }
      if (again[i]) continue;
      starts[i] = width;
      width += w.piece->advance + 2 * pad;
    }
    Room(width);
    Clear(width, background);
    // One glyph run a pen and font.
    for (std::size_t from = 0; from < pending.size();) {
      const Wanted& first = wanted[pending[from]];
      glyphs_.clear();
      positions_.clear();
      std::size_t to = from;
      for (; to < pending.size(); ++to) {
        const Wanted& w = wanted[pending[to]];
        if (w.pen != first.pen || w.piece->face != first.piece->face) break;
        if (again[to]) continue;
        glyphs_.append(w.piece->run.glyphIndexes());
        for (const QPointF& at : w.piece->run.positions())
          positions_.append(at + QPointF(starts[to] + pad, 0));
      }
      {
        QGlyphRun run;  // gone before the next clear, which then keeps the memory
        run.setRawFont(first.piece->run.rawFont());
        run.setGlyphIndexes(glyphs_);
        run.setPositions(positions_);
        painter_->setPen(QColor::fromRgb(first.pen));
        painter_->drawGlyphRun(QPointF(0, baseline_), run);
      }
      from = to;
    }
    // Ink that reached the edge of its room may have reached into another's: all are then
    // drawn directly.
    std::vector<Look>& looks = looks_;
    looks.assign(pending.size(), Look{});
    for (std::size_t i = 0; i < pending.size(); ++i) {
      const Wanted& w = wanted[pending[i]];
      looks[i] = Inked(starts[i], starts[i] + w.piece->advance + 2 * pad, background);
      if (!looks[i].ok) {
        for (std::size_t k : pending) wanted[k].look = Look{};
        return;
      }
    }
    for (std::size_t i = 0; i < pending.size(); ++i) {
      Wanted& w = wanted[pending[i]];
      w.look = looks[i];
      if (w.piece->seen < 2 || again[i]) continue;
      Sprite kept;
      if (!Keep(kept, looks[i])) continue;
      w.look = Kept(sprites_.emplace(Key{w.piece->id, w.pen, background}, kept).first->second);
      Remember(*w.piece, w.pen, background, kept);
    }
  }

  // A piece of a row where its picture goes (k: its place in the row's wanted pieces), in
  // columns from to to; direct, it is drawn with its glyphs instead.
  struct Span {
    std::size_t k;
    int from, to;
    bool direct;
  };
  // Lists for a row's paint, emptied: kept from one row to the next, so that a row allocates
  // nothing.
  std::vector<Wanted>& Wants() {
    wants_.clear();
    return wants_;
  }
  std::vector<std::size_t>& Shown() {
    shown_.clear();
    return shown_;
  }
  std::vector<Span>& Spans() {
    spans_.clear();
    return spans_;
  }

 private:
  struct Key {
    std::uint64_t id;
    QRgb pen, background;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const noexcept {
      return qHashMulti(0, k.id, k.pen, k.background);
    }
  };
  struct Sprite {
    int left = 0;
    int width = 0;
    std::size_t at = 0;  // where its width x the row's height pixels are kept
  };

  const ShapedPiece::Kept* LastKept(const ShapedPiece& piece, QRgb pen, QRgb background) const {
    if (store_ == 0) return nullptr;
    for (const ShapedPiece::Kept& k : piece.kept)
      if (k.store == store_ && k.pen == pen && k.background == background) return &k;
    return nullptr;
  }
  // In a place the piece holds for another store if there is one, else in the one kept first.
  void Remember(const ShapedPiece& piece, QRgb pen, QRgb background, const Sprite& s) const {
    ShapedPiece::Kept& k = piece.kept[0].store != store_ ? piece.kept[0]
                           : piece.kept[1].store != store_
                               ? piece.kept[1]
                               : piece.kept[piece.kept[0].at < piece.kept[1].at ? 0 : 1];
    k = {store_, pen, background, s.left, s.width, s.at};
  }

  Look Kept(const Sprite& s) const {
    return {true, s.left, s.width, kept_.get() + s.at, static_cast<std::size_t>(s.width)};
  }

  // Room on both sides of a piece for glyphs that reach out of it.
  int Pad() const { return height_ + 4; }

  // The picture to draw pieces in, at least width wide, with its painter.
  void Room(int width) {
    if (room_.width() >= width && room_.height() == height_) return;
    painter_.reset();
    room_ = QImage(std::max(width, 1024), height_, QImage::Format_RGB32);
    painter_ = std::make_unique<QPainter>(&room_);
  }
  void Clear(int width, QRgb background) {
    for (int y = 0; y < height_; ++y)
      std::fill_n(reinterpret_cast<quint32*>(room_.scanLine(y)), width, background);
  }

  // The ink of the piece drawn in the room between from and to, its start at from + Pad().
  // Not ok when it reaches the edges: then it may reach beyond them.
  Look Inked(int from, int to, QRgb background) const {
    int first = to, last = from - 1;
    for (int y = 0; y < height_; ++y) {
      const auto* line = reinterpret_cast<const quint32*>(room_.constScanLine(y));
      int x = from;
      while (x < first && line[x] == background) ++x;
      first = std::min(first, x);
      x = to - 1;
      while (x > last && line[x] == background) --x;
      last = std::max(last, x);
    }
    if (first == from || last == to - 1) return {};
    const std::size_t stride = static_cast<std::size_t>(room_.bytesPerLine()) / sizeof(quint32);
    const int width = std::max(0, last + 1 - first);
    return {true, first - from - Pad(), width,
            reinterpret_cast<const quint32*>(room_.constBits()) + first, stride};
  }

  // Keeps a look drawn in the room; false when no room is left to keep it.
  bool Keep(Sprite& s, const Look& look) {
    const std::size_t size =
        static_cast<std::size_t>(look.width) * static_cast<std::size_t>(height_);
    if (look.width < 0 || used_ + size > kKept) return false;
    // Left unwritten: its pages come from the system as pictures fill them, not all at the
    // first row (zeroing 8 MB at once held the first rows' paint for a tenth of a second).
    if (!kept_) kept_ = std::make_unique_for_overwrite<quint32[]>(kKept);
    s.left = look.left;
    s.width = look.width;
    s.at = used_;
    used_ += size;
    for (int y = 0; y < height_; ++y)
      std::memcpy(kept_.get() + s.at + static_cast<std::size_t>(y) * s.width,
                  look.pixels + static_cast<std::size_t>(y) * look.stride,
                  static_cast<std::size_t>(s.width) * sizeof(quint32));
    return true;
  }

  // Pixels kept (8 MB), and what one row's pieces may need at most.
  static constexpr std::size_t kKept = std::size_t{2} << 20;
  static constexpr std::size_t kRowRoom = std::size_t{256} << 10;
  QFont font_;
  int height_ = -1;
  int baseline_ = 0;
  std::unordered_map<Key, Sprite, KeyHash> sprites_;
  std::unique_ptr<quint32[]> kept_;
  std::size_t used_ = 0;
  std::uint64_t store_ = 0;  // this store's number since it was last emptied (none is 0)
  QImage room_;
  std::unique_ptr<QPainter> painter_;  // on room_, ended before it goes
  // Kept from one row to the next (LookUp's own lists).
  std::vector<std::size_t> pending_;
  std::vector<int> starts_;
  std::vector<char> again_;
  std::vector<Look> looks_;
  QList<quint32> glyphs_;
  QList<QPointF> positions_;
  std::vector<Wanted> wants_;
  std::vector<std::size_t> shown_;
  std::vector<Span> spans_;
};

// A row shaped once and kept as glyphs, so that drawing it again lays out no text. Plain, it is
// the row as one run of text, kept in runs no wider than kSpan pixels so that only the runs on
// screen are drawn; coloured, each piece is shaped on its own and starts where the advance of
// the one before ends, as when the pieces are written one after the other. Only the characters
// up to a given reach are shaped (rows are far wider than a list). A row whose text is not one
// glyph a character in one font is written piece by piece instead.
class RowGlyphs {
 public:
  static constexpr qreal kWhole = std::numeric_limits<qreal>::infinity();

  RowGlyphs(const QString& row, const QFont& font, bool coloured, qreal reach = kWhole,
            PieceShapes* pieces = nullptr)
      : font_(font), ascent_(QFontMetrics(font).ascent()), coloured_(coloured) {
    if (coloured) {
      ShapePieces(row, reach, pieces);
    } else {
      ShapeWhole(row, reach);
    }
    for (Run& run : runs_) {
      run.run.setGlyphIndexes(run.glyphs);
      run.run.setPositions(run.positions);
      run.glyphs.clear();
      run.positions.clear();
    }
  }

  // Whether the glyphs up to x from the row's start are there.
  bool Reaches(qreal x) const { return text_ || reach_ >= x; }

  // From x, on the baseline of an item whose top is top, the glyphs between visible.left() and
  // visible.right() only: in the piece colours (plain: black), or white when selected, each made
  // readable on the background.
  void Draw(QPainter* p, int x, int top, bool selected, const QColor& background,
            const QRect& visible) const {
    const std::array<QColor, 3> pens = Pens(selected, background);
    const int y = top + Baseline();
    if (text_) return DrawPieces(p, x, y, pens);
    for (const Run& run : runs_) {
      if (x + run.left > visible.right() || x + run.right + kSpan < visible.left()) continue;
      p->setPen(pens[kNameColour]);
      p->drawGlyphRun(QPointF(x, y), run.run);
    }
    for (const Placed& piece : pieces_) {
      const int at = x + piece.left;
      if (at > visible.right() + Reach()) break;
      if (at + piece.shape->advance + Reach() < visible.left()) continue;
      DrawPiece(p, at, y, pens[piece.colour], piece);
    }
  }

  // The same into a picture of the item's part on screen, in which the row starts at x and the
  // item's top is at top: a whole coloured item is copied together from its pieces' pictures.
  void Paint(QImage& picture, int x, int top, bool selected, const QColor& background,
             PieceSprites& sprites) const {
    const QRect all(-x, -top, picture.width(), picture.height());
    std::optional<QPainter> painter;
    const auto paint = [&]() -> QPainter& {
      if (!painter) {
        painter.emplace(&picture);
        painter->setFont(font_);
      }
      return *painter;
    };
    if (!coloured_ || text_ || top != 0 || sprites.Height() != picture.height() ||
        picture.format() != QImage::Format_RGB32) {
      QPainter& p = paint();
      p.translate(x, top);
      return Draw(&p, 0, 0, selected, background, all);
    }
    const std::array<QColor, 3> pens = Pens(selected, background);
    const QRgb bg = background.rgb();
    // The pieces on screen and the columns their ink touches (a piece whose picture could not
    // be made: all it may reach).
    std::vector<std::size_t>& shown = sprites.Shown();
    std::vector<PieceSprites::Wanted>& wanted = sprites.Wants();
    for (std::size_t k = 0; k < pieces_.size(); ++k) {
      const Placed& piece = pieces_[k];
      const int at = x + piece.left;
      if (at + piece.shape->advance + Reach() < 0 || at > picture.width() + Reach()) continue;
      shown.push_back(k);
      wanted.push_back({piece.shape.get(), pens[piece.colour].rgb(), {}});
    }
    sprites.LookUp(wanted, bg);
    std::vector<PieceSprites::Span>& on = sprites.Spans();
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const Placed& piece = pieces_[shown[k]];
      const int at = x + piece.left;
      const PieceSprites::Look& s = wanted[k].look;
      if (!s.ok)
        on.push_back({k, at - Reach(), at + piece.shape->advance + Reach(), true});
      else if (s.width > 0)  // a piece without ink changes nothing
        on.push_back({k, at + s.left, at + s.left + s.width, false});
    }
    // A piece whose columns meet another's is drawn, in the order of the pieces, as it would be
    // one after the other; every other piece is copied from its picture.
    int reached = std::numeric_limits<int>::min();
    for (PieceSprites::Span& p : on) {
      if (p.from < reached) p.direct = true;
      reached = std::max(reached, p.to);
    }
    int starts = std::numeric_limits<int>::max();
    for (auto p = on.rbegin(); p != on.rend(); ++p) {
      if (p->to > starts) p->direct = true;
      starts = std::min(starts, p->from);
    }
    const int height = picture.height();
    auto* bits = reinterpret_cast<quint32*>(picture.bits());
    const std::size_t stride = static_cast<std::size_t>(picture.bytesPerLine()) / sizeof(quint32);
    for (const PieceSprites::Span& p : on) {
      if (p.direct) continue;
      const int from = std::max(p.from, 0), to = std::min(p.to, picture.width());
      if (from >= to) continue;
      const PieceSprites::Look& look = wanted[p.k].look;
      const quint32* src = look.pixels + (from - p.from);
      for (int y = 0; y < height; ++y)
        std::memcpy(bits + static_cast<std::size_t>(y) * stride + from,
                    src + static_cast<std::size_t>(y) * look.stride,
                    static_cast<std::size_t>(to - from) * sizeof(quint32));
    }
    for (const PieceSprites::Span& p : on) {
      if (!p.direct) continue;
      const Placed& piece = pieces_[shown[p.k]];
      DrawPiece(&paint(), x + piece.left, Baseline(), pens[piece.colour], piece);
    }
  }

  int Baseline() const { return ascent_ + 1; }

 private:
  static constexpr qreal kSpan = 256;

  struct Placed {
    int left;
    RowColour colour;
    std::shared_ptr<const ShapedPiece> shape;
  };

  // How far a glyph's ink may reach out of its piece, in pixels.
  int Reach() const { return 2 * ascent_ + 8; }

  std::array<QColor, 3> Pens(bool selected, const QColor& background) const {
    std::array<QColor, 3> pens;
    for (int c = 0; c < 3; ++c) {
      const QColor pen = selected    ? QColor(Qt::white)
                         : coloured_ ? PieceColour(static_cast<RowColour>(c))
                                     : QColor(Qt::black);
      pens[static_cast<std::size_t>(c)] = Readable(pen, background);
    }
    return pens;
  }

  static void DrawPiece(QPainter* p, int at, int y, const QColor& pen, const Placed& piece) {
    p->setPen(pen);
    p->drawGlyphRun(QPointF(at, y), piece.shape->run);
  }

  void ShapeWhole(const QString& row, qreal reach) {
    QTextLayout layout;
    SetUpOneLine(layout, font_);
    QTextLine line;
    const int average = std::max(1, QFontMetrics(font_).averageCharWidth());
    qsizetype n = row.size();
    if (reach < kWhole) n = std::min(n, static_cast<qsizetype>(reach / average * 1.2) + 8);
    for (;;) {
      line = LayOut(layout, row.left(n));
      if (n == row.size() || line.naturalTextWidth() >= reach) break;
      n = std::min(row.size(), 2 * n);
    }
    const QList<QGlyphRun> shaped = layout.glyphRuns();
    if (shaped.size() != 1 || shaped[0].glyphIndexes().size() != n) {
      text_ = row;
      return;
    }
    const QList<quint32> glyphs = shaped[0].glyphIndexes();
    const QList<QPointF> at = shaped[0].positions();
    const QRawFont raw = shaped[0].rawFont();
    const qreal baseline = line.ascent();
    const qreal first = at.isEmpty() ? 0 : at[0].x();
    Run* run = nullptr;
    qreal last = 0;
    for (qsizetype i = 0; i < n; ++i) {
      const QPointF p(at[i].x() - first, at[i].y() - baseline);
      if (!run || p.x() >= run->left + kSpan) run = &RunFor(p.x(), raw);
      run->glyphs.append(glyphs[i]);
      run->positions.append(p);
      run->right = std::max(run->right, p.x());
      last = p.x();
    }
    // Up to where the last glyph starts, everything is there.
    reach_ = n == row.size() ? kWhole : last;
  }

  void ShapePieces(const QString& row, qreal reach, PieceShapes* pieces) {
    std::optional<PieceShapes> own;  // made only when needed: it holds a glyph a character
    PieceShapes& shapes = pieces ? *pieces : own.emplace();
    shapes.Use(font_);
    int left = 0;
    bool whole = true;
    int face = -1;
    pieces_.reserve(static_cast<std::size_t>(row.count(u'"')) * 2 + 2);  // about one a quote
    ForEachPiece(row, [&](qsizetype from, qsizetype to, RowColour colour) {
      if (left >= reach) {
        whole = false;
        return false;
      }
      const std::shared_ptr<const ShapedPiece>& piece =
          shapes.Get(QStringView(row).sliced(from, to - from));
      if (face < 0) face = piece->face;
      if (!piece->ok || piece->face != face) {
        text_ = row;
        return false;
      }
      pieces_.push_back({left, colour, piece});
      left += piece->advance;
      return true;
    });
    if (text_) {
      pieces_.clear();
      return;
    }
    // Every piece before the first one left out is there.
    reach_ = whole ? kWhole : left;
  }

  struct Run {
    qreal left = 0, right = 0;
    QGlyphRun run;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };
  Run& RunFor(qreal x, const QRawFont& font) {
    const qreal left = std::floor(x / kSpan) * kSpan;
    for (Run& run : runs_)
      if (run.left == left) return run;
    Run& run = runs_.emplace_back();
    run.left = run.right = left;
    run.run.setRawFont(font);
    run.glyphs.reserve(64);  // a span holds a few dozen glyphs
    run.positions.reserve(64);
    return run;
  }
  void DrawPieces(QPainter* p, int x, int y, const std::array<QColor, 3>& pens) const {
    p->setFont(font_);
    if (!coloured_) {
      p->setPen(pens[0]);
      p->drawText(x, y, *text_);
      return;
    }
    const QFontMetrics fm(font_);
    ForEachPiece(*text_, [&](qsizetype from, qsizetype to, RowColour colour) {
      const QString piece = text_->mid(from, to - from);
      p->setPen(pens[colour]);
      p->drawText(x, y, piece);
      x += fm.horizontalAdvance(piece);
      return true;
    });
  }

  QFont font_;
  int ascent_;
  bool coloured_;
  qreal reach_ = kWhole;
  std::vector<Run> runs_;       // plain
  std::vector<Placed> pieces_;  // coloured
  std::optional<QString> text_;
};

// Writes a row from x: plain in black, coloured, or all white when selected.
void DrawRow(QPainter* p, const QRect& r, int x, const std::string& row, bool coloured,
             bool selected, const QColor& background) {
  RowGlyphs(ToQ(row), p->font(), coloured).Draw(p, x, r.top(), selected, background, r);
}

// What a row's picture depends on besides the font: the picture is the part of the item on
// screen, the item starting at `at` from its corner.
struct RowPictureKey {
  QString row;
  QPoint at;  // where the item starts, from the picture's corner
  QSize size;
  int channel = 0;  // with the row and the selection, it gives the background
  bool selected = false;
  bool coloured = false;
  int ratio = 1;
  friend bool operator==(const RowPictureKey&, const RowPictureKey&) = default;
};

size_t qHash(const RowPictureKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.row, k.at.x(), k.at.y(), k.size.width(), k.size.height(), k.channel,
                    k.selected, k.coloured, k.ratio);
}

// Pictures that left a list's cache, kept for the next new ones of the same size: a new row is
// then drawn into memory in use rather than into fresh pages, which cost far more than drawing.
class SparePictures {
 public:
  QImage Take(QSize size, int ratio) {
    for (auto p = spare_.begin(); p != spare_.end(); ++p) {
      if (p->size() == size && p->devicePixelRatio() == ratio) {
        QImage picture = std::move(*p);
        spare_.erase(p);
        return picture;
      }
    }
    QImage picture(size, QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    return picture;
  }
  bool Has(QSize size, int ratio) const {
    return std::any_of(spare_.begin(), spare_.end(), [&](const QImage& p) {
      return p.size() == size && p.devicePixelRatio() == ratio;
    });
  }
  void Give(QImage&& picture) {
    if (spare_.size() == kKept) spare_.erase(spare_.begin());
    spare_.push_back(std::move(picture));
  }

 private:
  static constexpr std::size_t kKept = 8;
  std::vector<QImage> spare_;
};

// A row's picture in a list's cache; it goes back to the spares when the cache lets it go.
struct RowPicture {
  RowPicture(QImage p, SparePictures& s) : image(std::move(p)), spares(s) {}
  ~RowPicture() { spares.Give(std::move(image)); }
  QImage image;
  SparePictures& spares;
};

class RowDelegate : public QStyledItemDelegate {
 public:
  // coloured: the run configuration's choice, read at each paint.
  RowDelegate(QListWidget* list, QScrollBar* scroll, const bool& coloured)
      : QStyledItemDelegate(list), scroll_(scroll), coloured_(coloured) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QString row = index.data(Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    const int channel = index.data(Qt::UserRole).toInt();
    // The background follows from the row, its channel and the selection: a picture kept is
    // found without it.
    std::optional<QColor> backgroundOnce;
    const auto background = [&]() -> const QColor& {
      if (!backgroundOnce)
        backgroundOnce =
            RowBackground(channel, selected, row.contains(QLatin1String("CKSGood=\"0\"")));
      return *backgroundOnce;
    };
    // Rows are far wider than the list: only what is on screen is drawn.
    QRect visible = option.rect;
    const auto* view = qobject_cast<const QAbstractScrollArea*>(option.widget);
    if (view) visible &= view->viewport()->rect();
    const int x = option.rect.left() - scroll_->value();
    const bool coloured = coloured_;
    const auto direct = [&] {
      p->save();
      p->fillRect(option.rect, background());
      Glyphs(row, p->font(), coloured, visible.right() + 1 - x)
          .Draw(p, x, option.rect.top(), selected, background(), visible);
      p->restore();
    };
    // A list repaints all its rows whenever rows come or go; each row's picture is kept, so
    // that only new rows (and those newly selected or scrolled) lay out and draw glyphs. A
    // painter that scales, or a fractional pixel ratio, gets the glyphs directly.
    const qreal ratio = p->device()->devicePixelRatioF();
    if (visible.isEmpty() || !p->transform().isIdentity() || ratio != std::floor(ratio) ||
        ratio < 1 || ratio > 4)
      return direct();
    if (p->font() != pictureFont_) {
      pictures_.clear();
      pictureFont_ = p->font();
    }
    const int r = static_cast<int>(ratio);
    const RowPictureKey key{row,
                            QPoint(x, option.rect.top()) - visible.topLeft(),
                            visible.size(),
                            channel,
                            selected,
                            coloured,
                            r};
    if (const RowPicture* picture = pictures_.object(key)) {
      p->drawImage(visible.topLeft(), picture->image);
      return;
    }
    // New pages cost far more than drawing: a paint takes a little fresh memory for its new
    // pictures (a list's first rows, all new at once, would take megabytes in one go); the rows
    // beyond are drawn directly, and get their pictures in the paints that follow.
    const QSize pictureSize = visible.size() * r;
    if (!spares_.Has(pictureSize, r)) {
      const qint64 bytes = static_cast<qint64>(pictureSize.width()) * pictureSize.height() * 4;
      if (freshLeft_ < bytes) return direct();
      freshLeft_ -= bytes;
    }
    auto* picture = new RowPicture(spares_.Take(pictureSize, r), spares_);
    QImage* drawn = &picture->image;
    drawn->fill(background());
    const RowGlyphs& glyphs = Glyphs(row, p->font(), coloured, visible.right() + 1 - x);
    if (r == 1) {
      sprites_.Use(p->font(), option.rect.height(), glyphs.Baseline());
      glyphs.Paint(*drawn, x - visible.left(), option.rect.top() - visible.top(), selected,
                   background(), sprites_);
    } else {
      QPainter on(drawn);
      on.setFont(p->font());
      on.translate(-visible.topLeft());
      glyphs.Draw(&on, x, option.rect.top(), selected, background(), visible);
    }
    p->drawImage(visible.topLeft(), *drawn);
    // Room for the rows on screen and a few more, whatever the list's size: pictures of rows
    // long gone would only make the memory of new ones come from further away.
    const QWidget* rows = view ? view->viewport() : nullptr;
    const qint64 screen =
        rows ? static_cast<qint64>(rows->width()) * rows->height() * r * r * 4 / 1024 : 0;
    pictures_.setMaxCost(std::max<qint64>(kMinPictureKiB, screen * 5 / 4));
    pictures_.insert(key, picture, static_cast<qint64>(drawn->sizeInBytes() / 1024) + 1);
  }
  // Before each paint of the list: the fresh memory its new pictures may take.
  void BeginPaint() const { freshLeft_ = kFreshPerPaint; }
  // A row is one line of an owner-drawn fixed-height list: the height of any one-line item, and
  // no width, the rows being scrolled sideways by their own scroll bar. With uniform item sizes
  // the list asks for one item per layout, not for every item whenever a row comes.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (height_ < 0 || option.font != heightFont_) {
      QStyleOptionViewItem opt(option);
      initStyleOption(&opt, index);
      opt.text = QStringLiteral("X");
      const QWidget* widget = opt.widget;
      const QStyle* style = widget ? widget->style() : QApplication::style();
      height_ = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget).height();
      heightFont_ = option.font;
    }
    return {0, height_};
  }

 private:
  // The rows last drawn, shaped; a list shows a few dozen of them at a time.
  const RowGlyphs& Glyphs(const QString& row, const QFont& font, bool coloured, qreal reach) const {
    if (font != font_) {
      for (auto& cache : shaped_) cache.clear();
      font_ = font;
    }
    QCache<QString, RowGlyphs>& cache = shaped_[coloured ? 1 : 0];
    if (RowGlyphs* cached = cache.object(row); cached && cached->Reaches(reach)) return *cached;
    auto* glyphs = new RowGlyphs(row, font, coloured, reach, &pieces_);
    cache.insert(row, glyphs);
    return *glyphs;
  }

  static constexpr qint64 kMinPictureKiB = 1024;
  static constexpr qint64 kFreshPerPaint = qint64{1} << 20;

  QScrollBar* scroll_;
  mutable SparePictures spares_;  // before the cache, which gives its pictures back to it
  mutable QCache<RowPictureKey, RowPicture> pictures_{kMinPictureKiB};
  mutable QFont pictureFont_;
  mutable qint64 freshLeft_ = kFreshPerPaint;
  mutable int height_ = -1;
  mutable QFont heightFont_;
  mutable QFont font_;
  mutable PieceShapes pieces_;
  mutable PieceSprites sprites_;
  mutable std::array<QCache<QString, RowGlyphs>, 2> shaped_{QCache<QString, RowGlyphs>(128),
                                                            QCache<QString, RowGlyphs>(128)};
  const bool& coloured_;
};

class BarDelegate : public QStyledItemDelegate {
 public:
  BarDelegate(TfrmRun* run, const bool& coloured)
      : QStyledItemDelegate(run->lstGraphic), run_(run), coloured_(coloured) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const ResultRows& rows = run_->Session().Engine->Rows;
    const int i = index.row();
    if (i < 0 || i >= ResultRows::kIdEntries) return;
    const auto k = static_cast<std::size_t>(i);
    const bool selected = option.state & QStyle::State_Selected;
    p->save();
    QRect r = option.rect;
    r.setHeight(r.height() + 2);
    const QColor background =
        selected ? option.palette.highlight().color() : option.palette.base().color();
    p->fillRect(r, background);
    const QFontMetrics fm(p->font());
    const int y = r.top() + fm.ascent() + 1;
    p->setPen(selected ? QColor(Qt::white) : QColor(Qt::black));
    p->drawText(r.left() + run_->GraphicColumns[0] + 2, y, ToQ(rows.IdTexts[k]));
    p->drawText(r.left() + run_->GraphicColumns[1] + 2, y, QString::number(rows.IdRows[k]));
    DrawRow(p, r, r.left() + run_->GraphicColumns[2] + 2, rows.IdDisplay[k], coloured_, selected,
            background);
    const int scale = std::max(rows.BargraphScale, 1);
    const int lime = std::clamp(rows.IdRows[k] * 100 / scale, 1, 100);
    const QRect bar(r.left() + 1, r.top() + 2, 101, r.height() - 4);
    p->setPen(Qt::black);
    p->drawRect(bar);
    p->fillRect(QRect(bar.left() + 1, bar.top() + 1, lime, bar.height() - 1), kLime);
    p->fillRect(QRect(bar.left() + 1 + lime, bar.top() + 1, 100 - lime, bar.height() - 1), kSilver);
    p->restore();
  }

 private:
  TfrmRun* run_;
  const bool& coloured_;
};

// A list of rows. Every row paints all of its pixels, so the list's background is filled only
// where no row is: the rows of a full list would otherwise be filled once for nothing at every
// repaint. Its rows scroll sideways by their own scroll bar only (the list's own one would be
// repainted at every layout of the rows).
class RowList : public QListWidget {
 public:
  RowList(QScrollBar* scroll, const bool& coloured)
      : delegate_(new RowDelegate(this, scroll, coloured)) {
    setItemDelegate(delegate_);
    setUniformItemSizes(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* e) override {
    QWidget* rows = viewport();
    QRegion bare = e->region();
    if (rows->testAttribute(Qt::WA_OpaquePaintEvent)) {
      const QModelIndex first = indexAt(QPoint(0, 0));
      if (first.isValid() && spacing() == 0 && viewMode() == ListMode && flow() == TopToBottom &&
          uniformItemSizes()) {
        // Rows of one height one under the other: together one rectangle.
        const QModelIndex below = indexAt(QPoint(0, rows->height() - 1));
        const QModelIndex last = below.isValid() ? below : model()->index(count() - 1, 0);
        bare -= visualRect(first).united(visualRect(last));
      } else {
        for (int i = first.isValid() ? first.row() : count(); i < count(); ++i) {
          const QRect r = visualRect(model()->index(i, 0));
          if (r.top() > rows->height()) break;
          bare -= r;
        }
      }
      if (!bare.isEmpty()) {
        QPainter p(rows);
        const QBrush brush = rows->palette().brush(rows->backgroundRole());
        for (const QRect& r : bare) p.fillRect(r, brush);
      }
    }
    delegate_->BeginPaint();
    QListWidget::paintEvent(e);
  }

 private:
  RowDelegate* delegate_;
};

QPushButton* PageButton(const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromLatin1(text));
  b->setObjectName(name);
  return b;
}

QLabel* PageLabel(const char* name, const char* text) {
  auto* l = new QLabel(QString::fromLatin1(text));
  l->setObjectName(name);
  return l;
}

// The tenths of a millisecond of a row's _RTime, -1 without one.
int RowTime(const std::string& row) {
  static const std::string key = "_RTime=\"";
  const auto at = row.find(key);
  if (at == std::string::npos) return -1;
  const auto end = row.find('"', at + key.size());
  const std::string value = row.substr(
      at + key.size(), end == std::string::npos ? std::string::npos : end - at - key.size());
  const auto point = value.find('.');
  if (point == std::string::npos) return -1;
  std::string digits = value.substr(0, point);
  if (point + 1 < value.size()) digits += value[point + 1];
  char* stop = nullptr;
  const long t = std::strtol(digits.c_str(), &stop, 10);
  return (digits.empty() || *stop) ? -1 : static_cast<int>(t);
}

// A row shown in its edit, and the time since the row clicked before.
void RowClicked(QListWidget* list, QLineEdit* line, QLabel* delta, std::int64_t& clickTime) {
  QListWidgetItem* item = list->currentItem();
  if (!item) return;
  const std::string row = FromQ(item->text());
  line->setText(ToQ(row));
  line->setCursorPosition(static_cast<int>(line->text().size()));
  QPalette pal = line->palette();
  pal.setColor(QPalette::Base, Bgr(0xE1E8E8));
  line->setPalette(pal);
  const int t = RowTime(row);
  if (t != -1 && clickTime != -1) {
    std::string d = std::to_string(std::llabs(clickTime - t));
    if (d.size() == 1) d.insert(d.begin(), '0');
    d.insert(d.end() - 1, '.');
    d.append("ms");
    delta->setText(ToQ(d));
  }
  clickTime = t;
}

}  // namespace

void TfrmRun::BuildResultPages() {
  // Rx Full-Datas.
  auto* full = new QVBoxLayout(tabFull);
  scbFull = new QScrollBar(Qt::Horizontal);
  scbFull->setObjectName("scbFull");
  scbFull->setRange(0, 4000);
  lstFull = new RowList(scbFull, config_.runConf.coloration);
  lstFull->setObjectName("lstFull");
  full->addWidget(lstFull, 1);
  full->addWidget(scbFull);
  auto* fullBar = new QHBoxLayout;
  lblNbFull = PageLabel("lblNbFull", "-");
  chkAutoScrollFull = new QCheckBox(QStringLiteral("Auto scroll"));
  chkAutoScrollFull->setObjectName("chkAutoScrollFull");
  chkAutoScrollFull->setChecked(true);
  butClearFull = PageButton("butClearFull", "Clear");
  lblDeltaT = PageLabel("lblDeltaT", "-");
  txtLigneFull = new QLineEdit;
  txtLigneFull->setObjectName("txtLigneFull");
  txtLigneFull->setReadOnly(true);
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblNbFull, chkAutoScrollFull, butClearFull, lblDeltaT})
    fullBar->addWidget(w);
  fullBar->addWidget(txtLigneFull, 1);
  full->addLayout(fullBar);

  // Rx ID-Datas: the IDs at the left, the rows of the selected one at the right.
  auto* idPage = new QVBoxLayout(tabID);
  auto* lists = new QHBoxLayout;
  lstID = new QListWidget;
  lstID->setObjectName("lstID");
  lstID->setFixedWidth(120);
  scbDatas = new QScrollBar(Qt::Horizontal);
  scbDatas->setObjectName("scbDatas");
  scbDatas->setRange(0, 4000);
  lstDatas = new RowList(scbDatas, config_.runConf.coloration);
  lstDatas->setObjectName("lstDatas");
  auto* datas = new QVBoxLayout;
  datas->addWidget(lstDatas, 1);
  datas->addWidget(scbDatas);
  lists->addWidget(lstID);
  lists->addLayout(datas, 1);
  idPage->addLayout(lists, 1);
  auto* idBar = new QHBoxLayout;
  lblNbID = PageLabel("lblNbID", "-");
  chkAutoScrollDatas = new QCheckBox(QStringLiteral("Auto scroll"));
  chkAutoScrollDatas->setObjectName("chkAutoScrollDatas");
  chkAutoScrollDatas->setChecked(true);
  butClearID = PageButton("butClearID", "Clear");
  butSortLists = PageButton("butSortLists", "Sort lists");
  butDecalageGauche = PageButton("butDecalageGauche", "<");
  butDecalageDroite = PageButton("butDecalageDroite", ">");
  for (QPushButton* b : {butDecalageGauche, butDecalageDroite})
    b->setToolTip(QStringLiteral("Change widths"));
  lblDatasID = PageLabel("lblDatasID", "Datas");
  lblDeltaT_ID = PageLabel("lblDeltaT_ID", "-");
  txtLigneDatas = new QLineEdit;
  txtLigneDatas->setObjectName("txtLigneDatas");
  txtLigneDatas->setReadOnly(true);
  for (QWidget* w : std::initializer_list<QWidget*>{lblNbID, chkAutoScrollDatas, butClearID,
                                                    butSortLists, butDecalageGauche,
                                                    butDecalageDroite, lblDatasID, lblDeltaT_ID})
    idBar->addWidget(w);
  idBar->addWidget(txtLigneDatas, 1);
  idPage->addLayout(idBar);

  // Rx Bargraph.
  auto* barPage = new QVBoxLayout(tabGraphique);
  lstGraphic = new toolkit::TColumnListBox;
  lstGraphic->setObjectName("lstGraphic");
  lstGraphic->SetSections({{"Graphic", 104}, {"ID", 100}, {"N", 70}, {"Last Datas", 1000}});
  lstGraphic->onHeaderSized = [this] {
    UpdateGraphicColumns();
    lstGraphic->viewport()->update();
  };
  lstGraphic->setItemDelegate(new BarDelegate(this, config_.runConf.coloration));
  barPage->addWidget(lstGraphic, 1);
  auto* barBar = new QHBoxLayout;
  butSort = PageButton("butSort", "Sort lists");
  butClearBarGraph = PageButton("butClearBarGraph", "Clear");
  barBar->addWidget(butSort);
  barBar->addWidget(butClearBarGraph);
  barBar->addStretch(1);
  barPage->addLayout(barBar);

  // Results of the EMC and TSTLF cycles.
  auto* ext = new QVBoxLayout(tabEMC_TSTLF);
  lstEXTDatas = new QListWidget;
  lstEXTDatas->setObjectName("lstEXTDatas");
  butClearEMC = PageButton("butClearEMC", "Clear");
  ext->addWidget(lstEXTDatas, 1);
  ext->addWidget(butClearEMC, 0, Qt::AlignLeft);

  QObject::connect(lstFull, &QListWidget::itemClicked, this, [this] { lstFullClick(); });
  QObject::connect(lstDatas, &QListWidget::itemClicked, this, [this] { lstDatasClick(); });
  QObject::connect(lstID, &QListWidget::itemClicked, this, [this] { lstIDClick(); });
  QObject::connect(scbFull, &QScrollBar::valueChanged, this,
                   [this] { lstFull->viewport()->update(); });
  QObject::connect(scbDatas, &QScrollBar::valueChanged, this,
                   [this] { lstDatas->viewport()->update(); });
  for (QPushButton* b : {butSort, butSortLists})
    QObject::connect(b, &QPushButton::clicked, this, [this] { butSortClick(); });
  QObject::connect(butClearFull, &QPushButton::clicked, this, [this] { butClearFullClick(); });
  QObject::connect(butClearID, &QPushButton::clicked, this, [this] { butClearIDClick(); });
  QObject::connect(butClearBarGraph, &QPushButton::clicked, this,
                   [this] { butClearBarGraphClick(); });
  QObject::connect(butClearEMC, &QPushButton::clicked, this, [this] { butClearEMCClick(); });
  for (QPushButton* b : {butDecalageGauche, butDecalageDroite})
    QObject::connect(b, &QPushButton::clicked, this, [this, b] { butDecalageGaucheDroite(b); });
  for (QListWidget* l : {lstFull, lstDatas}) {
    l->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copy = new QAction(QStringLiteral("Copy ID"), l);
    copy->setObjectName(l == lstFull ? "mnuCopyIDFull" : "mnuCopyIDDatas");
    l->addAction(copy);
    QObject::connect(copy, &QAction::triggered, this, [this, l] { mnuCopyIDLastClick(l); });
  }
}

void TfrmRun::lstFullClick() {
  RowClicked(lstFull, txtLigneFull, lblDeltaT, FullClickTime);
}

void TfrmRun::lstDatasClick() {
  RowClicked(lstDatas, txtLigneDatas, lblDeltaT_ID, DatasClickTime);
}

void TfrmRun::lstIDClick() {
  const int j = lstID->currentRow();
  if (j < 0 || j >= ResultRows::kIdEntries) return;
  Results->ShowIdRows(j, session_.Engine->Rows.IdLists[static_cast<std::size_t>(j)]);
  DatasClickTime = -1;
  lblDeltaT_ID->setText(QStringLiteral("-"));
}

void TfrmRun::butSortClick() {
  ResultRows& rows = session_.Engine->Rows;
  if (rows.IdCount < 2) return;
  const int selected = lstID->currentRow();
  const std::string remembered =
      selected >= 0 ? rows.IdTexts[static_cast<std::size_t>(selected)] : std::string();
  std::array<std::string, 8> gaugeIds;
  for (std::size_t j = 0; j < gaugeIds.size() && static_cast<int>(j) < rows.IdCount; ++j)
    gaugeIds[j] = rows.IdTexts[j];
  for (int i = 0; i < rows.IdCount - 1; ++i) {
    int best = i;
    for (int k = i + 1; k < rows.IdCount; ++k)
      if (rows.IdRows[static_cast<std::size_t>(k)] > rows.IdRows[static_cast<std::size_t>(best)])
        best = k;
    if (best != i) {
      rows.SwapIds(i, best);
      for (int j : {i, best}) {
        Results->SetIdLine(j, rows.IdTexts[static_cast<std::size_t>(j)]);
        Results->RewriteBar(j);
      }
    }
    if (selected >= 0 && rows.IdTexts[static_cast<std::size_t>(i)] == remembered)
      lstID->setCurrentRow(i);
  }
  lstID->setCurrentRow(-1);
  lstID->clearSelection();
  lstDatas->clear();
  lstGraphic->viewport()->update();
  RebindGauges(gaugeIds);
}

// Gauge j shows entry j: after a sort each ID keeps its gauge, and an ID that has come into the
// first entries takes, blank, a gauge whose ID has left them.
void TfrmRun::RebindGauges(const std::array<std::string, 8>& idsBefore) {
  const ResultRows& rows = session_.Engine->Rows;
  const std::array<TfraGraphic*, 8> before = GaugeFrames;
  std::array<bool, 8> kept{};
  std::array<TfraGraphic*, 8> after{};
  for (std::size_t j = 0; j < after.size() && static_cast<int>(j) < rows.IdCount; ++j) {
    for (std::size_t k = 0; k < before.size(); ++k) {
      if (!kept[k] && !idsBefore[k].empty() && idsBefore[k] == rows.IdTexts[j]) {
        after[j] = before[k];
        kept[k] = true;
        break;
      }
    }
  }
  std::array<bool, 8> blank{};
  for (std::size_t j = 0, k = 0; j < after.size(); ++j) {
    if (after[j]) continue;
    while (kept[k]) ++k;
    after[j] = before[k];
    kept[k] = true;
    blank[j] = static_cast<int>(j) < rows.IdCount;
  }
  GaugeFrames = after;
  for (std::size_t j = 0; j < GaugeFrames.size(); ++j) {
    if (!blank[j]) continue;
    GaugeFrames[j]->Reset(Meter());
    Results->ShowGauge(static_cast<int>(j), rows.IdTexts[j]);
  }
  if (auto* column = qobject_cast<QBoxLayout*>(GaugeFrames[0]->parentWidget()->layout())) {
    for (std::size_t j = 0; j < GaugeFrames.size(); ++j) {
      column->removeWidget(GaugeFrames[j]);
      column->insertWidget(static_cast<int>(j), GaugeFrames[j]);
    }
  }
}

std::string TfrmRun::IDListText(int n) {
  butSortClick();
  std::string text;
  for (int i = 0; i < std::min(n, lstID->count()); ++i) {
    if (i) text += ", ";
    text += FromQ(lstID->item(i)->text());
  }
  return text;
}

void TfrmRun::butClearFullClick() {
  lstFull->clear();
  lblNbFull->setText(QStringLiteral("0"));
}

void TfrmRun::butClearIDClick() {
  lstDatas->clear();
  lstGraphic->clear();
  lstID->clear();
  session_.Engine->Rows.ClearIds();
  lblNbID->setText(QString::number(lstDatas->count()));
}

void TfrmRun::butClearBarGraphClick() {
  butClearIDClick();
}

void TfrmRun::butClearEMCClick() {
  lstEXTDatas->clear();
}

void TfrmRun::mnuCopyIDLastClick(QListWidget* list) {
  QListWidgetItem* item = list->currentItem();
  if (!item) return;
  const std::string row = FromQ(item->text());
  // A row without an ID copies none: an ID copied before must not be pasted for it.
  host_.SetCopiedIDs("");
  static const std::string key = "ID=\"";
  // The ID attribute itself, not the tail of another name such as "_ID".
  std::size_t at = row.find(key);
  while (at != std::string::npos && at > 0 && row[at - 1] != ' ') at = row.find(key, at + 1);
  if (at == std::string::npos) return;
  const std::size_t start = at + key.size();
  const std::size_t end = row.find('"', start);
  host_.SetCopiedIDs(toolkit::XmlUnescaped(
      row.substr(start, end == std::string::npos ? std::string::npos : end - start)));
}

void TfrmRun::butDecalageGaucheDroite(QPushButton* sender) {
  const int a = sender == butDecalageGauche ? 5 : -5;
  const int w = lstID->width();
  if (!((a > 0 && w > 50) || (a < 0 && w < 300))) return;
  lstID->setFixedWidth(w - a);
  QCursor::setPos(sender->mapToGlobal(sender->rect().center()));
}

void TfrmRun::tmrLEDTimer() {
  if (boards_.LSEPresent) ShowLseLabels(los_, losm_, session_.Engine->Lse, boards_.LSESensor);
  for (std::size_t k = 0; k < 4; ++k) {
    int& activity = session_.Engine->Acq.ChannelAttachments[k].Activity;
    if (activity == 100) {
      // A lamp already lit keeps its style: setting it again costs a restyle and a repaint.
      if (ImageIndex(imgCh[k]) != 3) SetImageIndex(imgCh[k], 3);
      activity = 4;
    } else if (activity > 0 && --activity == 0) {
      SetImageIndex(imgCh[k], k == 0 && session_.Engine->Acq.TriggerMode ? 1 : 2);
    }
  }
}

void TfrmRun::lblChannel1DblClick() {
  ShowLseWindow(los_, losm_, boards_.LSEPresent, boards_.LSESensor);
}

void TfrmRun::tmrPerfTimer() {
  lblBoucle->setText(QString::number(session_.Reception.TickReadsMax.load()));
  lblBouclesCourant->setText(QString::number(session_.Reception.TickReads.load()));
  lblBoucleMsg->setText(QString::number(session_.Engine->Acq.DrainBlocksMax));
  lblBouclesCourantMsg->setText(QString::number(session_.Engine->Acq.DrainBlocks));
}

void TfrmRun::butRazInformationsClick() {
  session_.Reception.TickReadsMax = 0;
  session_.Reception.TickReads = 0;
  session_.Engine->Acq.DrainBlocksMax = 0;
  session_.Engine->Acq.DrainBlocks = 0;
  lblNoRecept->setText(QStringLiteral("0"));
  tmrPerfTimer();
}
