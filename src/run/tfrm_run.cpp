/*
 * Builds the run window and keeps it in step with the run session. It holds a title strip of
 * lamps, four channel frames, one panel per run mode stacked in the strip below them, and tabbed
 * pages for the result lists, eight gauge frames and the supervision grid, with floating panels
 * above. The session drives it as an observer (lamps, results folder, silence count, messages),
 * and four window timers call the periodic handlers. The manual-frame controls and
 * session_.ManualFrame mirror each other, guarded against writing back while being filled.
 * LayOutPages sizes the pages and the emulation panel on every resize; closing stops every timer
 * before the engine's lists are released.
 */
#include "run/tfrm_run.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <ctime>

#include "boardlink/boards.h"
#include "boardlink/tx_link.h"
#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "model/configuration.h"
#include "platform/serial_port.h"
#include "run/core/emc_cycle.h"
#include "run/core/mm_timer.h"
#include "run/image_index.h"
#include "run/tfra_graphic.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_run_engine.h"
#include "runconf/controller/test_controller.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/core/program_args.h"
#include "toolkit/key_state.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::ToQ;

// A "+SMALL" height outside this range would leave no usable page or a page far off the screen.
constexpr int kMinPageHeight = 100;
constexpr int kMaxPageHeight = 4000;
constexpr int kPanelTop = 92;
constexpr int kPanelHeight = 100;
// Pages begin 4 px below the mode panels: 92 + 100 + 4 = 196.
constexpr int kPageTop = kPanelTop + kPanelHeight + 4;
// Together with kPageTop this gives the window's minimum height, 196 + 230 = 426.
constexpr int kMinListPageHeight = 230;
// The mode panels reach x = 760 (the EMC pause controls); the pages are as wide as the window.
constexpr int kMinPageWidth = 772;
// Between the pages and the emulation panel beside them.
constexpr int kEmulationGap = 5;

// Every label is 20 px high; a null name leaves a caption unnamed.
QLabel* Label(QWidget* parent, const char* name, const char* text, int x, int y, int w = 110) {
  auto* l = new QLabel(ToQ(text), parent);
  if (name) l->setObjectName(name);
  l->setGeometry(x, y, w, 20);
  return l;
}

// A caption and its value label, which shows "-" until a run fills it.
QLabel* Value(QWidget* parent, const char* caption, const char* name, int x, int y) {
  QLabel* c = Label(parent, nullptr, caption, x, y);
  // The caption keeps its 110 px unless its text needs more, and the value label starts 2 px after
  // it: a caption whose text needs 130 px puts the value at x + 132.
  c->resize(std::max(c->width(), c->sizeHint().width()), c->height());
  return Label(parent, name, "-", x + c->width() + 2, y, 150);
}

QPushButton* Button(QWidget* parent, const char* name, const char* text, int x, int y) {
  auto* b = new QPushButton(ToQ(text), parent);
  b->setObjectName(name);
  b->setGeometry(x, y, 70, 24);
  return b;
}

QComboBox* Combo(QWidget* parent, const char* name, int x, int y, int w) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setGeometry(x, y, w, 24);
  // Free text as well as the items: "0" frames (continuous) is not an item.
  c->setEditable(true);
  return c;
}

QFrame* Panel(QWidget* parent, const char* name) {
  // Panels fill their background, so a raised panel hides the ones stacked at the same place.
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameShape(QFrame::StyledPanel);
  f->setAutoFillBackground(true);
  return f;
}

// A floating panel comes in front of whatever was raised since it was last shown.
QTimer* NewTimer(QObject* parent, const char* name, int ms) {
  // Timers are created stopped with the given interval; the constructor starts the LED,
  // performance and endurance timers, but not the supervising one.
  auto* t = new QTimer(parent);
  t->setObjectName(name);
  t->setInterval(ms);
  return t;
}

std::string Name(const char* base, int n) {
  // For example, Name("shaCh", 1) gives "shaCh1".
  return base + std::to_string(n);
}

// The digits that immediately follow "+SMALL" in the first argument; -1 when there are none.
int SmallPageHeight() {
  // A zero or negative result leaves LayOutPages to follow the window height.
  return toolkit::SwitchNumber(toolkit::FirstArgument(), "+SMALL", kMinPageHeight, kMaxPageHeight);
}

}  // namespace

