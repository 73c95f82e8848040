// The session's pipeline in the run window: the acquisition timer, the attribution, and the
// view that shows the rows.
#include "run/tfrm_run_engine.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <algorithm>

#include "boardlink/boards.h"
#include "model/configuration.h"
#include "run/core/receive_ring.h"
#include "run/image_index.h"
#include "run/tfra_graphic.h"
#include "session/run_engine.h"
#include "session/run_host.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/program_args.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

namespace {

// Shows the session's result rows in the run window and forwards the window's pipeline calls to
// the session's engine. After CreateResultsView, ResultsView is the RowView through which
// Engine->Rows fills lstFull, lstID, lstDatas, lstGraphic and the gauge frames. Between
// BeginRowBurst and EndRowBurst, Hold switches off repaints of each list viewport that changes,
// and AutoScroll defers the selection of the last row. EndRowBurst then applies the deferred
// scrolls and releases the held viewports, either at once or kListPaintMs after the previous
// release, through ArmRelease or a single-shot timer. datasEntry_ and datasCount_ record which ID
// entry lstDatas shows, so that AddIdRow can either append a row or rebuild the list.
QListWidgetItem* RowListItem(const RowItem& row) {
  auto* item = new QListWidgetItem(ToQ(row.Text));
  // The row's channel is stored on the item under Qt::UserRole, so the item carries it along with
  // its text.
  item->setData(Qt::UserRole, row.Channel);
  return item;
}

}  // namespace

// The view keeps a reference to the window and must not outlive it.
TfrmRun::ResultsView::ResultsView(TfrmRun& window) : run(window) {}

void TfrmRun::ResultsView::ShowRowsNotSaved() {
  QLabel* lamp = run.lblRowsNotSaved;
  const RowFileWatch& watch = run.session_.Engine->FileWatch;
  // The lamp is shown only while the watch is failing, and its tooltip then gives the number of
  // rows lost.
  lamp->setVisible(watch.Failing());
  if (watch.Failing())
    lamp->setToolTip(QStringLiteral("Result rows are not being saved: %1 not saved (see the log)")
                         .arg(watch.LostRows()));
}

void TfrmRun::ResultsView::Release() {
  // The held viewports are repainted, and datasEntry_ = -1 makes the next AddIdRow rebuild
  // lstDatas rather than append to it.
  ReleaseRows();
  datasEntry_ = -1;
}

void TfrmRun::ResultsView::ScrollGauges() {
  for (TfraGraphic* frame : run.GaugeFrames)
    // The frame's own flag: its tab, or the window, may be off screen.
    if (frame && !frame->isHidden()) frame->ScrollHistory();
}

void TfrmRun::ResultsView::AddFullRow(const RowItem& row, int maxItems) {
  QListWidget* list = run.lstFull;
  // The list is held before the add, so inside a burst the new item triggers no repaint.
  Hold(list);
  list->addItem(RowListItem(row));
  while (list->count() > maxItems && list->count() > 0) delete list->takeItem(0);
  AutoScroll(list, run.chkAutoScrollFull);
  run.lblNbFull->setText(QString::number(list->count()));
}

void TfrmRun::ResultsView::RepaintBargraph() {
  // This only schedules a repaint of the bargraph's viewport; its items are not changed.
  run.lstGraphic->viewport()->update();
}

namespace {
std::string BarLine(const ResultRows& rows, int j) {
  const auto k = static_cast<std::size_t>(j);
  // The line has the form ";text;rows;display", so "A", 12 and "x" give ";A;12;x". j must be a
  // valid index into all three vectors.
  return ";" + rows.IdTexts[k] + ";" + std::to_string(rows.IdRows[k]) + ";" + rows.IdDisplay[k];
}
}  // namespace

void TfrmRun::ResultsView::AddBar() {
  // A new bar starts with empty text until RewriteBar fills it.
  run.lstGraphic->addItem(QString());
}

void TfrmRun::ResultsView::RewriteBar(int j) {
  // A j with no item is ignored, and BarLine is then never called.
  if (QListWidgetItem* item = run.lstGraphic->item(j))
    item->setText(ToQ(BarLine(run.session_.Engine->Rows, j)));
}

