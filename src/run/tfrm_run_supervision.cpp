// The Supervising tab: the grid of expected IDs (the session's, which it shows and edits), its
// file, and the labels of the session's records.
#include <QColor>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTimer>

#include "frames/core/rf_analysis.h"
#include "run/tfrm_run.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

namespace {

// Only the WindowText role changes, in a copy of the label's palette, so every other role keeps
// its value.
void SetFontColour(QLabel* label, const QColor& colour) {
  QPalette p = label->palette();
  p.setColor(QPalette::WindowText, colour);
  label->setPalette(p);
}

const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);

// Load uses this spec as it stands. Save copies it and sets initialDir and confirmOverwrite on the
// copy.
const toolkit::FileDialogSpec kSupDialog{"", "csv", "CSV file (*.csv)|*.csv", "", false, false};

// stgSupInDrawCell: the fill of the cell, then its text in black 2 pixels right of its left edge
// at its top, bold in the caption column.
class SupCellPainter : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const std::string text = FromQ(index.data().toString());
    // Focus counts as selected, so the focused cell takes the selected fill as well. The fill
    // comes from SupCellFill, chosen by row, column and text.
    const bool selected = (option.state & (QStyle::State_Selected | QStyle::State_HasFocus)) != 0;
    const SupRgb fill = SupCellFill(index.row(), index.column(), text, selected);
    // save and restore keep this cell's font and pen from leaking into the next cell painted.
    painter->save();
    painter->fillRect(option.rect, QColor(fill.r, fill.g, fill.b));
    QFont font = option.font;
    font.setBold(index.column() == 0);
    painter->setFont(font);
    painter->setPen(Qt::black);
    painter->drawText(option.rect.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignTop, ToQ(text));
    painter->restore();
  }
};

}  // namespace

void TfrmRun::SetUpSupGrid() {
  // The delegate is parented to the grid, so the grid owns it.
  stgSupIn->setItemDelegate(new SupCellPainter(stgSupIn));
  // A cell typed in is the session's grid's.
  QObject::connect(stgSupIn, &QTableWidget::cellChanged, this, [this](int r, int c) {
    SupGrid& grid = session_.SupervisionGrid;
    // Changes outside the session grid's rows or its kSupGridColumns columns are ignored rather
    // than growing the grid. A cell whose item is gone writes an empty string.
    if (r < 0 || r >= static_cast<int>(grid.size()) || c < 0 || c >= kSupGridColumns) return;
    const QTableWidgetItem* item = stgSupIn->item(r, c);
    grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] =
        item ? FromQ(item->text()) : std::string();
  });
}

SupGrid TfrmRun::SupervisionGridTexts() const {
  // Returns a copy of the session's grid, not the table's items.
  return session_.SupervisionGrid;
}

std::optional<std::string> TfrmRun::LoadSupervisionGrid() {
  return session_.LoadSupervisionGrid();
}

std::optional<std::string> TfrmRun::SupervisionReinit() {
  return session_.SupervisionReinit();
}

void TfrmRun::SupervisionReset() {
  for (std::size_t k = 0; k < 4; ++k) {
    // A slot counts as watched only while supervising and when its ID is watched. Otherwise its
    // labels show "-". The missing count goes back to navy either way.
    const bool watched =
        session_.Supervising && session_.SupervisedIds.Watched(static_cast<int>(k));
    lblSupPhase[k]->setText(watched ? QStringLiteral("Wait..") : QStringLiteral("-"));
    for (QLabel* l : {lblSupNB[k], lblSupNF[k], lblSupMis[k]})
      l->setText(watched ? QStringLiteral("0") : QStringLiteral("-"));
    SetFontColour(lblSupMis[k], kNavy);
  }
  // The supervision timer ticks every 400 ms only while supervising, and RunStateChanged stops it
  // at Stopping.
  if (session_.Supervising) tmrSupervising->start(400);
}

void TfrmRun::SuperviseFrame(TRXREC& rec) {
  session_.SupervisedIds.SuperviseFrame(rec);
}

void TfrmRun::SupervisionTick() {
  session_.SupervisedIds.Tick();
}