TfrmRun::TfrmRun(model::Configuration& config, boardlink::Boards& boards, TLFFrameTable& lfFrames,
                 RunSession& session, TfrmAlert& alert, TfrmLOS& los, TfrmLOSM& losm, RunHost& host)
    : TForm("frmRun", " "),
      config_(config),
      boards_(boards),
      lfFrames_(lfFrames),
      alert_(alert),
      los_(los),
      losm_(losm),
      host_(host),
      session_(session) {
  // Registered before the window is built; the destructor removes it.
  session_.AddObserver(this);
  resize(1022, 598);
  // Besides the system menu, only a minimize button is asked for.
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint);

  // Title strip.
  butRun = Button(this, "butRun", "START", 8, 6);
  butRun->resize(100, 28);
  shaRun = new QFrame(this);
  shaRun->setObjectName("shaRun");
  shaRun->setGeometry(114, 8, 24, 24);
  shaRun->setFrameShape(QFrame::Box);
  BuildLFPanel();
  lblLOS = Label(this, "lblLOS", "LSE", 596, 10, 30);
  lblLOS->hide();
  imgAlertON = Label(this, "imgAlertON", "Alert", 630, 10, 40);
  imgAlertON->hide();
  imgLF = Label(this, "imgLF", "", 484, 10, 16);
  lblRowsNotSaved = Label(this, "lblRowsNotSaved", "Rows not saved", 676, 10, 100);
  lblRowsNotSaved->setAlignment(Qt::AlignCenter);
  lblRowsNotSaved->setStyleSheet(
      QStringLiteral("background: rgb(255, 0, 0); color: white; font-weight: bold;"));
  lblRowsNotSaved->hide();
  lblLED_TX = Label(this, "lblLED_TX", "Tx", 504, 10, 20);
  imgOrvoTx = Label(this, "imgOrvoTx", "", 526, 10, 16);
  lblLED_RX = Label(this, "lblLED_RX", "Rx", 550, 10, 20);
  imgOrvoRx = Label(this, "imgOrvoRx", "", 572, 10, 16);
  butDebug = Button(this, "butDebug", "Debug", 940, 6);
  butDebug->hide();

  // Channel strip.
  const char* receivers[] = {"Ext", "1", "2", "3"};
  QLabel* receiverLabels[4];
  for (int i = 0; i < 4; ++i) {
    // Channel frames are 144 px wide on a 150 px pitch, at x = 8, 158, 308 and 458.
    const int x = 8 + i * 150;
    shaCh[i] = new QFrame(this);
    shaCh[i]->setObjectName(ToQ(Name("shaCh", i + 1)));
    shaCh[i]->setGeometry(x, 42, 144, 46);
    shaCh[i]->setFrameShape(QFrame::Box);
    shaCh[i]->setAutoFillBackground(true);
    // The receiver caption has the whole first line, the lamps sit beside the channel number.
    lblChannel[i] = Label(shaCh[i], Name("lblChannel", i + 1).c_str(),
                          ("Channel " + std::to_string(i + 1)).c_str(), 4, 2, 136);
    receiverLabels[i] =
        Label(shaCh[i], Name("lblRecepteur", i + 1).c_str(), receivers[i], 4, 22, 60);
    imgCh[i] = Label(shaCh[i], Name("imgCh", i + 1).c_str(), "", 90, 24, 20);
    // Only channels 2 to 4 get an imgAskFsk label, so imgAskFsk[0] belongs to channel 2.
    if (i > 0)
      imgAskFsk[i - 1] = Label(shaCh[i], Name("imgAskFsk", i + 1).c_str(), "", 116, 24, 20);
  }
  // Only channel 1's caption is watched; eventFilter turns its double click into
  // lblChannel1DblClick and consumes it.
  lblChannel[0]->installEventFilter(this);
  lblRecepteur1 = receiverLabels[0];
  lblRecepteur2 = receiverLabels[1];
  lblRecepteur3 = receiverLabels[2];
  lblRecepteur4 = receiverLabels[3];

  BuildModePanels();
  BuildPages();
  // A column width the user drags (or the program sets) is the RUN record's.
  QObject::connect(lstGraphic->Header(), &QHeaderView::sectionResized, this,
                   [this](int section, int, int size) {
                     model::RunPageSettings& run = config_.run;
                     // Sections 0 to 2 map to TabG0 to TabG2; a resize of any other column is not
                     // stored.
                     if (section == 0) run.TabG0 = size;
                     if (section == 1) run.TabG1 = size;
                     if (section == 2) run.TabG2 = size;
                   });
  // When the Run section changes, ShowRunPage reapplies the stored widths and the LF level;
  // observer_ holds the subscription.
  observer_ = config_.Observe(model::Section::Run, [this] { ShowRunPage(); });

  // Hidden movable panels.
  panInformations = Panel(this, "panInformations");
  panInformations->setGeometry(620, 42, 200, 60);
  panInformations->hide();
  auto* info = new QFormLayout(panInformations);
  auto counter = [this, info](const char* name, const char* caption) {
    // Each counter starts at "0", with its caption in the form's left column.
    auto* l = new QLabel(QStringLiteral("0"), panInformations);
    l->setObjectName(name);
    info->addRow(ToQ(caption), l);
    return l;
  };
  lblBoucle = counter("lblBoucle", "Reads max :");
  lblBouclesCourant = counter("lblBouclesCourant", "Reads :");
  lblBoucleMsg = counter("lblBoucleMsg", "Blocks max :");
  lblBouclesCourantMsg = counter("lblBouclesCourantMsg", "Blocks :");
  lblNoRecept = counter("lblNoRecept", "No reception :");
  lblDirectory = new QLabel(panInformations);
  lblDirectory->setObjectName("lblDirectory");
  info->addRow(lblDirectory);
  // Placed at 0, 0 because the form layout moves both buttons into its last row.
  butRazInformations = Button(panInformations, "butRazInformations", "Raz", 0, 0);
  butClose = Button(panInformations, "butClose", "X", 0, 0);
  info->addRow(butRazInformations, butClose);
  // Resized after the rows are in, to hold all seven of them.
  panInformations->resize(220, 190);
  panDebug = Panel(this, "panDebug");
  // While it shows it stands beside the pages, right of them (LayOutPages).
  panDebug->setGeometry(kMinPageWidth - 5 - 300, kPageTop, 300, 200);
  panDebug->hide();
  // Watched for its show and hide, which re-place the pages beside it.
  panDebug->installEventFilter(this);
  butCloseDebug = Button(panDebug, "butCloseDebug", "X", 270, 2);
  butCloseDebug->resize(24, 20);
  panViewScript = Panel(this, "panViewScript");
  panViewScript->setGeometry(200, 110, 400, 300);
  panViewScript->hide();
  lstScriptView = new QListWidget(panViewScript);
  lstScriptView->setObjectName("lstScriptView");
  lstScriptView->setGeometry(4, 26, 392, 270);
  butScriptViewClose = Button(panViewScript, "butScriptViewClose", "X", 370, 2);
  butScriptViewClose->resize(24, 20);
  panDLLTraces = Panel(this, "panDLLTraces");
  panDLLTraces->setGeometry(200, 110, 400, 300);
  panDLLTraces->hide();
  lstTraces = new QListWidget(panDLLTraces);
  lstTraces->setObjectName("lstTraces");
  lstTraces->setGeometry(4, 4, 392, 292);
  BuildServiceControls();

  tmrLED = NewTimer(this, "tmrLED", 50);
  tmrPerf = NewTimer(this, "tmrPerf", 1000);
  tmrSupervising = NewTimer(this, "tmrSupervising", 400);
  tmrEndurancesStartStop = NewTimer(this, "tmrEndurancesStartStop", 4000);
  // A bench counts its cycles by it: 4 s, not 4 s give or take the coarse timer's 5 %.
  tmrEndurancesStartStop->setTimerType(Qt::PreciseTimer);
  QObject::connect(tmrLED, &QTimer::timeout, this, [this] { tmrLEDTimer(); });
  QObject::connect(tmrPerf, &QTimer::timeout, this, [this] { tmrPerfTimer(); });
  QObject::connect(tmrSupervising, &QTimer::timeout, this, [this] { tmrSupervisingTimer(); });
  QObject::connect(tmrEndurancesStartStop, &QTimer::timeout, this,
                   [this] { tmrEndurancesStartStopTimer(); });
  tmrLED->start();
  tmrPerf->start();
  tmrEndurancesStartStop->start();

  QObject::connect(butRun, &QPushButton::clicked, this, [this] { butRunClick(); });
  QObject::connect(butRazInformations, &QPushButton::clicked, this,
                   [this] { butRazInformationsClick(); });
  // The close buttons hide their panels directly, with no handler of this window in between.
  QObject::connect(butClose, &QPushButton::clicked, panInformations, &QWidget::hide);
  BuildEMCPanels();
  // Hiding or showing panDebug through these buttons still reaches eventFilter, which re-places
  // the pages.
  QObject::connect(butCloseDebug, &QPushButton::clicked, panDebug, &QWidget::hide);
  QObject::connect(butScriptViewClose, &QPushButton::clicked, panViewScript, &QWidget::hide);
  QObject::connect(butDebug, &QPushButton::clicked, panDebug, &QWidget::show);
  QObject::connect(butSend, &QPushButton::clicked, this, [this] { butSendClick(); });
  QObject::connect(butSendStop, &QPushButton::clicked, this, [this] { butSendStopClick(); });
  QObject::connect(butReExecStop, &QPushButton::clicked, this, [this] { butReExecStopClick(); });
  QObject::connect(butViewScript, &QPushButton::clicked, this, [this] { butViewScriptClick(); });
  QObject::connect(cboManualFrames, &QComboBox::currentIndexChanged, this,
                   [this] { cboManualFramesChange(); });
  // The count and interframe combos are editable: choosing an item emits currentTextChanged and
  // typing emits editTextChanged, and either one copies the panel into the session's request.
  for (QComboBox* c : {cboNFrame, cboInterFrame}) {
    QObject::connect(c, &QComboBox::currentTextChanged, this, [this] { ManualPanelEdited(); });
    QObject::connect(c, &QComboBox::editTextChanged, this, [this] { ManualPanelEdited(); });
  }
  for (QLineEdit* e : {txtDuration, txtParam[0], txtParam[1], txtParam[2]})
    QObject::connect(e, &QLineEdit::textChanged, this, [this] { ManualPanelEdited(); });

  CreateResultsView();
  FullClickTime = -1;
  DatasClickTime = -1;
  // GaugeFrames is fraGraphic reversed: GaugeFrames[0] is fraGraphic[7], which BuildPages puts at
  // the top of the column, so the first gauge shows first; all eight start hidden.
  for (int i = 0; i < 8; ++i) {
    GaugeFrames[static_cast<std::size_t>(i)] = fraGraphic[static_cast<std::size_t>(7 - i)];
    GaugeFrames[static_cast<std::size_t>(i)]->hide();
  }
  for (std::size_t k = 0; k < 4; ++k) {
    // Supervised[k] writes to the labels under the grid's column k + 1.
    Supervised[k].lblPhase = lblSupPhase[k];
    Supervised[k].lblNB = lblSupNB[k];
    Supervised[k].lblNF = lblSupNF[k];
    Supervised[k].lblMis = lblSupMis[k];
  }
}

