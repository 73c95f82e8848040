// The run window's view of the EMC and TSTLF test cycles: the Results list, the cycle's panels,
// the pause panel and the emulation panel, which show what the session's cycle tells.
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "boardlink/boards.h"
#include "frames/core/lf_analysis.h"
#include "model/configuration.h"
#include "run/core/decoder.h"
#include "run/core/emc_cycle.h"
#include "run/image_index.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/controller/test_controller.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

namespace {

// Builds the EMC pause panel and the controller emulation panel, then keeps them and the Results
// list in step with the session's test cycle. The session owns the state: PausePanelShown,
// PauseFrame, the RF request, ResultLines and the controller history. The handlers for what the
// session tells (TestCycleStarted, PausePanelChanged, ResultLinesChanged and the others) copy that
// state into the widgets. Operator clicks only forward to the session or its TestCycle, which
// answers through those same handlers. BuildEMCPanels must run before any handler, because each
// one dereferences widgets it creates; it also relies on lstEXTDatas, cboEMCInterFrame,
// butEMCPause, butRecalibDirect and panDebug existing already. Edits made in the pause panel are
// written back into session_.PauseFrame by PausePanelEdited.
QPushButton* PanelButton(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(name);
  b->setGeometry(x, y, 70, 24);
  return b;
}

// A null name leaves the label without an object name; only labels read back later get one. The
// height is always 20 px and the width is given by the caller.
QLabel* PanelLabel(QWidget* parent, const char* name, const char* text, int x, int y, int w) {
  auto* l = new QLabel(QString::fromLatin1(text), parent);
  if (name) l->setObjectName(name);
  l->setGeometry(x, y, w, 20);
  return l;
}

// The lines of the Results list drawn by their content.
class ResultLineDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // ResultLineStyle chooses bold, underline and colour from the line's own text and its selection
  // state. save and restore keep this font and pen from reaching the items painted after this one.
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const std::string text = FromQ(index.data().toString());
    const bool selected = option.state & QStyle::State_Selected;
    const ResultLineLook look = ResultLineStyle(text, selected);
    painter->save();
    // The whole cell is filled first, so the text is drawn on a clean background whether or not
    // the row is selected.
    painter->fillRect(option.rect, selected ? option.palette.highlight() : option.palette.base());
    QFont font = option.font;
    font.setBold(look.Bold);
    font.setUnderline(look.Underline);
    painter->setFont(font);
    QColor colour =
        selected ? option.palette.highlightedText().color() : option.palette.text().color();
    // Green and Red replace the palette colour even on a selected row; any other look keeps the
    // text or highlighted-text colour of the palette.
    if (look.Colour == ResultLineLook::Green) colour = QColor(0, 128, 0);
    if (look.Colour == ResultLineLook::Red) colour = QColor(255, 0, 0);
    painter->setPen(colour);
    painter->drawText(option.rect.adjusted(0, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data().toString());
    painter->restore();
  }
};

}  // namespace