void TfrmRun::ResultsView::AddIdLine(const std::string& id) {
  // When datasEntry_ equals the index the new ID takes, lstDatas was tracking that entry; it is
  // forgotten so that the next AddIdRow rebuilds the list.
  if (datasEntry_ == run.lstID->count()) datasEntry_ = -1;  // a new ID in that entry
  run.lstID->addItem(ToQ(id));
}

void TfrmRun::ResultsView::SetIdLine(int j, const std::string& id) {
  if (datasEntry_ == j) datasEntry_ = -1;  // another ID in that entry now
  if (QListWidgetItem* item = run.lstID->item(j)) item->setText(ToQ(id));
}

int TfrmRun::ResultsView::SelectedId() {
  // Returns -1 when no ID is selected.
  return run.lstID->currentRow();
}

void TfrmRun::ResultsView::ShowIdRows(int j, const std::deque<RowItem>& rows) {
  QListWidget* list = run.lstDatas;
  Hold(list);
  list->clear();
  for (const RowItem& row : rows) list->addItem(RowListItem(row));
  // The entry and the count are recorded so that AddIdRow can tell whether lstDatas still shows
  // exactly these rows.
  datasEntry_ = j;
  datasCount_ = list->count();
  run.lblNbID->setText(QString::number(list->count()));
  AutoScroll(list, run.chkAutoScrollDatas);
}

void TfrmRun::ResultsView::AddIdRow(int j, const RowItem& row, int maxItems) {
  QListWidget* list = run.lstDatas;
  // Anything else than this entry's rows before this one (another entry, a list emptied or
  // refilled meanwhile) is shown afresh.
  if (j != datasEntry_ || list->count() != datasCount_ || j < 0 || j >= ResultRows::kIdEntries)
    return ShowIdRows(j, run.session_.Engine->Rows.IdLists[static_cast<std::size_t>(j)]);
  Hold(list);
  list->addItem(RowListItem(row));
  while (list->count() > maxItems && list->count() > 0) delete list->takeItem(0);
  // The count is stored again after the trim, so the next call's count check compares against what
  // the list really holds.
  datasCount_ = list->count();
  run.lblNbID->setText(QString::number(list->count()));
  AutoScroll(list, run.chkAutoScrollDatas);
}

void TfrmRun::ResultsView::BeginRowBurst() {
  burst_ = true;
}

void TfrmRun::ResultsView::EndRowBurst() {
  burst_ = false;
  // The deferred scrolls are applied once each; QPointer skips any list or box destroyed during
  // the burst.
  for (const auto& [list, box] : scrolls_)
    if (list && box) AutoScroll(list, box);
  scrolls_.clear();
  if (held_.empty()) return;
  // wait is the time left until kListPaintMs have passed since the previous release. Released 50
  // ms ago gives 150 ms; released 250 ms ago gives a negative wait, so the rows are released at
  // once.
  const auto wait = released_ + std::chrono::milliseconds(kListPaintMs) - PaintClock();
  if (wait <= std::chrono::steady_clock::duration::zero()) return ReleaseRows();
  // Only one release is ever pending; later bursts before it fires do not rearm it.
  if (releasePending_) return;
  releasePending_ = true;
  // The wait is rounded up so the release never comes before the 200 ms are up; for example, 149.2
  // ms becomes 150.
  const int ms = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
  if (ArmRelease) return ArmRelease(ms);
  // The timer is created on first use and owned by the window. It is reused for every later wait.
  if (!releaseTimer_) {
    releaseTimer_ = new QTimer(&run);
    releaseTimer_->setSingleShot(true);
    QObject::connect(releaseTimer_, &QTimer::timeout, &run, [this] { ReleaseRows(); });
  }
  releaseTimer_->start(ms);
}

void TfrmRun::ResultsView::ReleaseRows() {
  // Stopping the timer means a direct release also cancels one that is still pending.
  if (releaseTimer_) releaseTimer_->stop();
  releasePending_ = false;
  // The release time is stamped here for the next EndRowBurst to measure from.
  released_ = PaintClock();
  for (const QPointer<QWidget>& w : held_)
    if (w) w->setUpdatesEnabled(true);  // and one repaint
  held_.clear();
}