void TfrmRun::BuildModePanels() {
  // Every mode panel but panTSTLF takes this same place under the channel strip, as wide as the
  // window less 11 px; LayOutPages keeps that width on resizes, while panTSTLF stays at 600 px.
  const QRect place(5, kPanelTop, width() - 11, kPanelHeight);

  panManual = Panel(this, "panManual");
  panManual->setGeometry(place);
  Label(panManual, nullptr, "LF frames :", 8, 8, 80);
  cboManualFrames = Combo(panManual, "cboManualFrames", 90, 6, 200);
  // Unlike the other combos, the frame list takes no free text; it starts disabled, as Send does.
  cboManualFrames->setEditable(false);
  cboManualFrames->setEnabled(false);
  butSend = Button(panManual, "butSend", "Send", 300, 6);
  butSend->setEnabled(false);
  lblNFrame = Label(panManual, "lblNFrame", "N Frame :", 8, 40, 80);
  cboNFrame = Combo(panManual, "cboNFrame", 90, 38, 80);
  lblInterFrame = Label(panManual, "lblInterFrame", "Interframe :", 180, 40, 80);
  cboInterFrame = Combo(panManual, "cboInterFrame", 262, 38, 80);
  lblDuration = Label(panManual, "lblDuration", "Duration :", 8, 72, 80);
  txtDuration = new QLineEdit(panManual);
  txtDuration->setObjectName("txtDuration");
  txtDuration->setGeometry(90, 70, 80, 24);
  lblDurationUnit = Label(panManual, "lblDurationUnit", "ms", 174, 72, 30);
  // Only carrier frames have a duration.
  lblDuration->hide();
  txtDuration->hide();
  lblDurationUnit->hide();
  for (std::size_t i = 0; i < 3; ++i) {
    // The three parameters sit 180 px apart, at x = 400, 580 and 760, with label and field hidden
    // here.
    const int x = 400 + static_cast<int>(i) * 180;
    lblParam[i] =
        Label(panManual, Name("lblParam", static_cast<int>(i) + 1).c_str(), "", x, 8, 170);
    txtParam[i] = new QLineEdit(panManual);
    txtParam[i]->setObjectName(ToQ(Name("txtParam", static_cast<int>(i) + 1)));
    txtParam[i]->setGeometry(x, 30, 170, 24);
    lblParam[i]->hide();
    txtParam[i]->hide();
  }
  // Under Send, below the interframe list (a data frame has no duration there).
  butSendStop = Button(panManual, "butSendStop", "Stop", 300, 70);
  butSendStop->setToolTip(QStringLiteral("Stop the continuus emission"));
  butSendStop->hide();

  panScript = Panel(this, "panScript");
  panScript->setGeometry(place);
  lblSCRIPTElapsed = Value(panScript, "Elapsed time :", "lblSCRIPTElapsed", 8, 8);
  lblSCRIPTCommande = Value(panScript, "Current command :", "lblSCRIPTCommande", 8, 36);
  butReExecStop = Button(panScript, "butReExecStop", "Stop", 300, 6);
  butReExecStop->setEnabled(false);
  butViewScript = Button(panScript, "butViewScript", "View", 300, 36);

  panBrodcast = Panel(this, "panBrodcast");
  panBrodcast->setGeometry(place);
  lblBRODCycle = Value(panBrodcast, "Current cycle :", "lblBRODCycle", 8, 8);
  lblBRODElapsed = Value(panBrodcast, "Elapsed time :", "lblBRODElapsed", 8, 36);
  lblBRODSentFrames = Value(panBrodcast, "Sent frames :", "lblBRODSentFrames", 8, 64);

  panIndividual = Panel(this, "panIndividual");
  panIndividual->setGeometry(place);
  lblINDCycle = Value(panIndividual, "Current cycle :", "lblINDCycle", 8, 8);
  lblINDElapsed = Value(panIndividual, "Elapsed time :", "lblINDElapsed", 8, 36);
  lblINDSentFrames = Value(panIndividual, "Sent frames :", "lblINDSentFrames", 8, 64);
  lblCurrentID = Value(panIndividual, "Current ID :", "lblCurrentID", 300, 8);

  panEMC = Panel(this, "panEMC");
  panEMC->setGeometry(place);
  lblEMCElapsed = Value(panEMC, "Elapsed time :", "lblEMCElapsed", 8, 8);
  lblPhase = Value(panEMC, "Phase :", "lblPhase", 8, 36);
  lblStatus = Value(panEMC, "Status :", "lblStatus", 8, 64);
  lblEMCCycle = Value(panEMC, "Cycle :", "lblEMCCycle", 280, 8);
  QLabel** errors[] = {&lblErreurPh1, &lblErreurPh2, &lblErreurPh3, &lblErreurPh4};
  for (int i = 0; i < 4; ++i) {
    // A 2 by 2 grid: phases 1 and 2 on the row at y = 36, phases 3 and 4 at y = 64, in columns at
    // x = 280 and 410.
    const int x = 280 + (i % 2) * 130;
    const int y = 36 + (i / 2) * 28;
    Label(panEMC, nullptr, Name("ErPh", i + 1).c_str(), x, y, 40);
    *errors[i] = Label(panEMC, Name("lblErreurPh", i + 1).c_str(), "-", x + 42, y, 80);
  }
  Label(panEMC, nullptr, "Pause", 560, 8, 50);
  butEMCPause = Button(panEMC, "butEMCPause", "Enter", 612, 6);
  butEMCPause->setEnabled(false);
  // Editable like the manual interframe combo; InitDisplay fills it with 0 to 255.
  cboEMCInterFrame = Combo(panEMC, "cboEMCInterFrame", 690, 6, 70);
  Label(panEMC, nullptr, "Next recalibration", 560, 40, 120);
  lblEMCNextRecalib = Label(panEMC, "lblEMCNextRecalib", "-", 682, 40, 78);
  // Under its value: the panel stays inside the page at the main window's minimum width.
  butRecalibDirect = Button(panEMC, "butRecalibDirect", "Now", 682, 66);
  butRecalibDirect->setEnabled(false);

  panTSTLF = Panel(this, "panTSTLF");
  panTSTLF->setGeometry(5, kPanelTop, 600, kPanelHeight);
  lblTSTLFElapsed = Value(panTSTLF, "Elapsed time :", "lblTSTLFElapsed", 8, 8);
  lblTSTLFCycle = Value(panTSTLF, "Cycle :", "lblTSTLFCycle", 8, 36);
  lblTSTLFStatus = Value(panTSTLF, "Status :", "lblTSTLFStatus", 8, 64);
}

