/*
 * Shows each list line as columns under a horizontal header that sits above the list's viewport.
 * The header is a child placed in a band kept free by a top viewport margin, and PlaceHeader keeps
 * it there after every resize and every change of sections. Each item's text is cut into columns
 * by splitter_, and ColumnDelegate draws each column at the x and width of its header section.
 * settingWidth_ lets widths set by code redraw the list without reporting a user's resize.
 */
#include "toolkit/column_list_box.h"

#include <QHeaderView>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "toolkit/qt_text.h"

namespace toolkit {

class ColumnDelegate : public QStyledItemDelegate {
 public:
  explicit ColumnDelegate(TColumnListBox* box) : QStyledItemDelegate(box), box_(box) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    const auto columns = box_->Columns(index.row());
    // Stops at whichever runs out first: with three sections and the line "a;b", two columns are
    // drawn and the third stays blank, while extra columns past the last section are not drawn.
    for (int c = 0; c < box_->header_->count() && c < static_cast<int>(columns.size()); ++c) {
      const int x = box_->header_->sectionViewportPosition(c);
      const int w = box_->header_->sectionSize(c);
      QColor colour = selected
                          ? Qt::white
                          : (box_->grey_ && c > 0 ? QColor(0x80, 0x80, 0x80) : QColor(Qt::black));
      painter->setPen(colour);
      // The text is inset 2 pixels on each side of its section, and the elided text fits that
      // narrower rectangle.
      const QRect r(option.rect.left() + x + 2, option.rect.top(), w - 4, option.rect.height());
      painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter,
                        option.fontMetrics.elidedText(ToQ(columns[static_cast<std::size_t>(c)]),
                                                      Qt::ElideRight, r.width()));
    }
  }

 private:
  TColumnListBox* box_;
};

TColumnListBox::TColumnListBox(QWidget* parent) : QListWidget(parent) {
  header_ = new QHeaderView(Qt::Horizontal, this);
  headerModel_ = new QStandardItemModel(this);
  header_->setModel(headerModel_);
  header_->setSectionsClickable(false);
  header_->setStretchLastSection(false);
  // For example, "a;;b" gives "a", "", "b", and ";a" gives "", "a". A trailing ';' adds no empty
  // column, so "a;" gives just "a". An empty line gives no columns.
  splitter_ = [](const std::string& line) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
      const std::size_t end = line.find(';', pos);
      if (end == std::string::npos) {
        out.push_back(line.substr(pos));
        break;
      }
      out.push_back(line.substr(pos, end - pos));
      pos = end + 1;
    }
    return out;
  };
  setItemDelegate(new ColumnDelegate(this));
  QObject::connect(header_, &QHeaderView::sectionResized, this, [this] {
    viewport()->update();
    // settingWidth_ is only true inside SetSectionWidth, so widths set there, including every
    // width SetSections sets, repaint the list but never call onHeaderSized.
    if (!settingWidth_ && onHeaderSized) onHeaderSized();
  });
  PlaceHeader();
}

void TColumnListBox::SetSections(const std::vector<std::pair<const char*, int>>& sections) {
  // Clearing the model first drops the labels of any earlier, longer section list, so the header
  // ends with exactly one section per entry.
  headerModel_->clear();
  QStringList labels;
  for (const auto& s : sections) labels << QString::fromLatin1(s.first);
  headerModel_->setHorizontalHeaderLabels(labels);
  for (int i = 0; i < static_cast<int>(sections.size()); ++i)
    SetSectionWidth(i, sections[static_cast<std::size_t>(i)].second);
  // New labels can change the header's height hint, so the margin and the header's place are
  // worked out again.
  PlaceHeader();
}

int TColumnListBox::SectionWidth(int section) const {
  return header_->sectionSize(section);
}

void TColumnListBox::SetSectionWidth(int section, int width) {
  settingWidth_ = true;
  header_->resizeSection(section, width);
  settingWidth_ = false;
}

std::vector<std::string> TColumnListBox::Columns(int row) const {
  const QListWidgetItem* it = item(row);
  // A row with no item gives no columns, so the delegate then draws only the background.
  return it ? splitter_(FromQ(it->text())) : std::vector<std::string>{};
}

void TColumnListBox::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  PlaceHeader();
}

void TColumnListBox::PlaceHeader() {
  const int h = header_->sizeHint().height();
  // The margin must be set before the viewport geometry is read, because the header goes into the
  // band between the widget's top and the viewport's top.
  setViewportMargins(0, h, 0, 0);
  const QRect vg = viewport()->geometry();
  header_->setGeometry(vg.left(), vg.top() - h, vg.width(), h);
}

}  // namespace toolkit