void TfrmRun::BuildEMCPanels() {
  // The list is the delegate's parent, so the delegate is destroyed together with the list.
  lstEXTDatas->setItemDelegate(new ResultLineDelegate(lstEXTDatas));
  // The checkbox is created beside the list, in the list's parent, and joins that parent's layout
  // only when it has one. It starts checked, and ResultLinesChanged reads it on every added or
  // scrolled line.
  chkEXTAutoScroll = new QCheckBox(QStringLiteral("Autoscroll"), lstEXTDatas->parentWidget());
  chkEXTAutoScroll->setObjectName("chkEXTAutoScroll");
  chkEXTAutoScroll->setChecked(true);
  if (auto* box = lstEXTDatas->parentWidget()->layout()) box->addWidget(chkEXTAutoScroll);

  // The pause panel, moved by dragging its caption.
  panEMCPause = new QFrame(this);
  panEMCPause->setObjectName("panEMCPause");
  panEMCPause->setFrameShape(QFrame::Panel);
  panEMCPause->setAutoFillBackground(true);
  panEMCPause->setGeometry(300, 120, 330, 130);
  // The panel starts hidden; PausePanelChanged shows it when session_.PausePanelShown is set.
  panEMCPause->hide();
  PanelLabel(panEMCPause, nullptr, "EMC Pause", 6, 2, 120);
  cboEMCManualFrames = new QComboBox(panEMCPause);
  cboEMCManualFrames->setObjectName("cboEMCManualFrames");
  cboEMCManualFrames->setGeometry(6, 26, 150, 22);
  lblEMCInterFrame = PanelLabel(panEMCPause, "lblEMCInterFrame", "Interframe", 164, 26, 70);
  // The existing interframe combo is moved into the pause panel. Reparenting hides a Qt widget, so
  // show() is needed or the combo stays invisible.
  cboEMCInterFrame->setParent(panEMCPause);
  cboEMCInterFrame->setGeometry(236, 26, 60, 22);
  cboEMCInterFrame->show();
  lblEMCms = PanelLabel(panEMCPause, "lblEMCms", "ms", 300, 26, 24);
  butEMCSend = PanelButton(panEMCPause, "butEMCSend", "Send", 6, 54);
  butEMCSendStop = PanelButton(panEMCPause, "butEMCSendStop", "Stop", 80, 54);
  // The Stop button is shown only while session_.PauseSendStopShown is set, as PausePanelChanged
  // applies it.
  butEMCSendStop->hide();
  butResCycle = PanelButton(panEMCPause, "butResCycle", "Restart", 250, 54);
  butRFOFF = PanelButton(panEMCPause, "butRFOFF", "RF OFF", 6, 90);
  butRFON = PanelButton(panEMCPause, "butRFON", "RF ON", 80, 90);
  lblRFOFF_Status = PanelLabel(panEMCPause, "lblRFOFF_Status", "", 156, 92, 170);

  // The emulation of the test controller ("+EMUL").
  PanelLabel(panDebug, nullptr, "Emulation", 6, 2, 100);
  // Each entry pairs the member to fill with its object name. captions follows the same order, and
  // the loop's count of 5 must match both arrays.
  const std::pair<QPushButton**, const char*> emul[] = {{&butEmulInit, "butEmulInit"},
                                                        {&butEmulTrig, "butEmulTrig"},
                                                        {&butEmulRfOff, "butEmulRfOff"},
                                                        {&butEmulRfOn, "butEmulRfOn"},
                                                        {&butEmulStop, "butEmulStop"}};
  const char* captions[] = {"INIT", "TRIG", "RFOFF:OK", "RFON:OK", "STOP"};
  for (int i = 0; i < 5; ++i) {
    *emul[i].first = PanelButton(panDebug, emul[i].second, captions[i], 6, 24 + 26 * i);
  }
  PanelLabel(panDebug, nullptr, "COM RX", 84, 24, 60);
  lstControleur = new QListWidget(panDebug);
  lstControleur->setObjectName("lstControleur");
  lstControleur->setGeometry(84, 44, 210, 90);
  // The prefilled text is only a starting value; butDtlgClick copies whatever the field holds at
  // the moment of the click.
  txtDtlg = new QLineEdit(QStringLiteral("2.61950000E+01 , 00000000.017 , 104 , 0"), panDebug);
  txtDtlg->setObjectName("txtDtlg");
  txtDtlg->setGeometry(6, 160, 230, 22);
  butDtlg = PanelButton(panDebug, "butDtlg", "OK", 240, 160);
  butDtlg->resize(54, 24);

  // Each connection uses the window as its context, so it is removed when the window is destroyed.
  QObject::connect(butEMCPause, &QPushButton::clicked, this, [this] { butEMCPauseClick(); });
  QObject::connect(butResCycle, &QPushButton::clicked, this, [this] { butResCycleClick(); });
  // A frame change must both update the request and show or hide the interframe controls, which is
  // why it goes through cboEMCManualFramesChange.
  QObject::connect(cboEMCManualFrames, &QComboBox::currentIndexChanged, this,
                   [this] { cboEMCManualFramesChange(); });
  // Both signals are connected so that a value picked from the list and a value typed into the
  // field each reach session_.PauseFrame.Interframe.
  QObject::connect(cboEMCInterFrame, &QComboBox::currentTextChanged, this,
                   [this] { PausePanelEdited(); });
  QObject::connect(cboEMCInterFrame, &QComboBox::editTextChanged, this,
                   [this] { PausePanelEdited(); });
  QObject::connect(butEMCSend, &QPushButton::clicked, this, [this] { butEMCSendClick(); });
  QObject::connect(butEMCSendStop, &QPushButton::clicked, this, [this] { butEMCSendStopClick(); });
  QObject::connect(butRecalibDirect, &QPushButton::clicked, this, [this] { butRecalClick(); });
  QObject::connect(butRFOFF, &QPushButton::clicked, this, [this] { butRFOFFClick(); });
  QObject::connect(butRFON, &QPushButton::clicked, this, [this] { butRFONClick(); });
  QObject::connect(butEmulInit, &QPushButton::clicked, this, [this] { butEmulInitClick(); });
  QObject::connect(butEmulTrig, &QPushButton::clicked, this, [this] { butEmulTrigClick(); });
  QObject::connect(butEmulRfOff, &QPushButton::clicked, this, [this] { butEmulRfOffClick(); });
  QObject::connect(butEmulRfOn, &QPushButton::clicked, this, [this] { butEmulRfOnClick(); });
  QObject::connect(butEmulStop, &QPushButton::clicked, this, [this] { butEmulStopClick(); });
  QObject::connect(butDtlg, &QPushButton::clicked, this, [this] { butDtlgClick(); });
}