void TfrmRun::BuildPages() {
  // Below that height the lists would show a row or two and lose the row of their buttons. A
  // smaller host scrolls the page.
  setMinimumSize(kMinPageWidth, kPageTop + kMinListPageHeight);
  PageControl = new QTabWidget(this);
  PageControl->setObjectName("PageControl");
  // This geometry is only the initial one; LayOutPages sets width and height from the window,
  // +SMALL and the emulation panel.
  PageControl->setGeometry(5, kPageTop, width() - 10, height() - kPageTop - 5);
  // Tabs are added in this order, so tabFull is index 0 and tabSupervising index 5.
  auto page = [this](const char* name, const char* caption) {
    auto* w = new QWidget;
    w->setObjectName(name);
    PageControl->addTab(w, ToQ(caption));
    return w;
  };
  tabFull = page("tabFull", "Rx Full-Datas");
  tabID = page("tabID", "Rx ID-Datas");
  tabGraphique = page("tabGraphique", "Rx Bargraph");
  tabGraphical = page("tabGraphical", "Rx Graphical");
  tabEMC_TSTLF = page("tabEMC_TSTLF", "Results");
  tabSupervising = page("tabSupervising", "Supervising");

  BuildResultPages();

  // The gauge frames stacked at the top of their scroll box, the first gauge first.
  auto* scroll = new QScrollArea(tabGraphical);
  scroll->setObjectName("scbFraGraphic");
  scroll->setWidgetResizable(true);
  auto* stack = new QWidget;
  auto* column = new QVBoxLayout(stack);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  for (int i = 0; i < 8; ++i) {
    auto* f = new TfraGraphic(stack);
    f->setObjectName(ToQ(Name("fraGraphic", i + 1)));
    fraGraphic[static_cast<std::size_t>(i)] = f;
  }
  for (int i = 7; i >= 0; --i) column->addWidget(fraGraphic[static_cast<std::size_t>(i)]);
  // The stretch keeps the frames at the top of the box when closed frames leave space below.
  column->addStretch(1);
  scroll->setWidget(stack);
  (new QVBoxLayout(tabGraphical))->addWidget(scroll);

  // The grid of the four supervised IDs, hidden until a file is loaded, with one column of
  // labels under each ID column, all on a panel taller than the tab that the scroll bar beside
  // it moves up.
  panSupScroll = new QWidget(tabSupervising);
  panSupScroll->setObjectName("panSupScroll");
  // 620 by 502 px: the 34 px button row, 19 rows of 16 px, a 10 px gap, four 36 px label rows and
  // a 10 px margin.
  panSupScroll->setGeometry(0, 0, 5 * 120 + 20, 34 + 19 * 16 + 10 + 36 * 4 + 10);
  scbSupScroll = new QScrollBar(Qt::Vertical, tabSupervising);
  scbSupScroll->setObjectName("scbSupScroll");
  // The bar's 0 to 1000 range does not follow the panel's height; scbSupScrollChange reads its
  // value.
  scbSupScroll->setRange(0, 1000);
  // Right of the 620 px panel, at x = 624.
  scbSupScroll->setGeometry(5 * 120 + 24, 0, 16, 300);
  butSupLoad = Button(panSupScroll, "butSupLoad", "Load", 8, 4);
  butSupSave = Button(panSupScroll, "butSupSave", "Save", 90, 4);
  butSupReinit = Button(panSupScroll, "butSupReinit", "Reinit", 172, 4);
  butSupReinit->setToolTip(QStringLiteral("Restart session_.Supervising"));
  stgSupIn = new QTableWidget(19, 5, panSupScroll);
  stgSupIn->setObjectName("stgSupIn");
  stgSupIn->horizontalHeader()->hide();
  stgSupIn->verticalHeader()->hide();
  stgSupIn->horizontalHeader()->setDefaultSectionSize(120);
  stgSupIn->verticalHeader()->setMinimumSectionSize(16);
  stgSupIn->verticalHeader()->setDefaultSectionSize(16);
  // 5 columns of 120 px and 19 rows of 16 px, plus 4 px for the frame.
  stgSupIn->setGeometry(8, 34, 5 * 120 + 4, 19 * 16 + 4);
  stgSupIn->hide();
  SetUpSupGrid();
  for (std::size_t k = 0; k < 4; ++k) {
    // Label column k sits under grid column k + 1, at x = 128, 248, 368 and 488; the captions
    // stand at x = 8 under column 0.
    const int x = 8 + 120 * (static_cast<int>(k) + 1);
    const int n = static_cast<int>(k) + 1;
    // The label rows start 10 px below the grid, at y = 348, and are 36 px apart.
    const int y = 34 + 19 * 16 + 10;
    lblSupPhase[k] = Label(panSupScroll, Name("lblSupPhase", n).c_str(), "-", x, y, 118);
    lblSupNB[k] = Label(panSupScroll, Name("lblSupNB", n).c_str(), "-", x, y + 36, 118);
    lblSupNF[k] = Label(panSupScroll, Name("lblSupNF", n).c_str(), "-", x, y + 72, 118);
    lblSupMis[k] = Label(panSupScroll, Name("lblSupMis", n).c_str(), "-", x, y + 108, 118);
  }
  const char* captions[] = {
      "Phase :", "Nbr Received Bursts :", "Nbr Received Frames :", "Nbr Missing frames :"};
  for (int i = 0; i < 4; ++i) {
    // Two lines where a caption is wider than its column.
    QLabel* l = Label(panSupScroll, Name("lblSupCaption", i + 1).c_str(), captions[i], 8,
                      34 + 19 * 16 + 10 + 36 * i, 118);
    l->setWordWrap(true);
    // 34 px holds two lines of the wrapped caption.
    l->resize(l->width(), 34);
    l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  }
  QObject::connect(butSupLoad, &QPushButton::clicked, this, [this] { butSupLoadClick(); });
  QObject::connect(butSupSave, &QPushButton::clicked, this, [this] { butSupSaveClick(); });
  QObject::connect(butSupReinit, &QPushButton::clicked, this, [this] { butSupReinitClick(); });
  QObject::connect(scbSupScroll, &QScrollBar::valueChanged, this, [this] { scbSupScrollChange(); });
}