void TfrmRun::ShowSupervision() {
  if (!session_.Supervising) return;
  for (std::size_t k = 0; k < 4; ++k) {
    const TSupervisedId& s = session_.SupervisedIds.Ids[k];
    lblSupPhase[k]->setText(ToQ(s.PhaseText));
    // A slot with no frames yet keeps the "0" or "-" that SupervisionReset gave its counters, and
    // only its phase text changes.
    if (s.FramesTotal == 0) continue;
    lblSupNF[k]->setText(QString::number(s.FramesTotal));
    lblSupNB[k]->setText(QString::number(s.BurstsTotal));
    lblSupMis[k]->setText(QString::number(s.MissingTotal));
    // A non-zero missing count turns red: 3 missing is red, 0 is navy.
    SetFontColour(lblSupMis[k], s.MissingTotal != 0 ? kRed : kNavy);
  }
}

void TfrmRun::LoadSupervisionFile(const std::string& path) {
  const SupFileResult file = ReadSupFile(path);
  // A missing file is passed over silently. A read error is shown, and the grid and file name stay
  // as they were.
  if (!file.exists) return;
  if (!file.error.empty()) {
    toolkit::ShowMessage(file.error);
    return;
  }
  SupervisionFileName = path;
  SupGrid& grid = session_.SupervisionGrid;
  // Every row gets exactly kSupGridColumns cells. A file row with fewer fields leaves the rest
  // empty, and fields past the column count are dropped.
  grid.assign(file.grid.size(), std::vector<std::string>(kSupGridColumns));
  for (std::size_t r = 0; r < file.grid.size(); ++r)
    for (std::size_t c = 0; c < file.grid[r].size() && c < kSupGridColumns; ++c)
      grid[r][c] = file.grid[r][c];
  // Blocking signals keeps cellChanged from writing each new item back into the grid just filled.
  const QSignalBlocker quiet(stgSupIn);  // the grid is the session's already
  stgSupIn->clearContents();
  stgSupIn->setRowCount(static_cast<int>(grid.size()));
  // Items are made only for cells the file row had. The others stay empty after clearContents.
  for (std::size_t r = 0; r < grid.size(); ++r)
    for (std::size_t c = 0; c < file.grid[r].size() && c < kSupGridColumns; ++c)
      stgSupIn->setItem(static_cast<int>(r), static_cast<int>(c),
                        new QTableWidgetItem(ToQ(grid[r][c])));
}

void TfrmRun::SaveSupervisionFile(const std::string& path) {
  // The file is written from the session's grid. cellChanged is what keeps that grid in step with
  // typed edits.
  const std::string error = WriteSupFile(path, SupervisionGridTexts());
  if (!error.empty()) toolkit::ShowMessage(error);
}

void TfrmRun::butSupLoadClick() {
  toolkit::FileDialogSpec OpenDialogSup = kSupDialog;
  const auto path = toolkit::OpenFileDialog(OpenDialogSup);
  if (!path) return;
  LoadSupervisionFile(*path);
  // This is set once a path was chosen, whether or not the file loaded. Save refuses to run until
  // it is set.
  session_.SupervisionGridShown = true;
  stgSupIn->show();
}

void TfrmRun::butSupSaveClick() {
  if (!session_.SupervisionGridShown) return;
  toolkit::FileDialogSpec SaveDialogSup = kSupDialog;
  // The last file's path is given as the dialog's starting point.
  SaveDialogSup.initialDir = SupervisionFileName;
  SaveDialogSup.confirmOverwrite = true;
  const auto path = toolkit::SaveFileDialog(SaveDialogSup);
  if (!path) return;
  // The name is kept before the write, so a failed write still becomes the next dialog's default.
  SupervisionFileName = *path;
  SaveSupervisionFile(*path);
}

void TfrmRun::scbSupScrollChange() {
  // The panel moves up by the scrollbar's value and keeps its x: a value of 120 puts its top at y
  // = -120.
  panSupScroll->move(panSupScroll->x(), -scbSupScroll->value());
}

void TfrmRun::butSupReinitClick() {
  // A message comes back only when the reinit went wrong, and it is shown in a box.
  if (auto error = SupervisionReinit()) toolkit::ShowMessage(*error);
}