void TfrmRun::ResultsView::AutoScroll(QListWidget* list, QCheckBox* box) {
  // In a burst the last row is selected once, at its end: selecting lays the list out.
  if (burst_) {
    if (std::find_if(scrolls_.begin(), scrolls_.end(),
                     [list](const auto& s) { return s.first == list; }) == scrolls_.end())
      scrolls_.emplace_back(list, box);
    return;
  }
  if (box->isChecked() && list->count() > 0) list->setCurrentRow(list->count() - 1);
}

void TfrmRun::ResultsView::Hold(QListWidget* list) {
  // Only the rows are held: the scroll bars repaint when they change. A hidden list does not
  // paint anyway; one held already has its updates off.
  QWidget* rows = list->viewport();
  // A viewport is held only inside a burst, and at most once, because one already held has its
  // updates off.
  if (!burst_ || !rows->isVisible() || !rows->updatesEnabled()) return;
  rows->setUpdatesEnabled(false);
  held_.emplace_back(rows);
}

void TfrmRun::ResultsView::ShowGauge(int j, const std::string& id) {
  // Out-of-range slots are ignored; the frame's lblID is set before imgOuvrirClick and show.
  if (j < 0 || j >= static_cast<int>(run.GaugeFrames.size())) return;
  TfraGraphic* frame = run.GaugeFrames[static_cast<std::size_t>(j)];
  frame->lblID->setText(ToQ(id));
  frame->imgOuvrirClick();
  frame->show();
}

void TfrmRun::ResultsView::UpdateGauge(int j, const std::string& plotText,
                                       const std::array<std::string, 4>& names,
                                       const std::array<std::string, 4>& values,
                                       const std::array<bool, 4>& shown) {
  if (j < 0 || j >= static_cast<int>(run.GaugeFrames.size())) return;
  run.GaugeFrames[static_cast<std::size_t>(j)]->UpdateValues(run.Meter(), plotText, names, values,
                                                             shown);
}

// ---- The window's entry points ----

GaugeMeter TfrmRun::Meter() const {
  // The gauge scale is built from the session's checked meter values each time it is asked for.
  return GaugeMeter{session_.CheckedValues.MeterMin, session_.CheckedValues.MeterScale,
                    session_.CheckedValues.MeterStep};
}

void TfrmRun::CreateResultsView() {
  Results = std::make_unique<ResultsView>(*this);
  // The view registers itself with Engine->Rows; rows reach the widgets only after this call.
  session_.Engine->Rows.SetView(Results.get());
}

void TfrmRun::CopyDescription(int slot, int index) {
  session_.Engine->Acq.CopyDescription(slot, index);
}

void TfrmRun::SliceSamples(int channel, int level) {
  session_.Engine->Acq.SliceSamples(channel, level);
}

void TfrmRun::DecodeSymbols(TRXREC& rec) {
  session_.Engine->Pipeline.DecodeSymbols(rec);
}

bool TfrmRun::DecodeFrame(TRXREC& rec, int channel) {
  return session_.Engine->Pipeline.DecodeFrame(rec, channel);
}

std::string TfrmRun::FieldValue(TRXREC& rec, int field, int firstBit) {
  return session_.Engine->Decoder.FieldValue(rec, field, firstBit);
}

std::string TfrmRun::ComputedValue(TRXREC& rec, int k) {
  return session_.Engine->Decoder.ComputedValue(rec, k);
}

bool TfrmRun::IDInFilterList(const std::string& id) const {
  return session_.Engine->Decoder.IDInFilterList(id);
}

std::string TfrmRun::TimePrefix(const TRXREC* rec) const {
  // The prefix is derived from the acquisition's current SampleCount together with rec.
  return session_.Engine->Rows.TimePrefix(session_.Engine->Acq.SampleCount, rec);
}

void TfrmRun::WriteResultRow(int channel, TRXREC& rec, bool accepted) {
  session_.Engine->Pipeline.WriteResultRow(channel, rec, accepted);
}

void TfrmRun::WriteEventRow(const EventRow& row) {
  session_.WriteEventRow(row);
}

void TfrmRun::tmrAcquisitionsTimer() {
  session_.tmrAcquisitionsTimer();
}