TfrmRun::~TfrmRun() {
  // The session outlives this window: nothing of it stays there.
  session_.StopReception();
  // The session's own loop timers are stopped as well, since they belong to the session, not to
  // this window.
  for (toolkit::LoopTimer* t : {session_.tmrLF.get(), session_.tmrAcquisitions.get()}) t->Stop();
  session_.RemoveObserver(this);
  // Detaching the rows view keeps the engine from writing into this window's list after it is
  // gone.
  session_.Engine->Rows.SetView(nullptr);
}

TLFEMI* TfrmRun::LFFrameEntryAt(int i) const {
  return lfFrames_.LFFrameEntryAt(i);
}

std::string TfrmRun::BuildLFFrameCommand(int frameIndex) const {
  return lfFrames_.BuildFrameCommand(frameIndex);
}

void TfrmRun::InitDisplay() {
  // The EMC panel's error labels, phase 1 first.
  PhaseErrorLabels = {lblErreurPh1, lblErreurPh2, lblErreurPh3, lblErreurPh4};

  // One background colour per channel frame, set on the Window role that the frames' autofill
  // paints.
  const QColor colours[] = {{255, 240, 240}, {232, 255, 232}, {240, 240, 255}, {255, 255, 225}};
  for (std::size_t i = 0; i < 4; ++i) {
    QPalette p = shaCh[i]->palette();
    p.setColor(QPalette::Window, colours[i]);
    shaCh[i]->setPalette(p);
  }

  PageControl->setCurrentWidget(tabFull);
  LayOutPages();

  QStringList counts{QStringLiteral("Cont")};
  QStringList bytes;
  // The count list holds "Cont" then 1 to 255, 256 items, so index n means n frames for n > 0; the
  // interframe lists hold 0 to 255.
  for (int i = 0; i <= 255; ++i) {
    if (i > 0) counts << QString::number(i);
    bytes << QString::number(i);
  }
  cboNFrame->clear();
  cboNFrame->addItems(counts);
  cboInterFrame->clear();
  cboInterFrame->addItems(bytes);
  cboEMCInterFrame->clear();
  cboEMCInterFrame->addItems(bytes);

  ShowLFLevel();
  session_.Running = false;
}