// ---- What the session's cycle tells ----

void TfrmRun::TestCycleStarted() {
  // The Results list is emptied at every cycle start; the pause panel and the RF controls are then
  // resynced from the session.
  lstEXTDatas->clear();
  PausePanelChanged();
  RFRequestChanged();
  // The pause panel chooses among the manual frames: the session's pause request says which.
  const QSignalBlocker quiet(cboEMCManualFrames);
  cboEMCManualFrames->clear();
  for (const std::string& name : session_.ManualFrame.Frames)
    cboEMCManualFrames->addItem(ToQ(name));
  // The index comes from the session's pause request, not from the user, so the combo shows the
  // frame the session already holds.
  cboEMCManualFrames->setCurrentIndex(session_.PauseFrame.FrameIndex);
  // This call is needed explicitly because the signal that would normally run it was blocked
  // above.
  ShowPauseFrameKind();
}

void TfrmRun::CycleTextShown(CycleText which, const std::string& text) {
  // In TSTLF mode the status and cycle texts go to their own labels; the phase and
  // next-recalibration texts always share one label each.
  const bool tstlf = session_.Settings.RunMode == LFMode::TSTLF;
  QLabel* label = nullptr;
  switch (which) {
    case CycleText::Status:
      label = tstlf ? lblTSTLFStatus : lblStatus;
      break;
    case CycleText::Phase:
      label = lblPhase;
      break;
    case CycleText::Cycle:
      label = tstlf ? lblTSTLFCycle : lblEMCCycle;
      break;
    case CycleText::NextRecalibration:
      label = lblEMCNextRecalib;
      break;
  }
  label->setText(ToQ(text));
}

void TfrmRun::PhaseErrorsShown(int phase, const std::string& text) {
  // phase & 3 folds any phase into 0..3: for example, 5 gives 1 and -1 gives 3. A slot with no
  // label ignores the text.
  if (QLabel* l = PhaseErrorLabels[static_cast<std::size_t>(phase & 3)]) l->setText(ToQ(text));
}

// The session has already changed ResultLines before this is called. Added appends the last line
// and Scrolled adds nothing, and both fall through to the autoscroll. LastRewritten and Cleared
// return before it, so they never move the selection.
void TfrmRun::ResultLinesChanged(ResultLinesChange change) {
  const std::vector<std::string>& lines = session_.ResultLines;
  switch (change) {
    case ResultLinesChange::Added:
      lstEXTDatas->addItem(ToQ(lines.back()));
      break;
    case ResultLinesChange::LastRewritten:
      // On an empty list item(-1) returns null, and the rewrite is then skipped.
      if (QListWidgetItem* last = lstEXTDatas->item(lstEXTDatas->count() - 1))
        last->setText(ToQ(lines.back()));
      return;
    case ResultLinesChange::Cleared:
      lstEXTDatas->clear();
      return;
    case ResultLinesChange::Scrolled:
      break;
  }
  // With Autoscroll checked, selecting the last row brings it into view.
  if (chkEXTAutoScroll->isChecked() && lstEXTDatas->count() > 0)
    lstEXTDatas->setCurrentRow(lstEXTDatas->count() - 1);
}