int TfrmRun::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  // Mode 3 is handled before the ini check: it clears the four lists, resets the manual request to
  // continuous frames, interframe 10 and duration 1000, and returns RunPageIni's result.
  if (mode == 3) {
    for (QListWidget* l : {lstFull, lstDatas, static_cast<QListWidget*>(lstGraphic), lstID})
      l->clear();
    ManualFrameRequest& manual = session_.ManualFrame;
    manual.Count = "Cont";
    manual.Interframe = "10";
    manual.Duration = "1000";
    ShowManualRequest();
    return model::RunPageIni(config_.run, ini, mode);
  }
  // Any mode other than 1, 2 and 3, or a null ini for modes 1 and 2, does nothing and returns 0.
  if (!ini || (mode != 1 && mode != 2)) return 0;
  model::RunPageIni(config_.run, ini, mode);
  if (mode == 2) {
    // LevelMax indexes the level table when a level is refused.
    config_.run.LevelMax = std::clamp(config_.run.LevelMax, 0, kLFLevelCount - 1);
    // Changed notifies the Run section's observers, which include this window's ShowRunPage and so
    // refresh the LF level; mode 1 refreshes it directly.
    config_.Changed(model::Section::Run);
  } else {
    ShowLFLevel();
  }
  return 0;
}

void TfrmRun::ShowRunPage() {
  model::RunPageSettings& run = config_.run;
  int* widths[] = {&run.TabG0, &run.TabG1, &run.TabG2};
  for (int section = 0; section < 3; ++section) {
    // A negative stored width is applied as 0.
    lstGraphic->SetSectionWidth(section, std::max(*widths[section], 0));
    // A width the header did not take is saved as the header has it.
    *widths[section] = lstGraphic->SectionWidth(section);
  }
  ShowLFLevel();
}

void TfrmRun::ShowEmulationPanel() {
  panDebug->show();
}

void TfrmRun::ShowDebugButton() {
  butDebug->show();
}

void TfrmRun::AllowLevelFix(bool allowed) {
  butFix->setEnabled(allowed);
}

void TfrmRun::ShowExternalReceiver(const QString& name) {
  lblRecepteur1->setText(name);
}

bool TfrmRun::DllTracesShown() const {
  return !panDLLTraces->isHidden();
}

void TfrmRun::ShowDllTraces() {
  panDLLTraces->show();
}

void TfrmRun::AddDllTrace(const std::string& line) {
  // Traces that arrive while the panel is hidden are dropped, not kept for later.
  if (DllTracesShown()) lstTraces->addItem(ToQ(line));
}

void TfrmRun::SetManualParameter(int index, const std::string& value) {
  session_.SetManualParameter(index, value);
}

void TfrmRun::ManualPanelEdited() {
  // While ShowManualRequest fills the controls, their signals land here; returning keeps a
  // half-filled panel from overwriting the request.
  if (showingManualRequest_) return;
  ManualFrameRequest& r = session_.ManualFrame;
  r.Frame = toolkit::FromQ(cboManualFrames->currentText());
  r.Count = toolkit::FromQ(cboNFrame->currentText());
  r.Interframe = toolkit::FromQ(cboInterFrame->currentText());
  r.Duration = toolkit::FromQ(txtDuration->text());
  // Every field is copied on each edit, so after any edit the request matches the whole panel.
  for (std::size_t k = 0; k < 3; ++k) r.Parameters[k] = toolkit::FromQ(txtParam[k]->text());
}

void TfrmRun::ShowManualRequest() {
  // Only the outermost call clears the flag, so a nested call from a signal does not end the guard
  // early.
  const bool outer = !showingManualRequest_;
  showingManualRequest_ = true;
  const ManualFrameRequest& r = session_.ManualFrame;
  // The frames to choose from, refilled when they changed.
  bool same = cboManualFrames->count() == static_cast<int>(r.Frames.size());
  for (int i = 0; same && i < cboManualFrames->count(); ++i)
    same = toolkit::FromQ(cboManualFrames->itemText(i)) == r.Frames[static_cast<std::size_t>(i)];
  // Clearing a combo changes its current index and emits currentIndexChanged, so the list is
  // refilled only when the names differ.
  if (!same) {
    cboManualFrames->clear();
    for (const std::string& n : r.Frames) cboManualFrames->addItem(ToQ(n));
  }
  // A frame that is not in the list gives findText -1, which leaves no frame selected.
  if (toolkit::FromQ(cboManualFrames->currentText()) != r.Frame)
    cboManualFrames->setCurrentIndex(cboManualFrames->findText(ToQ(r.Frame), Qt::MatchExactly));
  // The editable combos take any text; "Cont" matches the first count item.
  cboNFrame->setCurrentText(ToQ(r.Count));
  cboInterFrame->setCurrentText(ToQ(r.Interframe));
  txtDuration->setText(ToQ(r.Duration));
  for (std::size_t k = 0; k < 3; ++k) txtParam[k]->setText(ToQ(r.Parameters[k]));
  if (outer) showingManualRequest_ = false;
}

void TfrmRun::resizeEvent(QResizeEvent* event) {
  TForm::resizeEvent(event);
  LayOutPages();
}

void TfrmRun::LayOutPages() {
  if (!PageControl) return;  // a resize during the construction
  const int client = width();
  // panTSTLF is left at its fixed 600 px.
  for (QFrame* p : {panManual, panEMC, panIndividual, panBrodcast, panScript})
    p->resize(client - 11, p->height());
  const int small = SmallPageHeight();
  // For example, a 598 px high window gives 598 - 196 - 5 = 397, never less than 100; with
  // +SMALL250 the pages are 250 px high whatever the window's height.
  const int h = small > 0 ? small : std::max(height() - kPageTop - 5, kMinPageHeight);
  // The emulation panel takes a strip right of the pages, below the mode panels: it covers no
  // tab and no control, and the pages keep the width they have without it.
  const bool emulation = panDebug && !panDebug->isHidden();
  // With the 300 px panel shown, a 1022 px wide window gives pages of 1022 - 10 - 305 = 707 px
  // ending at x = 712, and puts the panel at x = 1022 - 5 - 300 = 717.
  const int side = emulation ? panDebug->width() + kEmulationGap : 0;
  PageControl->resize(client - 10 - side, h);
  if (emulation) {
    panDebug->move(client - 5 - panDebug->width(), kPageTop);
    panDebug->raise();
  }
}