void TfrmRun::PausePanelChanged() {
  const bool shown = session_.PausePanelShown;
  // The panel is toggled only when its visibility disagrees with the session, so a panel that is
  // already shown is not raised again on every call.
  if (panEMCPause->isHidden() == shown) {
    panEMCPause->setVisible(shown);
    if (shown) panEMCPause->raise();
  }
  butEMCSendStop->setVisible(session_.PauseSendStopShown);
  butEMCPause->setEnabled(session_.CycleButtonsEnabled);
  butRecalibDirect->setEnabled(session_.CycleButtonsEnabled);
  // The text is compared before it is set, because setting an equal value would still fire the
  // change signals into PausePanelEdited and rewrite the request from the combos.
  if (FromQ(cboEMCInterFrame->currentText()) != session_.PauseFrame.Interframe)
    cboEMCInterFrame->setCurrentText(ToQ(session_.PauseFrame.Interframe));
}

void TfrmRun::RFRequestChanged() {
  butRFOFF->setEnabled(session_.RFButtonsEnabled);
  butRFON->setEnabled(session_.RFButtonsEnabled);
  lblRFOFF_Status->setText(ToQ(session_.RFRequestStatus));
}

void TfrmRun::ControllerLinesChanged() {
  lstControleur->clear();
  // The list is rebuilt from the full ControllerHistory every time, rather than appended to.
  for (const std::string& line : session_.Controller().ControllerHistory)
    lstControleur->addItem(ToQ(line));
}

// ---- Operator controls ----

void TfrmRun::butEMCPauseClick() {
  // The click changes nothing in the window itself; the cycle answers through the handlers above.
  session_.TestCycle().PauseClick();
}

void TfrmRun::butResCycleClick() {
  session_.TestCycle().RestartClick();
}

void TfrmRun::butRecalClick() {
  session_.TestCycle().RecalibrateClick();
}

void TfrmRun::PausePanelEdited() {
  PauseFrameRequest& r = session_.PauseFrame;
  // All three fields are copied from the widgets, whichever one changed, so the request always
  // matches the panel as a whole.
  r.FrameIndex = cboEMCManualFrames->currentIndex();
  r.Frame = FromQ(cboEMCManualFrames->currentText());
  r.Interframe = FromQ(cboEMCInterFrame->currentText());
}

void TfrmRun::ShowPauseFrameKind() {
  // entry is null when no LF frame exists at the index, for example -1 on an empty combo. The
  // interframe controls are then hidden, as they are for any non-data frame.
  const TLFEMI* entry = LFFrameEntryAt(session_.PauseFrame.FrameIndex);
  const bool data = entry && entry->IsData;
  for (QWidget* w : std::initializer_list<QWidget*>{lblEMCInterFrame, cboEMCInterFrame, lblEMCms})
    w->setVisible(data);
}

void TfrmRun::cboEMCManualFramesChange() {
  // The request is updated first so that ShowPauseFrameKind reads the newly chosen FrameIndex.
  PausePanelEdited();
  ShowPauseFrameKind();
}

void TfrmRun::butEMCSendClick() {
  session_.PauseSend();
}

void TfrmRun::butEMCSendStopClick() {
  session_.PauseSendStop();
}

bool TfrmRun::butRFOFFClick() {
  // true asks for RF OFF and false for RF ON; the button returns whatever the session answers.
  return session_.RFRequest(true);
}

bool TfrmRun::butRFONClick() {
  return session_.RFRequest(false);
}

// The emulation buttons stand for the controller: the line is taken at the next read.
void TfrmRun::butEmulInitClick() {
  session_.EmulateControllerLine("INIT\r");
}
void TfrmRun::butEmulTrigClick() {
  session_.EmulateControllerLine("TRIG_100_48V/m_vertical_AM\r");
}
void TfrmRun::butEmulRfOffClick() {
  session_.EmulateControllerLine("RFOFF:OK\r");
}
void TfrmRun::butEmulRfOnClick() {
  session_.EmulateControllerLine("RFON:OK\r");
}
void TfrmRun::butEmulStopClick() {
  session_.EmulateControllerLine("STOP\r");
}

void TfrmRun::butDtlgClick() {
  // The field is copied exactly as typed; nothing here checks its format.
  session_.DtlgTestInput = FromQ(txtDtlg->text());
}