void TfrmRun::PlaceEmulationPanel() {
  const bool emulation = !panDebug->isHidden();
  // A window too narrow for both scrolls the page, as it does below the minimum.
  setMinimumWidth(kMinPageWidth + (emulation ? panDebug->width() + kEmulationGap : 0));
  LayOutPages();
}

bool TfrmRun::eventFilter(QObject* watched, QEvent* event) {
  // ShowToParent and HideToParent follow an explicit show or hide, so the pages narrow or widen at
  // once; the event is still passed on.
  if (watched == panDebug &&
      (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
    PlaceEmulationPanel();
  if (watched == lblChannel[0] && event->type() == QEvent::MouseButtonDblClick) {
    lblChannel1DblClick();
    // The double click on channel 1's caption is consumed here.
    return true;
  }
  return TForm::eventFilter(watched, event);
}

void TfrmRun::closeEvent(QCloseEvent* event) {
  // FormClose runs before the base class handles the close, so the timers stop before any widget
  // goes.
  FormClose();
  TForm::closeEvent(event);
}

void TfrmRun::FormClose() {
  // Every timer first: none of their handlers may run once the lists are gone.
  for (QTimer* t : {tmrLED, tmrPerf, tmrSupervising, tmrEndurancesStartStop}) t->stop();
  // The session's loop timers and reception stop too, so no acquisition writes into the lists
  // being released.
  session_.tmrLF->Stop();
  session_.tmrAcquisitions->Stop();
  session_.StopReception();
  // The engine's lists and tables go with the window's lists.
  if (Results) Results->Release();
  session_.Engine->Release();
}

void TfrmRun::ModificationConfiguration() {
  toolkit::SetModified();
}

void TfrmRun::ShowManualPanel() {
  // Raising a mode panel puts it over the others sharing its place; the emulation panel then goes
  // back over it.
  panManual->raise();
  RaiseDebugPanel();
}
void TfrmRun::ShowScriptPanel() {
  panScript->raise();
  RaiseDebugPanel();
}
void TfrmRun::ShowBroadcastPanel() {
  panBrodcast->raise();
  RaiseDebugPanel();
}
void TfrmRun::ShowIndividualPanel() {
  panIndividual->raise();
  RaiseDebugPanel();
}
void TfrmRun::ShowEMCPanel() {
  panEMC->raise();
  RaiseDebugPanel();
}
void TfrmRun::ShowTSTLFPanel() {
  panTSTLF->raise();
  RaiseDebugPanel();
}
// The emulation panel floats over the mode panels, which are raised in turn.
void TfrmRun::RaiseDebugPanel() {
  if (!panDebug->isHidden()) panDebug->raise();
}

int TfrmRun::SelectManualFrame(const std::string& name, int count, int interframe, int duration) {
  return session_.SelectManualFrame(name, count, interframe, duration);
}

void TfrmRun::UpdateGraphicColumns() {
  // GraphicColumns holds the right edges of the first three columns: widths 100, 80 and 60 give
  // 100, 180 and 240.
  const int w0 = lstGraphic->SectionWidth(0);
  const int w1 = lstGraphic->SectionWidth(1);
  const int w2 = lstGraphic->SectionWidth(2);
  GraphicColumns[0] = w0;
  GraphicColumns[1] = w0 + w1;
  GraphicColumns[2] = w0 + w1 + w2;
}

void TfrmRun::tmrSupervisingTimer() {
  ShowSupervision();
}

void TfrmRun::ResultsFolderMade(const std::string& folder) {
  if (folder.empty()) {
    lblDirectory->clear();  // a refused start's folder is gone again
    return;
  }
  // The tooltip carries the folder without the trailing space that the label shows.
  lblDirectory->setText(ToQ(folder + " "));
  lblDirectory->setToolTip(ToQ(folder));
}

void TfrmRun::LampChanged(Lamp lamp) {
  switch (lamp) {
    case Lamp::LF:
      // The LF lamp has two pictures: 0 unlit, 1 lit.
      SetImageIndex(imgLF, session_.LFLampLit ? 1 : 0);
      // Lit before an emission, which may hold the GUI thread: shown at once.
      if (session_.LFLampLit) imgLF->repaint();
      break;
    case Lamp::Tx:
      // The Tx and Rx lamp states are used directly as picture indexes.
      SetImageIndex(imgOrvoTx, static_cast<int>(session_.TxLamp));
      break;
    case Lamp::Rx:
      SetImageIndex(imgOrvoRx, static_cast<int>(session_.RxLamp));
      break;
  }
}

void TfrmRun::RowsNotSavedChanged() {
  Results->ShowRowsNotSaved();
}

void TfrmRun::SilenceCountChanged() {
  lblNoRecept->setText(QString::number(session_.NoReceptCount));
}

void TfrmRun::MessageToShow(const std::string& text) {
  toolkit::ShowMessage(text);
}
