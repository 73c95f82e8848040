/*
 * Builds the run-configuration window and keeps it in step with config_.runConf. The window has
 * five tabs: LF emission mode with its EMC and TSTLF phases, four receiver channels, the ID
 * filter, display options, and two alert levels. The Build* methods create each control and also
 * store most of them in the phases_ and channels_ arrays, so loops can reach them by index.
 * Connect wires user actions to the handlers, and Bind ties each control both ways to a model
 * field, queueing a closure in shows_ for the model-to-control direction. ShowSettings replays
 * those closures with showing_ set, and Loading keeps set-up and loads from reaching
 * toolkit::SetModified.
 */
#include "runconf/tfrm_run_conf.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <vector>

#include "boardlink/receiver_types.h"
#include "frames/core/item_string.h"
#include "frames/move_item.h"
#include "model/configuration.h"
#include "runconf/core/controller_link.h"
#include "runconf/run_conf_widgets.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/list_text.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

using runconf::TDropDownComboBox;
using runconf::TShape;
using toolkit::FromQ;
using toolkit::ToQ;

// kLightGreen marks the combo of an enabled receiver channel, kLime an active shape, kSilver an
// unchecked phase marker, and kBlue or kGreen the text of an FSK or other modulation button.
const QColor kLightGreen(196, 255, 196);
const QColor kWhite(255, 255, 255);
const QColor kLime(0, 255, 0);
const QColor kSilver(192, 192, 192);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
// Put first in every phase frame list and in the TSTLF frame list, ahead of the LF frame names.
constexpr const char* kNoEmission = "(No emission)";

// Returns the same pointer it is given, so a control can be created, named and stored in one
// expression; the name is read as Latin-1.
template <class W>
W* Named(W* w, const std::string& name) {
  w->setObjectName(QString::fromLatin1(name.c_str()));
  return w;
}

QLabel* Label(QWidget* parent, const char* text) {
  return new QLabel(ToQ(text), parent);
}

// Every line edit made here is capped at 120 pixels wide; text is its initial content, not a
// placeholder.
QLineEdit* Edit(QWidget* parent, const std::string& name, const char* text) {
  auto* e = Named(new QLineEdit(ToQ(text), parent), name);
  e->setMaximumWidth(120);
  return e;
}

// Whether the combo is editable also decides, in Connect and Bind, whether its inner line edit is
// listened to.
QComboBox* Combo(QWidget* parent, const std::string& name, bool editable,
                 std::initializer_list<const char*> items) {
  auto* c = Named(new QComboBox(parent), name);
  c->setEditable(editable);
  for (const char* item : items) c->addItem(ToQ(item));
  // A combo starts with the designer's text, not with its first item.
  c->setCurrentIndex(-1);
  return c;
}

// These combos start empty; Connect sets an onDropDown hook that fills them from the LF frame
// table just before their list opens.
TDropDownComboBox* DropDownCombo(QWidget* parent, const std::string& name) {
  auto* c = Named(new TDropDownComboBox(parent), name);
  c->setEditable(true);
  c->setMinimumWidth(160);
  return c;
}

// The styled frames made here are the units that ShowModePanels and the ID and chooser handlers
// show and hide.
QFrame* Panel(QWidget* parent, const std::string& name) {
  auto* f = Named(new QFrame(parent), name);
  f->setFrameShape(QFrame::StyledPanel);
  return f;
}

// Draws a 26-pixel disc inset 3 pixels in a transparent 32 by 32 pixmap, orange-red when on and
// grey when off; BuildAlertTab stacks the two pictures.
QPixmap AlertPicture(bool on) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(on ? QColor(255, 60, 0) : QColor(160, 160, 160));
  p.drawEllipse(QRectF(3, 3, 26, 26));
  return pm;
}

using toolkit::Text;

// Copies the widget's palette and changes only the given role, so the widget's other colours stay
// as they were.
void SetColor(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(role, colour);
  w->setPalette(p);
}

// True only when the text begins with the two upper-case letters LF: "LF125" gives true, while
// "lf125", "L" and an empty text give false, because compare sees fewer or different characters.
bool StartsWithLF(const QComboBox* combo) {
  return FromQ(combo->currentText()).compare(0, 2, "LF") == 0;
}

std::string Num(int n) {
  return toolkit::IntToText(n);
}

// Turns a newline-separated name block, such as the output of ItemNames, into one list entry per
// line.
QStringList Lines(const std::string& text) {
  QStringList list;
  for (const std::string& line : SplitText(text, '\n')) list << ToQ(line);
  return list;
}

}  // namespace

// ---- construction ----------------------------------------------------------------------------

TfrmRunConf::TfrmRunConf(model::Configuration& config, boardlink::Boards& boards,
                         const TLFFrameTable& lfFrames, TfrmEMCConf& emcConf)
    : TForm("frmRunConf", "Run Conf"),
      EMCPhases(config.runConf.EMCPhases),
      TSTLFPhases(config.runConf.TSTLFPhases),
      Controller(boards, config.runConf),
      TestRun(config, Controller),
      config_(config),
      lfFrames_(lfFrames),
      emcConf_(emcConf) {
  Loading = true;  // the designer's values are no edit
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  // The tab widget fills the whole window with no margin; the tabs appear in build order: LF
  // Parameters, Rx Parameters, ID Filter, Options, Alert.
  PageControl = Named(new QTabWidget(this), "PageControl");
  top->addWidget(PageControl);
  BuildLFTab();
  BuildRxTab();
  BuildIDTab();
  BuildOptionsTab();
  BuildAlertTab();
  // Bind must follow Connect and precede ShowSettings, because ShowSettings only replays the show
  // closures that Bind registers in shows_.
  Connect();
  Bind();
  ShowSettings();
  // Starts with the cyclic, EMC and TSTLF panels hidden, the same as mode 0.
  ShowModePanels(0);
  // A show closure changes a control only when it differs from its field, so a check box left at
  // its built state emits no toggled signal. These calls set the channel colours, phase markers
  // and alert picture from the current check states anyway.
  for (int c = 1; c <= 4; ++c) chkClick(c);
  for (int p = 1; p <= 4; ++p) PhaseMarker(p);
  chkAlertActiveClick();
  Loading = false;
}

TfrmRunConf::~TfrmRunConf() {
  // The controls go after this part of the window: what they tell on the way is no edit.
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
}

// The order of the six mode radios is also the value Bind stores in lfMode (Manual 0 up to TSTLF
// 5) and the number ShowModePanels expects.
void TfrmRunConf::BuildLFTab() {
  tabLFParameters = Named(new QWidget, "tabLFParameters");
  PageControl->addTab(tabLFParameters, QStringLiteral("LF Parameters"));
  auto* v = new QVBoxLayout(tabLFParameters);

  auto* modes = new QHBoxLayout;
  modes->addWidget(Label(tabLFParameters, "Mode :"));
  // Every QButtonGroup goes into groups_, so that ShowSettings can lift exclusivity on all of them
  // while it shows the model.
  auto* group = new QButtonGroup(this);
  groups_.push_back(group);
  auto radio = [&](QRadioButton*& r, const char* name, const char* caption) {
    r = Named(new QRadioButton(ToQ(caption), tabLFParameters), name);
    group->addButton(r);
    modes->addWidget(r);
  };
  radio(rdbLFManual, "rdbLFManual", "Manual");
  radio(rdbLFScript, "rdbLFScript", "Script");
  radio(rdbLFBrodcast, "rdbLFBrodcast", "Cyclic broadcast");
  radio(rdbLFIndividual, "rdbLFIndividual", "Cyclic individual");
  radio(rdbLFEMC, "rdbLFEMC", "EMC");
  radio(rdbLFTSTLF, "rdbLFTSTLF", "TSTLF");
  modes->addStretch();
  v->addLayout(modes);

  // One frame holds both cyclic variants and the shared ON, OFF and interframe rows;
  // ShowModePanels shows either the broadcast row or the individual row, each with its marker
  // shape.
  panParamCyclic = Panel(tabLFParameters, "panParamCyclic");
  auto* cyclic = new QGridLayout(panParamCyclic);
  panBroadcast = Panel(panParamCyclic, "panBroadcast");
  auto* b = new QHBoxLayout(panBroadcast);
  cboBrodcast = DropDownCombo(panBroadcast, "cboBrodcast");
  b->addWidget(Label(panBroadcast, "LF frame :"));
  b->addWidget(cboBrodcast);
  b->addWidget(Label(panBroadcast, "(Data or CW)"));
  shaBroadcast = Named(new TShape(panParamCyclic, kLime), "shaBroadcast");
  panIndividual = Panel(panParamCyclic, "panIndividual");
  auto* i = new QHBoxLayout(panIndividual);
  cboIndividual = DropDownCombo(panIndividual, "cboIndividual");
  i->addWidget(Label(panIndividual, "LF frame :"));
  i->addWidget(cboIndividual);
  i->addWidget(Label(panIndividual, "(Data only)"));
  shaIndividual = Named(new TShape(panParamCyclic, kLime), "shaIndividual");
  panLF = Panel(panParamCyclic, "panLF");
  auto* lf = new QGridLayout(panLF);
  txtON = Edit(panLF, "txtON", "1");
  txtOFF = Edit(panLF, "txtOFF", "1");
  // Starts with no items; InitForm fills it with 0 to 255.
  cboInterFrame = Combo(panLF, "cboInterFrame", true, {});
  lf->addWidget(Label(panLF, "ON duration :"), 0, 0);
  lf->addWidget(txtON, 0, 1);
  lf->addWidget(Label(panLF, "sec"), 0, 2);
  lf->addWidget(Label(panLF, "1 .. 7200"), 0, 3);
  lf->addWidget(Label(panLF, "OFF duration :"), 1, 0);
  lf->addWidget(txtOFF, 1, 1);
  lf->addWidget(Label(panLF, "sec"), 1, 2);
  lf->addWidget(Label(panLF, "1 .. 7200"), 1, 3);
  lf->addWidget(Label(panLF, "Interframe :"), 2, 0);
  lf->addWidget(cboInterFrame, 2, 1);
  lf->addWidget(Label(panLF, "msec"), 2, 2);
  cyclic->addWidget(shaBroadcast, 0, 0);
  cyclic->addWidget(panBroadcast, 0, 1);
  cyclic->addWidget(shaIndividual, 1, 0);
  cyclic->addWidget(panIndividual, 1, 1);
  cyclic->addWidget(panLF, 2, 1);
  v->addWidget(panParamCyclic);

  panEMC = Panel(tabLFParameters, "panEMC");
  BuildEMCPanel(panEMC);
  v->addWidget(panEMC);
  panTSTLF = Panel(tabLFParameters, "panTSTLF");
  BuildTSTLFPanel(panTSTLF);
  v->addWidget(panTSTLF);
  v->addStretch();
  // All three mode panels start hidden, and ShowModePanels reveals at most one of them.
  for (QWidget* w : std::initializer_list<QWidget*>{panParamCyclic, panEMC, panTSTLF}) w->hide();
}

// Builds four identical phase rows. Each control is stored both in its named member and in
// phases_[p] by chained assignment, so code can reach a phase either by name or by index.
void TfrmRunConf::BuildEMCPanel(QWidget* parent) {
  auto* v = new QVBoxLayout(parent);
  auto* g = new QGridLayout;
  // The check box, marker and caption columns have empty headings, and the Configure button in the
  // ninth column has none.
  const char* heads[] = {"", "", "", "Frame description", "Interframe", "ON", "OFF", "RF"};
  for (int c = 0; c < 8; ++c) g->addWidget(Label(parent, heads[c]), 0, c);
  QCheckBox** checks[] = {&chkLFPhase1, &chkLFPhase2, &chkLFPhase3, &chkLFPhase4};
  TShape** shapes[] = {&shaPhase1, &shaPhase2, &shaPhase3, &shaPhase4};
  QLineEdit** captions[] = {&txtPhase1, &txtPhase2, &txtPhase3, &txtPhase4};
  TDropDownComboBox** frames[] = {&cboLFPhase1, &cboLFPhase2, &cboLFPhase3, &cboLFPhase4};
  QLineEdit** interframes[] = {&txtInterframePhase1, &txtInterframePhase2, &txtInterframePhase3,
                               &txtInterframePhase4};
  QLineEdit** durations[] = {&txtDurationPhase1, &txtDurationPhase2, &txtDurationPhase3,
                             &txtDurationPhase4};
  QLineEdit** silences[] = {&txtSilentPhase1, &txtSilentPhase2, &txtSilentPhase3, &txtSilentPhase4};
  QRadioButton** noTests[] = {&rdbPhase1_X, &rdbPhase2_X, &rdbPhase3_X, &rdbPhase4_X};
  QRadioButton** presences[] = {&rdbPhase1_Y, &rdbPhase2_Y, &rdbPhase3_Y, &rdbPhase4_Y};
  QRadioButton** absences[] = {&rdbPhase1_N, &rdbPhase2_N, &rdbPhase3_N, &rdbPhase4_N};
  QPushButton** configures[] = {&butConfPhase1, &butConfPhase2, &butConfPhase3, &butConfPhase4};
  for (int p = 0; p < 4; ++p) {
    const std::string n = Num(p + 1);
    const int row = p + 1;
    Phase& ph = phases_[static_cast<std::size_t>(p)];
    ph.chkLFPhase = *checks[p] =
        Named(new QCheckBox(QStringLiteral("Phase"), parent), "chkLFPhase" + n);
    ph.shaPhase = *shapes[p] = Named(new TShape(parent, kSilver), "shaPhase" + n);
    ph.txtPhase = *captions[p] = Edit(parent, "txtPhase" + n, "");
    ph.cboLFPhase = *frames[p] = DropDownCombo(parent, "cboLFPhase" + n);
    ph.txtInterframePhase = *interframes[p] = Edit(parent, "txtInterframePhase" + n, "10");
    // With at most three characters and the digit-only key filter installed in Connect, the
    // interframe text ranges from 0 to 999.
    ph.txtInterframePhase->setMaxLength(3);
    // Phase 1 defaults to 7200 seconds ON and the other phases to 1 second; the 1 .. 7200 range is
    // shown only as a tooltip.
    ph.txtDurationPhase = *durations[p] =
        Edit(parent, "txtDurationPhase" + n, p == 0 ? "7200" : "1");
    ph.txtDurationPhase->setToolTip(QStringLiteral("1 .. 7200"));
    ph.txtSilentPhase = *silences[p] = Edit(parent, "txtSilentPhase" + n, "1");
    // Like the ON range, 0.0 .. 5.0 is only a hint; this field gets no key filter, so a decimal
    // point can be typed.
    ph.txtSilentPhase->setToolTip(QStringLiteral("0.0 .. 5.0"));
    auto* rf = Named(new QGroupBox(QStringLiteral("RF"), parent), "grbRFPhase" + n);
    auto* rfRow = new QHBoxLayout(rf);
    ph.rdbPhase_X = *noTests[p] =
        Named(new QRadioButton(QStringLiteral("No test"), rf), "rdbPhase" + n + "_X");
    ph.rdbPhase_Y = *presences[p] =
        Named(new QRadioButton(QStringLiteral("Presence"), rf), "rdbPhase" + n + "_Y");
    ph.rdbPhase_N = *absences[p] =
        Named(new QRadioButton(QStringLiteral("Absence"), rf), "rdbPhase" + n + "_N");
    // Each phase's three RF radios get their own group, so each row keeps one choice. Bind maps
    // them to TRFMode values, and No test starts checked.
    auto* group = new QButtonGroup(this);
    groups_.push_back(group);
    for (QRadioButton* r : {ph.rdbPhase_X, ph.rdbPhase_Y, ph.rdbPhase_N}) {
      group->addButton(r);
      rfRow->addWidget(r);
    }
    ph.rdbPhase_X->setChecked(true);
    ph.butConfPhase = *configures[p] =
        Named(new QPushButton(QStringLiteral("Configure .."), parent), "butConfPhase" + n);
    int c = 0;
    g->addWidget(ph.chkLFPhase, row, c++);
    g->addWidget(ph.shaPhase, row, c++);
    g->addWidget(ph.txtPhase, row, c++);
    g->addWidget(ph.cboLFPhase, row, c++);
    g->addWidget(ph.txtInterframePhase, row, c++);
    g->addWidget(ph.txtDurationPhase, row, c++);
    g->addWidget(ph.txtSilentPhase, row, c++);
    g->addWidget(rf, row, c++);
    g->addWidget(ph.butConfPhase, row, c++);
  }
  v->addLayout(g);

  auto* common = new QGridLayout;
  chkCalibration =
      Named(new QCheckBox(QStringLiteral("Calibration on start"), parent), "chkCalibration");
  chkCalibration->setChecked(true);
  chkRecalibration =
      Named(new QCheckBox(QStringLiteral("Recalibration every"), parent), "chkRecalibration");
  chkRecalibration->setChecked(true);
  txtRecalibration = Edit(parent, "txtRecalibration", "30");
  // Four characters plus the digit filter allow a recalibration period of up to 9999 seconds.
  txtRecalibration->setMaxLength(4);
  common->addWidget(chkCalibration, 0, 0);
  common->addWidget(chkRecalibration, 1, 0);
  common->addWidget(txtRecalibration, 1, 1);
  common->addWidget(Label(parent, "sec"), 1, 2);

  auto* output = Named(new QGroupBox(QStringLiteral("Logical Output :"), parent), "grbOutput");
  auto* o = new QHBoxLayout(output);
  rdbPhaseOutput =
      Named(new QRadioButton(QStringLiteral("Phase Output"), output), "rdbPhaseOutput");
  rdbCycleOutput =
      Named(new QRadioButton(QStringLiteral("Cycle Output"), output), "rdbCycleOutput");
  auto* outputs = new QButtonGroup(this);
  groups_.push_back(outputs);
  for (QRadioButton* r : {rdbPhaseOutput, rdbCycleOutput}) {
    outputs->addButton(r);
    o->addWidget(r);
  }
  rdbPhaseOutput->setChecked(true);
  common->addWidget(output, 0, 3, 2, 1);

  auto* rs = Named(new QGroupBox(QStringLiteral("RS232"), parent), "grbEMCRS232");
  auto* r = new QGridLayout(rs);
  txtEMCPort = Edit(rs, "txtEMCPort", "1");
  // The validator accepts digits only, including an empty text.
  txtEMCPort->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtEMCPort));
  cboEMCBaudrate = Combo(rs, "cboEMCBaudrate", false, {});
  // Bind stores the combo's index rather than the rate, so the order of kControllerBaudRates gives
  // each stored number its meaning; index 0 is the default.
  for (const int rate : kControllerBaudRates) cboEMCBaudrate->addItem(QString::number(rate));
  cboEMCBaudrate->setCurrentIndex(0);
  butEMCTest = Named(new QPushButton(QStringLiteral("Test"), rs), "butEMCTest");
  butEMCTest->setToolTip(QStringLiteral("Test the COM port presence"));
  rdbEMCCom = Named(new QCheckBox(QStringLiteral("Use RS232 Control"), rs), "rdbEMCCom");
  chkEMCOutFields = Named(new QCheckBox(QStringLiteral("Out selected fields value on RS232"), rs),
                          "chkEMCOutFields");
  r->addWidget(rdbEMCCom, 0, 0, 1, 2);
  r->addWidget(Label(rs, "COM port :"), 1, 0);
  r->addWidget(txtEMCPort, 1, 1);
  r->addWidget(cboEMCBaudrate, 1, 2);
  r->addWidget(Label(rs, "bds"), 1, 3);
  r->addWidget(butEMCTest, 1, 4);
  r->addWidget(chkEMCOutFields, 2, 0, 1, 3);
  r->addWidget(Label(rs, "(at the end of the cycle)"), 2, 3, 1, 2);
  common->addWidget(rs, 0, 4, 3, 1);
  v->addLayout(common);
}

// Lays out the TSTLF measurement as one phase without caption, check box or RF choice, plus its
// own RS232 group; its frame combo is filled by the same drop-down handler as the phase combos.
void TfrmRunConf::BuildTSTLFPanel(QWidget* parent) {
  auto* g = new QGridLayout(parent);
  cboTSTLF = DropDownCombo(parent, "cboTSTLF");
  txtInterframeTSTLF = Edit(parent, "txtInterframeTSTLF", "10");
  txtInterframeTSTLF->setMaxLength(3);
  txtDurationTSTLF = Edit(parent, "txtDurationTSTLF", "7200");
  txtSilentTSTLF = Edit(parent, "txtSilentTSTLF", "1");
  butTSTLFconfigure =
      Named(new QPushButton(QStringLiteral("Configure .."), parent), "butTSTLFconfigure");
  g->addWidget(Label(parent, "LF frame :"), 0, 0);
  g->addWidget(cboTSTLF, 0, 1);
  g->addWidget(Label(parent, "Interframe"), 1, 0);
  g->addWidget(txtInterframeTSTLF, 1, 1);
  g->addWidget(Label(parent, "msec"), 1, 2);
  g->addWidget(Label(parent, "ON"), 2, 0);
  g->addWidget(txtDurationTSTLF, 2, 1);
  g->addWidget(Label(parent, "sec"), 2, 2);
  g->addWidget(Label(parent, "OFF"), 3, 0);
  g->addWidget(txtSilentTSTLF, 3, 1);
  g->addWidget(Label(parent, "sec"), 3, 2);
  g->addWidget(Label(parent, "Frame to receive"), 4, 0);
  g->addWidget(butTSTLFconfigure, 4, 1);

  auto* rs = Named(new QGroupBox(QStringLiteral("RS232"), parent), "grbTSTLFRS232");
  auto* r = new QGridLayout(rs);
  txtTSTLFPort = Edit(rs, "txtTSTLFPort", "1");
  txtTSTLFPort->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), txtTSTLFPort));
  cboTSTLFBaudrate = Combo(rs, "cboTSTLFBaudrate", false, {});
  for (const int rate : kControllerBaudRates) cboTSTLFBaudrate->addItem(QString::number(rate));
  cboTSTLFBaudrate->setCurrentIndex(0);
  butTSTLFTest = Named(new QPushButton(QStringLiteral("Test"), rs), "butTSTLFTest");
  butTSTLFTest->setToolTip(QStringLiteral("Test the COM port presence"));
  rdbTSTLFCom = Named(new QCheckBox(QStringLiteral("Use RS232 Control"), rs), "rdbTSTLFCom");
  chkTSTLFOutFields = Named(new QCheckBox(QStringLiteral("Out selected fields value on RS232"), rs),
                            "chkTSTLFOutFields");
  r->addWidget(rdbTSTLFCom, 0, 0, 1, 2);
  r->addWidget(Label(rs, "COM port :"), 1, 0);
  r->addWidget(txtTSTLFPort, 1, 1);
  r->addWidget(cboTSTLFBaudrate, 1, 2);
  r->addWidget(Label(rs, "bds"), 1, 3);
  r->addWidget(butTSTLFTest, 1, 4);
  r->addWidget(chkTSTLFOutFields, 2, 0, 1, 3);
  r->addWidget(Label(rs, "(at the end of the cycle)"), 2, 3, 1, 2);
  g->addWidget(rs, 0, 3, 5, 1);
}

// Builds four receiver columns. Each channel's controls go into channels_[k] and into named
// members; the combo, modulation button and add button carry the 1-based channel number in their
// Tag property.
void TfrmRunConf::BuildRxTab() {
  tabRFParameters = Named(new QWidget, "tabRFParameters");
  PageControl->addTab(tabRFParameters, QStringLiteral("Rx Parameters"));
  auto* g = new QGridLayout(tabRFParameters);
  QCheckBox** checks[] = {&chk1, &chk2, &chk3, &chk4};
  QComboBox** combos[] = {&cbo1, &cbo2, &cbo3, &cbo4};
  QToolButton** modulations[] = {&butAskFsk1, &butAskFsk2, &butAskFsk3, &butAskFsk4};
  QListWidget** lists[] = {&lstFrames1, &lstFrames2, &lstFrames3, &lstFrames4};
  QToolButton** adds[] = {&butAdd1, &butAdd2, &butAdd3, &butAdd4};
  QToolButton** dels[] = {&butDel1, &butDel2, &butDel3, &butDel4};
  QToolButton** downs[] = {&butBas1, &butBas2, &butBas3, &butBas4};
  QToolButton** ups[] = {&butHaut1, &butHaut2, &butHaut3, &butHaut4};
  // Makes the small list-editing buttons, each with a standard style icon and a tooltip.
  auto glyph = [this](QToolButton*& b, const std::string& name, QStyle::StandardPixmap icon,
                      const char* hint) {
    b = Named(new QToolButton(tabRFParameters), name);
    b->setIcon(style()->standardIcon(icon));
    b->setToolTip(ToQ(hint));
  };
  for (int k = 0; k < 4; ++k) {
    const std::string n = Num(k + 1);
    Channel& ch = channels_[static_cast<std::size_t>(k)];
    ch.chk = *checks[k] = Named(new QCheckBox(ToQ(n), tabRFParameters), "chk" + n);
    ch.cbo = *combos[k] = Named(new QComboBox(tabRFParameters), "cbo" + n);
    ch.cbo->setEditable(true);
    ch.cbo->setProperty("Tag", k + 1);
    ch.cbo->setMinimumWidth(140);
    ch.butAskFsk = *modulations[k] = Named(new QToolButton(tabRFParameters), "butAskFsk" + n);
    ch.butAskFsk->setProperty("Tag", k + 1);
    ch.butAskFsk->setToolTip(QStringLiteral("Change the modulation type"));
    ch.butAskFsk->setText(QStringLiteral("FSK"));
    ch.butAskFsk->setMinimumWidth(40);
    // The modulation button stays hidden until SetModulation is given a non-empty text.
    ch.butAskFsk->hide();
    ch.lstFrames = *lists[k] = Named(new QListWidget(tabRFParameters), "lstFrames" + n);
    glyph(*adds[k], "butAdd" + n, QStyle::SP_FileDialogNewFolder, "Add a description");
    glyph(*dels[k], "butDel" + n, QStyle::SP_TrashIcon, "Delete the selected description");
    glyph(*downs[k], "butBas" + n, QStyle::SP_ArrowDown, "Move the selected line");
    glyph(*ups[k], "butHaut" + n, QStyle::SP_ArrowUp, "Move the selected line");
    (*adds[k])->setProperty("Tag", k + 1);
    auto* head = new QHBoxLayout;
    head->addWidget(ch.chk);
    head->addWidget(ch.cbo, 1);
    head->addWidget(ch.butAskFsk);
    auto* buttons = new QVBoxLayout;
    for (QToolButton* b : {*adds[k], *dels[k], *downs[k], *ups[k]}) buttons->addWidget(b);
    buttons->addStretch();
    auto* body = new QHBoxLayout;
    body->addWidget(ch.lstFrames, 1);
    body->addLayout(buttons);
    g->addLayout(head, 0, k);
    g->addLayout(body, 1, k);
  }

  // The chooser floats over the tab at the add button that opened it.
  panListeDescriptions = Panel(tabRFParameters, "panListeDescriptions");
  // Filling its background lets the floating chooser hide the lists and buttons under it instead
  // of showing them through.
  panListeDescriptions->setAutoFillBackground(true);
  auto* c = new QGridLayout(panListeDescriptions);
  lstDescriptions = Named(new QListWidget(panListeDescriptions), "lstDescriptions");
  butClose = Named(new QToolButton(panListeDescriptions), "butClose");
  butClose->setText(QStringLiteral("X"));
  c->addWidget(Label(panListeDescriptions, "Click to add the description"), 0, 0);
  c->addWidget(butClose, 0, 1);
  c->addWidget(lstDescriptions, 1, 0, 1, 2);
  // The chooser is in no layout, so this resize fixes its size and butAddClick decides its place.
  panListeDescriptions->resize(220, 260);
  panListeDescriptions->hide();
}

void TfrmRunConf::BuildIDTab() {
  tabIDFilter = Named(new QWidget, "tabIDFilter");
  PageControl->addTab(tabIDFilter, QStringLiteral("ID Filter"));
  auto* v = new QVBoxLayout(tabIDFilter);
  auto* row = new QHBoxLayout;
  rdbIDAll = Named(new QRadioButton(QStringLiteral("All ID"), tabIDFilter), "rdbIDAll");
  rdbIDManual = Named(new QRadioButton(QStringLiteral("Only ID"), tabIDFilter), "rdbIDManual");
  auto* group = new QButtonGroup(this);
  groups_.push_back(group);
  group->addButton(rdbIDAll);
  group->addButton(rdbIDManual);
  rdbIDAll->setChecked(true);
  // Holds comma- or space-separated hexadecimal IDs; txtIDKeyPress filters what can be typed.
  txtID = Named(new QLineEdit(tabIDFilter), "txtID");
  // Never shown: mnuPasteIDClick stages the copied IDs in this field on their way to the
  // clipboard.
  txtCopyID = Named(new QLineEdit(tabIDFilter), "txtCopyID");
  txtCopyID->hide();
  butGetID = Named(new QPushButton(QStringLiteral("Get ID"), tabIDFilter), "butGetID");
  butGetID->setToolTip(QStringLiteral("Get the receives ID"));
  shaGetID = Named(new TShape(tabIDFilter, kLime), "shaGetID");
  shaGetID->hide();
  row->addWidget(rdbIDAll);
  row->addWidget(rdbIDManual);
  row->addWidget(txtID, 1);
  row->addWidget(butGetID);
  row->addWidget(shaGetID);
  v->addLayout(row);
  v->addWidget(Label(
      tabIDFilter, "Use comma or space character to separate the IDs, Ex : 12E67, A45, 78676EEC"));

  // The custom menu replaces the default edit menu and pops up where the user clicked, mapped to
  // screen coordinates.
  popCollerID = Named(new QMenu(txtID), "popCollerID");
  mnuPasteID = popCollerID->addAction(QStringLiteral("Paste IDs"));
  mnuPasteID->setObjectName(QStringLiteral("mnuPasteID"));
  mnuCopyIDs = popCollerID->addAction(QStringLiteral("Copy IDs"));
  mnuCopyIDs->setObjectName(QStringLiteral("mnuCopyIDs"));
  txtID->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(txtID, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { popCollerID->popup(txtID->mapToGlobal(at)); });

  panGetID = Panel(tabIDFilter, "panGetID");
  auto* p = new QHBoxLayout(panGetID);
  // Offers 1 to 10, then 20 to 100 in steps of 10 (19 entries), with none selected; butOKClick
  // reads its text.
  cboFirst = Combo(panGetID, "cboFirst", false, {});
  for (int n = 1; n <= 10; ++n) cboFirst->addItem(QString::number(n));
  for (int n = 20; n <= 100; n += 10) cboFirst->addItem(QString::number(n));
  cboFirst->setCurrentIndex(-1);
  butOK = Named(new QPushButton(QStringLiteral("OK"), panGetID), "butOK");
  butCancel = Named(new QPushButton(QStringLiteral("Cancel"), panGetID), "butCancel");
  p->addWidget(Label(panGetID, "First"));
  p->addWidget(cboFirst);
  p->addWidget(Label(panGetID, "ID"));
  p->addWidget(butOK);
  p->addWidget(butCancel);
  p->addStretch();
  panGetID->hide();
  v->addWidget(panGetID);

  chkUncompleted =
      Named(new QCheckBox(QStringLiteral("Display always HEXA (debug mode)"), tabIDFilter),
            "chkUncompleted");
  chkUncompleted->setChecked(true);
  chkReject =
      Named(new QCheckBox(QStringLiteral("Reject the frames with bad content"), tabIDFilter),
            "chkReject");
  chkReject->setChecked(true);
  v->addWidget(chkUncompleted);
  v->addWidget(chkReject);
  v->addStretch();
}

void TfrmRunConf::BuildOptionsTab() {
  TabSheet1 = Named(new QWidget, "TabSheet1");
  PageControl->addTab(TabSheet1, QStringLiteral("Options"));
  auto* v = new QVBoxLayout(TabSheet1);
  v->setContentsMargins(0, 0, 0, 0);
  panOptionsOut = Named(new QWidget(TabSheet1), "panOptionsOut");
  v->addWidget(panOptionsOut);
  // panOptionsIn keeps its own size and is moved inside panOptionsOut by the scroll bar.
  panOptionsIn = Named(new QWidget(panOptionsOut), "panOptionsIn");
  auto* f = new QFormLayout(panOptionsIn);
  cboNFull = Combo(panOptionsIn, "cboNFull", true, {"10", "20", "50", "100", "200", "500"});
  cboNDatas = Combo(panOptionsIn, "cboNDatas", true, {"10", "20", "50", "100", "200", "500"});
  cboMaxID = Combo(panOptionsIn, "cboMaxID", false, {"10", "50", "100", "200", "500"});
  // Index 2 is "100"; the combo is disabled, yet Bind still links its index to maxID, so a loaded
  // value can change the entry shown.
  cboMaxID->setCurrentIndex(2);
  cboMaxID->setEnabled(false);
  chkColoration =
      Named(new QCheckBox(QStringLiteral("Fields coloration"), panOptionsIn), "chkColoration");
  chkColoration->setChecked(true);
  cboDisplayedDigits = Combo(panOptionsIn, "cboDisplayedDigits", false,
                             {"0", "1", "2", "3", "4", "5", "6", "7", "8"});
  // Index 5 shows "5" displayed digits by default.
  cboDisplayedDigits->setCurrentIndex(5);
  txtMeterMin = Edit(panOptionsIn, "txtMeterMin", "0.0");
  txtMeterMax = Edit(panOptionsIn, "txtMeterMax", "100.0");
  chkNoFiles = Named(new QCheckBox(QStringLiteral("Don't generate output files"), panOptionsIn),
                     "chkNoFiles");
  txtCSVLines = Edit(panOptionsIn, "txtCSVLines", "32000");
  grbLSE = Named(new QGroupBox(QStringLiteral("LSE"), panOptionsIn), "grbLSE");
  auto* lse = new QGridLayout(grbLSE);
  chkLSEOffset =
      Named(new QCheckBox(QStringLiteral("Offset angle datation"), grbLSE), "chkLSEOffset");
  txtLSEOffset = Edit(grbLSE, "txtLSEOffset", "0");
  lse->addWidget(chkLSEOffset, 0, 0);
  lse->addWidget(txtLSEOffset, 0, 1);
  lse->addWidget(Label(grbLSE, "\xB5s"), 0, 2);
  lse->addWidget(Label(grbLSE, "x \xB5s before the preamble end) : 0..20000"), 1, 0, 1, 3);
  f->addRow(QStringLiteral("Max items in 'Rx Full-Datas' list"), cboNFull);
  f->addRow(QStringLiteral("Max items in 'Rx ID-Datas' lists"), cboNDatas);
  f->addRow(QStringLiteral("Max ID"), cboMaxID);
  f->addRow(chkColoration);
  f->addRow(QStringLiteral("Displayed digits"), cboDisplayedDigits);
  f->addRow(QStringLiteral("Meter min value"), txtMeterMin);
  f->addRow(QStringLiteral("Meter max value"), txtMeterMax);
  f->addRow(chkNoFiles);
  f->addRow(QStringLiteral("Max XML lines"), txtCSVLines);
  f->addRow(grbLSE);
  // The inner panel is placed by hand at y 8 with its layout's preferred size. Because it sits in
  // no layout, it does not shrink with the window; the scroll bar moves it instead.
  panOptionsIn->setGeometry(QRect(QPoint(0, 8), f->sizeHint()));
  f->setGeometry(panOptionsIn->rect());  // grbLSE's place is known before the first show

  scbRunConfOptions = Named(new QScrollBar(Qt::Vertical, panOptionsOut), "scbRunConfOptions");
  // The scroll range of 0 to 110 moves the inner panel from y 8 up to y -102.
  scbRunConfOptions->setRange(0, 110);
  scbRunConfOptions->hide();
  // Resizes of the outer panel arrive in eventFilter, which places the scroll bar and decides
  // whether it is needed.
  panOptionsOut->installEventFilter(this);
}

void TfrmRunConf::BuildAlertTab() {
  tabAlert = Named(new QWidget, "tabAlert");
  PageControl->addTab(tabAlert, QStringLiteral("Alert"));
  auto* v = new QVBoxLayout(tabAlert);
  auto* head = new QHBoxLayout;
  chkAlertActive = Named(new QCheckBox(QStringLiteral("Alert active"), tabAlert), "chkAlertActive");
  // The ON picture lies over the OFF one.
  auto* pictures = new QWidget(tabAlert);
  pictures->setFixedSize(32, 32);
  imgAlertActiveOFF = Named(new QLabel(pictures), "imgAlertActiveOFF");
  imgAlertActiveOFF->setPixmap(AlertPicture(false));
  imgAlertActiveOFF->setGeometry(0, 0, 32, 32);
  imgAlertActiveON = Named(new QLabel(pictures), "imgAlertActiveON");
  imgAlertActiveON->setPixmap(AlertPicture(true));
  imgAlertActiveON->setGeometry(0, 0, 32, 32);
  head->addWidget(chkAlertActive);
  head->addWidget(pictures);
  head->addStretch();
  v->addLayout(head);

  // One row per alert level lets a single loop build both boxes; the double pointers write the
  // created controls into the form's named members.
  struct Level {
    const char* title;
    const char* field;
    const char* threshold;
    QLineEdit** txtField;
    QRadioButton** inf;
    QRadioButton** sup;
    QLineEdit** txtThreshold;
    QRadioButton** fix;
    QRadioButton** blink500;
    QRadioButton** blink1000;
    QRadioButton** blink2000;
    QRadioButton** waveNo;
    QRadioButton** waveYes;
    QLineEdit** txtWave;
    QPushButton** butFile;
  };
  const Level levels[] = {
      {"Warning (low priority)", "Pressure", "2.0", &txtAlertField1, &chkAlertInf1, &chkAlertSup1,
       &txtAlertThreshold1, &chkAlertFix1, &chkAlertBlink1_500, &chkAlertBlink1_1000,
       &chkAlertBlink1_2000, &chkAlertWaveNo1, &chkAlertWaveYes1, &txtAlertWave1, &butAlertFile1},
      {"Alert (high priority)", "-none-", "1.5", &txtAlertField2, &chkAlertInf2, &chkAlertSup2,
       &txtAlertThreshold2, &chkAlertFix2, &chkAlertBlink2_500, &chkAlertBlink2_1000,
       &chkAlertBlink2_2000, &chkAlertWaveNo2, &chkAlertWaveYes2, &txtAlertWave2, &butAlertFile2}};
  auto* both = new QHBoxLayout;
  for (int l = 0; l < 2; ++l) {
    const Level& lv = levels[l];
    const std::string n = Num(l + 1);
    auto* box = Named(new QGroupBox(ToQ(lv.title), tabAlert), "grbAlert" + n);
    auto* g = new QGridLayout(box);
    // Makes a titled frame with its own button group, registered in groups_, and creates its
    // radios into the caller's member pointers; the radios are named afterwards with Named.
    auto radioGroup = [this](QWidget* parent, const std::string& name,
                             std::initializer_list<std::pair<QRadioButton**, const char*>> radios) {
      auto* frame = Named(new QGroupBox(parent), name);
      auto* row = new QHBoxLayout(frame);
      auto* group = new QButtonGroup(this);
      groups_.push_back(group);
      for (const auto& [r, caption] : radios) {
        *r = new QRadioButton(ToQ(caption), frame);
        group->addButton(*r);
        row->addWidget(*r);
      }
      return frame;
    };
    *lv.txtField = Edit(box, "txtAlertField" + n, lv.field);
    // The compare radios exist only after radioGroup returns, so their object names are set on the
    // next lines.
    auto* compare = radioGroup(box, "grbAlertCompare" + n, {{lv.inf, "<"}, {lv.sup, ">"}});
    Named(*lv.inf, "chkAlertInf" + n);
    Named(*lv.sup, "chkAlertSup" + n);
    *lv.txtThreshold = Edit(box, "txtAlertThreshold" + n, lv.threshold);
    auto* output = radioGroup(box, "grbAlertOutput" + n,
                              {{lv.fix, "Fix"},
                               {lv.blink500, "Blink 500ms"},
                               {lv.blink1000, "Blink 1000ms"},
                               {lv.blink2000, "Blink 2000ms"}});
    output->setTitle(QStringLiteral("Output"));
    Named(*lv.fix, "chkAlertFix" + n);
    Named(*lv.blink500, "chkAlertBlink" + n + "_500");
    Named(*lv.blink1000, "chkAlertBlink" + n + "_1000");
    Named(*lv.blink2000, "chkAlertBlink" + n + "_2000");
    auto* wave = radioGroup(box, "grbAlertWave" + n, {{lv.waveNo, "None"}, {lv.waveYes, "File"}});
    wave->setTitle(QStringLiteral("Sound"));
    Named(*lv.waveNo, "chkAlertWaveNo" + n);
    Named(*lv.waveYes, "chkAlertWaveYes" + n);
    *lv.txtWave = Edit(box, "txtAlertWave" + n, "Ding.wav");
    *lv.butFile = Named(new QPushButton(QStringLiteral("..."), box), "butAlertFile" + n);
    (*lv.butFile)->setToolTip(QStringLiteral("Define the file to play"));
    (*lv.inf)->setChecked(true);
    (*lv.waveNo)->setChecked(true);
    g->addWidget(Label(box, "Field name to analyze :"), 0, 0);
    g->addWidget(*lv.txtField, 0, 1);
    g->addWidget(Label(box, "if value"), 1, 0);
    g->addWidget(compare, 1, 1);
    g->addWidget(Label(box, "Threshold"), 2, 0);
    g->addWidget(*lv.txtThreshold, 2, 1);
    g->addWidget(output, 3, 0, 1, 2);
    g->addWidget(wave, 4, 0);
    g->addWidget(*lv.txtWave, 4, 1);
    g->addWidget(*lv.butFile, 4, 2);
    both->addWidget(box);
  }
  // Level 1 starts blinking at 500 ms and level 2 with a fixed output; both levels start with "<"
  // and no sound.
  chkAlertBlink1_500->setChecked(true);
  chkAlertFix2->setChecked(true);
  v->addLayout(both);

  auto* timeOut = new QHBoxLayout;
  chkTimeOut = Named(new QCheckBox(QStringLiteral("TimeOut enabled"), tabAlert), "chkTimeOut");
  // The timeout defaults to 2 seconds, and the check box starts unchecked.
  txtTimeOut = Edit(tabAlert, "txtTimeOut", "2");
  timeOut->addWidget(chkTimeOut);
  timeOut->addWidget(Label(tabAlert, "If TimeOut occurs (after 1st frame) then active "));
  timeOut->addWidget(Label(tabAlert, "Alert"));
  timeOut->addWidget(txtTimeOut);
  timeOut->addWidget(Label(tabAlert, "sec"));
  timeOut->addStretch();
  v->addLayout(timeOut);
  v->addStretch();
}

void TfrmRunConf::Connect() {
  // Every connection uses the form as its context object, so Qt drops these connections when the
  // form is destroyed.
  auto on = [this](auto* sender, auto signal, auto handler) {
    QObject::connect(sender, signal, this, handler);
  };
  // Combos report only what the user picks or types: filling or setting them from the
  // configuration is no edit.
  auto onUserChange = [this, on](QComboBox* c, auto handler) {
    // activated fires only when the user picks an entry, not when code changes the selection.
    on(c, &QComboBox::activated, handler);
    // textEdited fires for typing but not for setText, so editable combos report only the user's
    // keystrokes.
    if (c->isEditable()) on(c->lineEdit(), &QLineEdit::textEdited, handler);
  };
  auto modified = [this] { ModificationConfiguration(); };

  // Line edits and buttons use textChanged and toggled, which also fire on changes made by code;
  // only the Loading flag keeps those changes from counting as edits.
  std::vector<QLineEdit*> edits = {txtON,
                                   txtOFF,
                                   txtRecalibration,
                                   txtEMCPort,
                                   txtInterframeTSTLF,
                                   txtDurationTSTLF,
                                   txtSilentTSTLF,
                                   txtTSTLFPort,
                                   txtID,
                                   txtMeterMin,
                                   txtMeterMax,
                                   txtCSVLines,
                                   txtLSEOffset};
  std::vector<QAbstractButton*> boxes = {
      chkCalibration,  chkRecalibration, rdbPhaseOutput,    rdbCycleOutput, rdbEMCCom,
      chkEMCOutFields, rdbTSTLFCom,      chkTSTLFOutFields, rdbIDAll,       rdbIDManual,
      chkUncompleted,  chkReject,        chkColoration,     chkLSEOffset};
  std::vector<QComboBox*> combos = {cboBrodcast, cboIndividual,     cboInterFrame, cboEMCBaudrate,
                                    cboTSTLF,    cboTSTLFBaudrate,  cboNFull,      cboNDatas,
                                    cboMaxID,    cboDisplayedDigits};
  for (Phase& ph : phases_) {
    edits.insert(edits.end(),
                 {ph.txtPhase, ph.txtInterframePhase, ph.txtDurationPhase, ph.txtSilentPhase});
    boxes.insert(boxes.end(), {ph.rdbPhase_X, ph.rdbPhase_Y, ph.rdbPhase_N});
    combos.push_back(ph.cboLFPhase);
  }
  for (QLineEdit* e : edits) on(e, &QLineEdit::textChanged, modified);
  for (QAbstractButton* b : boxes) on(b, &QAbstractButton::toggled, modified);
  for (QComboBox* c : combos) onUserChange(c, modified);

  // The alert fields and buttons go through txtAlertChange and chkAlertChange, which only mark the
  // configuration modified; Bind writes their values to the model.
  for (QLineEdit* e : {txtAlertField1, txtAlertThreshold1, txtAlertWave1, txtAlertField2,
                       txtAlertThreshold2, txtAlertWave2, txtTimeOut})
    on(e, &QLineEdit::textChanged, [this] { txtAlertChange(); });
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
           chkAlertInf1, chkAlertSup1, chkAlertFix1, chkAlertBlink1_500, chkAlertBlink1_1000,
           chkAlertBlink1_2000, chkAlertWaveNo1, chkAlertWaveYes1, chkAlertInf2, chkAlertSup2,
           chkAlertFix2, chkAlertBlink2_500, chkAlertBlink2_1000, chkAlertBlink2_2000,
           chkAlertWaveNo2, chkAlertWaveYes2, chkTimeOut})
    on(b, &QAbstractButton::toggled, [this] { chkAlertChange(); });
  on(chkNoFiles, &QCheckBox::toggled, [this] { chkNoFilesChange(); });

  // A radio's click handler runs when it becomes checked, also from code.
  auto onChecked = [on](QRadioButton* r, auto handler) {
    // toggled fires for the radio losing the check and for the radio gaining it; filtering on
    // checked runs only the new radio's handler, once per switch.
    on(r, &QRadioButton::toggled, [handler](bool checked) {
      if (checked) handler();
    });
  };
  onChecked(rdbLFManual, [this] { rdbLFManualClick(); });
  onChecked(rdbLFScript, [this] { rdbLFScriptClick(); });
  onChecked(rdbLFBrodcast, [this] { rdbLFBrodcastClick(); });
  onChecked(rdbLFIndividual, [this] { rdbLFIndividualClick(); });
  onChecked(rdbLFEMC, [this] { rdbLFEMCClick(); });
  onChecked(rdbLFTSTLF, [this] { rdbLFTSTLFClick(); });

  for (int k = 1; k <= 4; ++k) {
    const Channel& ch = channels_[static_cast<std::size_t>(k - 1)];
    // k is captured by value, so each lambda keeps its own 1-based channel number.
    on(ch.chk, &QCheckBox::toggled, [this, k] { chkClick(k); });
    onUserChange(ch.cbo, [this, k] { cboChange(k); });
    on(ch.butAskFsk, &QToolButton::clicked, [this, k] { butAskFskXClick(k); });
    // A click in a channel's list also calls lstDescriptionsClick, which acts only while the
    // chooser is open with a selected entry.
    on(ch.lstFrames, &QListWidget::itemClicked, [this] { lstDescriptionsClick(); });
  }
  QToolButton* adds[] = {butAdd1, butAdd2, butAdd3, butAdd4};
  QToolButton* dels[] = {butDel1, butDel2, butDel3, butDel4};
  QToolButton* downs[] = {butBas1, butBas2, butBas3, butBas4};
  QToolButton* ups[] = {butHaut1, butHaut2, butHaut3, butHaut4};
  for (int k = 1; k <= 4; ++k) {
    on(adds[k - 1], &QToolButton::clicked, [this, k] { butAddClick(k); });
    on(dels[k - 1], &QToolButton::clicked, [this, k] { butDelClick(k); });
    on(downs[k - 1], &QToolButton::clicked, [this, k] { butBasClick(k); });
    on(ups[k - 1], &QToolButton::clicked, [this, k] { butHautClick(k); });
  }
  on(lstDescriptions, &QListWidget::itemClicked, [this] { lstDescriptionsClick(); });
  on(butClose, &QToolButton::clicked, [this] { butCloseClick(); });

  // The hooks refill the items just before a list opens, so the combos follow the current LF frame
  // table without any notification from it.
  cboBrodcast->onDropDown = [this] { cboBrodDropDown(); };
  cboIndividual->onDropDown = [this] { cboIndDropDown(); };
  // The TSTLF combo and the four phase combos share one filler, and opening any one of them
  // refills all five.
  cboTSTLF->onDropDown = [this] { cboLFPhaseDropDown(); };
  for (Phase& ph : phases_) ph.cboLFPhase->onDropDown = [this] { cboLFPhaseDropDown(); };

  // Digit-only typing for the interframe and recalibration fields; txtID gets its own hexadecimal
  // filter below.
  for (QLineEdit* e : {txtRecalibration, txtInterframePhase1, txtInterframePhase2,
                       txtInterframePhase3, txtInterframePhase4, txtInterframeTSTLF})
    runconf::InstallKeyPress(e, [this](QChar& key) { SaisieChiffres(key); });
  runconf::InstallKeyPress(txtID, [this](QChar& key) { txtIDKeyPress(key); });
  on(mnuPasteID, &QAction::triggered, [this] { mnuPasteIDClick(); });
  on(mnuCopyIDs, &QAction::triggered, [this] { mnuCopyIDsClick(); });
  on(butGetID, &QPushButton::clicked, [this] { butGetIDClick(); });
  on(butOK, &QPushButton::clicked, [this] { butOKClick(); });
  on(butCancel, &QPushButton::clicked, [this] { butCancelClick(); });

  on(chkLFPhase1, &QCheckBox::toggled, [this] { chkLFPhase1Click(); });
  on(chkLFPhase2, &QCheckBox::toggled, [this] { chkLFPhase2Click(); });
  on(chkLFPhase3, &QCheckBox::toggled, [this] { chkLFPhase3Click(); });
  on(chkLFPhase4, &QCheckBox::toggled, [this] { chkLFPhase4Click(); });
  for (int p = 1; p <= 4; ++p)
    on(phases_[static_cast<std::size_t>(p - 1)].butConfPhase, &QPushButton::clicked,
       [this, p] { butConfPhasexClick(p); });
  on(butTSTLFconfigure, &QPushButton::clicked, [this] { butTSTLFconfigureClick(); });
  on(butEMCTest, &QPushButton::clicked, [this] { butEMCTestClick(); });
  on(butTSTLFTest, &QPushButton::clicked, [this] { butTSTLFTestClick(); });

  on(chkAlertActive, &QCheckBox::toggled, [this] { chkAlertActiveClick(); });
  on(butAlertFile1, &QPushButton::clicked, [this] { butAlertFile1Click(); });
  on(butAlertFile2, &QPushButton::clicked, [this] { butAlertFile2Click(); });
  on(scbRunConfOptions, &QScrollBar::valueChanged,
     [this](int position) { scbRunConfOptionsScroll(position); });
}

// ---- one-time set-up -------------------------------------------------------------------------

void TfrmRunConf::InitForm() {
  // No chooser click can add to a list until an add button sets a target again.
  DescriptionTarget = nullptr;
  Loading = true;
  // Only the receiver types: names from "not connected" on sort after 'Z' and stay out.
  std::vector<std::string> names;
  for (const std::string name : boardlink::kReceiverTypeNames)
    if (!name.empty() && static_cast<unsigned char>(name[0]) <= 'Z') names.push_back(name);
  // Sorts case-insensitively, because both bytes pass through UpperByte, and keeps the
  // kReceiverTypeNames order for names that tie. For example, "abc" comes before "ABD", because C
  // sorts below D.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return toolkit::UpperByte(static_cast<unsigned char>(x)) <
             toolkit::UpperByte(static_cast<unsigned char>(y));
    });
  });
  QStringList items;
  for (const std::string& name : names) items << ToQ(name);
  // Loading is set around the refill of the four channel combos, so filling them is not taken as
  // an edit.
  for (const Channel& ch : channels_) runconf::SetComboItems(ch.cbo, items);
  Loading = false;
  QStringList frames;
  // 256 entries, "0" through "255".
  for (int n = 0; n <= 255; ++n) frames << QString::number(n);
  runconf::SetComboItems(cboInterFrame, frames);
  // The form opens on the LF Parameters tab.
  PageControl->setCurrentWidget(tabLFParameters);
}

// ---- section RUNCONF -------------------------------------------------------------------------

int TfrmRunConf::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  // Only modes 1 to 3 are handled, and only mode 3 may come without an ini file; every path
  // returns 0.
  if (mode < 1 || mode > 3 || (mode != 3 && !ini)) return 0;
  // A new configuration runs the handlers' display effects like a load, but marks nothing:
  // the program must still know that no configuration was chosen.
  Loading = true;
  model::RunConfIni(config_.runConf, ini, mode);
  // Modes 2 and 3 notify the RunConf observers, among them the ShowSettings callback set up in
  // Bind; mode 1 leaves the controls as they are.
  if (mode == 2 || mode == 3) config_.Changed(model::Section::RunConf);
  // Each channel's colours follow its check box, a save too.
  for (int k = 1; k <= 4; ++k) chkClick(k);
  // Only mode 2 redraws the modulation buttons in full, with text, visibility and colour; the show
  // closure sets only the text.
  if (mode == 2)
    for (int k = 1; k <= 4; ++k) SetModulation(k, config_.runConf.receivers[k - 1].modulation);
  Loading = false;
  return 0;
}

// ---- the model -------------------------------------------------------------------------------

const model::RunConfSettings& TfrmRunConf::Settings() const {
  return config_.runConf;
}

void TfrmRunConf::ShowSettings() {
  showing_ = true;
  // A file may hold a group with no member checked; show it as it is.
  for (QButtonGroup* g : groups_) g->setExclusive(false);
  // showing_ stays set while the closures run, so the connections made in Bind do not copy a
  // half-shown state back into the model.
  for (const std::function<void()>& show : shows_) show();
  // Restoring exclusivity leaves the check states as shown; a group shown with none checked stays
  // that way until the user picks a member.
  for (QButtonGroup* g : groups_) g->setExclusive(true);
  showing_ = false;
}

// The connections and closures hold references into config_.runConf and its receiver, phase and
// alert entries, so those objects must stay where they are while the form lives. Each helper below
// connects the control-to-model direction and appends one show closure.
void TfrmRunConf::Bind() {
  model::RunConfSettings& s = config_.runConf;
  // Each control shows its field and writes every change back, but not while it is shown.
  auto check = [this](QAbstractButton* b, bool& field) {
    QObject::connect(b, &QAbstractButton::toggled, this, [this, b, &field] {
      if (!showing_) field = b->isChecked();
    });
    shows_.push_back([b, &field] {
      // Setting the state only when it differs avoids a toggled signal, and its handlers, for
      // controls that already match.
      if (b->isChecked() != field) b->setChecked(field);
    });
  };
  auto edit = [this](QLineEdit* e, std::string& field) {
    QObject::connect(e, &QLineEdit::textChanged, this, [this, e, &field] {
      if (!showing_) field = Text(e);
    });
    shows_.push_back([e, &field] {
      if (Text(e) != field) e->setText(ToQ(field));
    });
  };
  auto comboText = [this](QComboBox* c, std::string& field) {
    auto take = [this, c, &field] {
      if (!showing_) field = FromQ(c->currentText());
    };
    QObject::connect(c, &QComboBox::currentTextChanged, this, take);
    // For editable combos, the line edit is watched too; take can then run twice for one change,
    // which writes the same text again.
    if (c->isEditable()) QObject::connect(c->lineEdit(), &QLineEdit::textChanged, this, take);
    shows_.push_back([c, &field] {
      if (FromQ(c->currentText()) != field) runconf::SetComboText(c, ToQ(field));
    });
  };
  auto comboIndex = [this](QComboBox* c, int& field) {
    QObject::connect(c, &QComboBox::currentIndexChanged, this, [this, c, &field] {
      if (!showing_) field = c->currentIndex();
    });
    shows_.push_back([c, &field] {
      if (c->currentIndex() != field)
        c->setCurrentIndex(field >= 0 && field < c->count() ? field : -1);
    });
  };
  // A radio group as the value of its checked member, none when no member is checked.
  auto group = [this](std::vector<std::pair<QAbstractButton*, int>> members, int& field, int none) {
    for (const auto& m : members)
      QObject::connect(m.first, &QAbstractButton::toggled, this, [this, members, &field, none] {
        if (showing_) return;
        field = none;
        for (const auto& [b, value] : members)
          if (b->isChecked()) {
            field = value;
            break;
          }
      });
    shows_.push_back([members, &field] {
      for (const auto& [b, value] : members)
        if (b->isChecked() != (value == field)) b->setChecked(value == field);
    });
  };
  auto list = [this](QListWidget* l, std::vector<std::string>& field) {
    auto take = [this, l, &field] {
      if (!showing_) field = toolkit::ListItems(l);
    };
    // Watching the list model catches adds, deletes, moves and edits alike; each one writes the
    // whole list of item texts back.
    QAbstractItemModel* m = l->model();
    QObject::connect(m, &QAbstractItemModel::rowsInserted, this, take);
    QObject::connect(m, &QAbstractItemModel::rowsRemoved, this, take);
    QObject::connect(m, &QAbstractItemModel::rowsMoved, this, take);
    QObject::connect(m, &QAbstractItemModel::dataChanged, this, take);
    QObject::connect(m, &QAbstractItemModel::modelReset, this, take);
    QObject::connect(m, &QAbstractItemModel::layoutChanged, this, take);
    shows_.push_back([l, &field] {
      if (toolkit::ListItems(l) != field) toolkit::SetListItems(l, field);
    });
  };
  // Values follow the order of the buttons given: 0, 1, 2 and so on.
  auto indexed = [](std::initializer_list<QAbstractButton*> buttons) {
    std::vector<std::pair<QAbstractButton*, int>> members;
    int value = 0;
    for (QAbstractButton* b : buttons) members.emplace_back(b, value++);
    return members;
  };

  for (int k = 0; k < 4; ++k) {
    const Channel& ch = channels_[static_cast<std::size_t>(k)];
    model::RunConfSettings::Receiver& r = s.receivers[static_cast<std::size_t>(k)];
    check(ch.chk, r.checked);
    comboText(ch.cbo, r.type);
    QToolButton* b = ch.butAskFsk;
    // The modulation button is shown from the model but not bound back; SetModulation writes the
    // model itself.
    shows_.push_back([b, &r] { b->setText(ToQ(r.modulation)); });
    list(ch.lstFrames, r.descriptions);
  }
  check(chkUncompleted, s.uncompleted);
  group(indexed({rdbLFManual, rdbLFScript, rdbLFBrodcast, rdbLFIndividual, rdbLFEMC, rdbLFTSTLF}),
        s.lfMode, -1);
  comboText(cboBrodcast, s.broadcastFrame);
  comboText(cboIndividual, s.individualFrame);
  edit(txtON, s.on);
  edit(txtOFF, s.off);
  comboText(cboInterFrame, s.interFrame);
  group(indexed({rdbIDAll, rdbIDManual}), s.idFilter, -1);
  edit(txtID, s.ids);
  for (int p = 0; p < 4; ++p) {
    const Phase& ph = phases_[static_cast<std::size_t>(p)];
    model::RunConfSettings::Phase& f = s.phases[static_cast<std::size_t>(p)];
    check(ph.chkLFPhase, f.checked);
    comboText(ph.cboLFPhase, f.lfFrame);
    edit(ph.txtInterframePhase, f.interframe);
    edit(ph.txtDurationPhase, f.duration);
    edit(ph.txtSilentPhase, f.silence);
    edit(ph.txtPhase, f.caption);
    // The RF radios store TRFMode values rather than positions, so their listing order is free; no
    // checked radio stores TRFMode::Unset.
    group({{ph.rdbPhase_X, static_cast<int>(TRFMode::NoTest)},
           {ph.rdbPhase_N, static_cast<int>(TRFMode::Absence)},
           {ph.rdbPhase_Y, static_cast<int>(TRFMode::Presence)}},
          f.rfMode, static_cast<int>(TRFMode::Unset));
  }
  check(chkCalibration, s.calibration);
  check(chkRecalibration, s.recalibration);
  edit(txtRecalibration, s.recalibrationPeriod);
  group(indexed({rdbPhaseOutput, rdbCycleOutput}), s.output, -1);
  check(rdbEMCCom, s.emcCom);
  check(chkEMCOutFields, s.emcOutFields);
  edit(txtEMCPort, s.emcPort);
  // The stored value is the combo index, not the baud rate itself.
  comboIndex(cboEMCBaudrate, s.emcBaudrate);
  comboText(cboTSTLF, s.tstlfFrame);
  edit(txtInterframeTSTLF, s.tstlfInterframe);
  edit(txtDurationTSTLF, s.tstlfDuration);
  edit(txtSilentTSTLF, s.tstlfSilence);
  edit(txtTSTLFPort, s.tstlfPort);
  comboIndex(cboTSTLFBaudrate, s.tstlfBaudrate);
  check(rdbTSTLFCom, s.tstlfCom);
  check(chkTSTLFOutFields, s.tstlfOutFields);
  comboText(cboNFull, s.nFull);
  comboText(cboNDatas, s.nDatas);
  edit(txtCSVLines, s.maxXml);
  edit(txtMeterMin, s.meterMin);
  edit(txtMeterMax, s.meterMax);
  comboIndex(cboDisplayedDigits, s.displayedDigits);
  check(chkNoFiles, s.noFiles);
  check(chkLSEOffset, s.lseOffsetOn);
  edit(txtLSEOffset, s.lseOffset);
  check(chkReject, s.reject);
  check(chkColoration, s.coloration);
  comboIndex(cboMaxID, s.maxID);
  check(chkAlertActive, s.alertActive);
  check(chkTimeOut, s.timeOut);
  edit(txtTimeOut, s.timeOutText);
  struct Level {
    QLineEdit* field;
    QRadioButton* inf;
    QRadioButton* sup;
    QLineEdit* threshold;
    QRadioButton* fix;
    QRadioButton* blink500;
    QRadioButton* blink1000;
    QRadioButton* blink2000;
    QRadioButton* waveNo;
    QRadioButton* waveYes;
    QLineEdit* wave;
  };
  const Level levels[2] = {{txtAlertField1, chkAlertInf1, chkAlertSup1, txtAlertThreshold1,
                            chkAlertFix1, chkAlertBlink1_500, chkAlertBlink1_1000,
                            chkAlertBlink1_2000, chkAlertWaveNo1, chkAlertWaveYes1, txtAlertWave1},
                           {txtAlertField2, chkAlertInf2, chkAlertSup2, txtAlertThreshold2,
                            chkAlertFix2, chkAlertBlink2_500, chkAlertBlink2_1000,
                            chkAlertBlink2_2000, chkAlertWaveNo2, chkAlertWaveYes2, txtAlertWave2}};
  for (int l = 0; l < 2; ++l) {
    const Level& lv = levels[l];
    model::RunConfSettings::Alert& a = s.alerts[static_cast<std::size_t>(l)];
    edit(lv.field, a.field);
    group(indexed({lv.inf, lv.sup}), a.compare, -1);
    edit(lv.threshold, a.threshold);
    group(indexed({lv.fix, lv.blink500, lv.blink1000, lv.blink2000}), a.output, -1);
    group(indexed({lv.waveNo, lv.waveYes}), a.wave, -1);
    edit(lv.wave, a.waveFile);
  }

  // observer_ keeps the subscription, so every RunConf change redisplays the form.
  observer_ = config_.Observe(model::Section::RunConf, [this] { ShowSettings(); });
}

// ---- handlers --------------------------------------------------------------------------------

void TfrmRunConf::SetModulation(int channel, const std::string& text) {
  // Channels are numbered 1 to 4 here; any other number is ignored without a message.
  if (channel < 1 || channel > 4) return;
  config_.runConf.receivers[static_cast<std::size_t>(channel - 1)].modulation = text;
  QToolButton* b = channels_[static_cast<std::size_t>(channel - 1)].butAskFsk;
  b->setText(ToQ(text));
  // An empty text hides the button. For example, "FSK" shows it in blue, "ASK" in green, and ""
  // hides it.
  b->setVisible(!text.empty());
  SetColor(b, QPalette::ButtonText, text == "FSK" ? kBlue : kGreen);
}

// While Loading is set, no change counts as a user edit.
void TfrmRunConf::ModificationConfiguration() {
  if (!Loading) toolkit::SetModified();
}

// The alert and no-files handlers only mark the configuration modified; Bind has already copied
// the new value into the model.
void TfrmRunConf::txtAlertChange() {
  ModificationConfiguration();
}

void TfrmRunConf::chkAlertChange() {
  ModificationConfiguration();
}

void TfrmRunConf::chkNoFilesChange() {
  ModificationConfiguration();
}

// Takes the lfMode numbers. Modes 0 and 1 show no panel, 2 shows the cyclic panel with its
// broadcast row, 3 the cyclic panel with its individual row, 4 the EMC panel and 5 the TSTLF
// panel.
void TfrmRunConf::ShowModePanels(int mode) {
  panParamCyclic->setVisible(mode == 2 || mode == 3);
  panBroadcast->setVisible(mode == 2);
  shaBroadcast->setVisible(mode == 2);
  panIndividual->setVisible(mode == 3);
  shaIndividual->setVisible(mode == 3);
  panEMC->setVisible(mode == 4);
  panTSTLF->setVisible(mode == 5);
}

// The mode handlers run through onChecked, so only the newly checked radio's handler is called.
void TfrmRunConf::rdbLFManualClick() {
  ModificationConfiguration();
  ShowModePanels(0);
}
void TfrmRunConf::rdbLFScriptClick() {
  ModificationConfiguration();
  ShowModePanels(1);
}
void TfrmRunConf::rdbLFBrodcastClick() {
  ModificationConfiguration();
  ShowModePanels(2);
}
void TfrmRunConf::rdbLFIndividualClick() {
  ModificationConfiguration();
  ShowModePanels(3);
}
void TfrmRunConf::rdbLFEMCClick() {
  ModificationConfiguration();
  ShowModePanels(4);
}
void TfrmRunConf::rdbLFTSTLFClick() {
  ModificationConfiguration();
  ShowModePanels(5);
}

// Channels are 1-based. A checked channel gets a light green, enabled type combo and an enabled
// modulation button; an unchecked one gets white and both disabled.
void TfrmRunConf::chkClick(int channel) {
  ModificationConfiguration();
  const Channel& ch = channels_[static_cast<std::size_t>(channel - 1)];
  const bool on = ch.chk->isChecked();
  SetColor(ch.cbo, QPalette::Base, on ? kLightGreen : kWhite);
  ch.cbo->setEnabled(on);
  ch.butAskFsk->setEnabled(on);
}

// Choosing any type resets the modulation. A type starting with LF clears and hides it, and any
// other type sets it to FSK, even after the user chose ASK.
void TfrmRunConf::cboChange(int channel) {
  ModificationConfiguration();
  const QComboBox* combo = channels_[static_cast<std::size_t>(channel - 1)].cbo;
  SetModulation(channel, StartsWithLF(combo) ? "" : "FSK");
}

// Switches FSK to ASK and any other text, including an empty one, to FSK. It calls SetModified
// directly, so this click counts even while Loading is set.
void TfrmRunConf::butAskFskXClick(int channel) {
  const QToolButton* b = channels_[static_cast<std::size_t>(channel - 1)].butAskFsk;
  SetModulation(channel, b->text() == QStringLiteral("FSK") ? "ASK" : "FSK");
  toolkit::SetModified();
}

// The chooser offers the RF frame names from rfFrame.Frames and opens with its top-left corner at
// the channel's add button, in tab coordinates; raise keeps it above its sibling widgets.
void TfrmRunConf::butAddClick(int channel) {
  DescriptionTarget = channels_[static_cast<std::size_t>(channel - 1)].lstFrames;
  lstDescriptions->clear();
  lstDescriptions->addItems(Lines(ItemNames(config_.rfFrame.Frames)));
  QToolButton* adds[] = {butAdd1, butAdd2, butAdd3, butAdd4};
  QWidget* sender = adds[channel - 1];
  panListeDescriptions->move(sender->mapTo(tabRFParameters, QPoint(0, 0)));
  panListeDescriptions->show();
  panListeDescriptions->raise();
}

void TfrmRunConf::lstDescriptionsClick() {
  const QListWidgetItem* it = lstDescriptions->currentItem();
  // Acts only for a selected current entry, with a target list set and the chooser open.
  if (!it || !it->isSelected() || !DescriptionTarget || panListeDescriptions->isHidden()) return;
  // A name may stand in a list more than once.
  DescriptionTarget->addItem(it->text());
  // The row insert also reaches the channel's descriptions through the model signals watched in
  // Bind; SetModified here ignores Loading.
  toolkit::SetModified();
  panListeDescriptions->hide();
  // Clearing the target means the next addition needs another click on an add button.
  DescriptionTarget = nullptr;
}

void TfrmRunConf::butCloseClick() {
  panListeDescriptions->hide();
}

// 27 is the ASCII Escape code; Escape closes the chooser.
void TfrmRunConf::FormKeyPress(int key) {
  if (key == 27) panListeDescriptions->hide();
}

void TfrmRunConf::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    FormKeyPress(27);
    event->accept();
    return;
  }
  // Any other key goes to the base form unchanged.
  TForm::keyPressEvent(event);
}

void TfrmRunConf::butDelClick(int channel) {
  panListeDescriptions->hide();
  QListWidget* list = channels_[static_cast<std::size_t>(channel - 1)].lstFrames;
  const int row = list->currentRow();
  // Nothing is deleted unless the current row is also selected.
  if (row < 0 || !list->item(row)->isSelected()) return;
  // takeItem gives up the list's ownership of the item, so it must be deleted here.
  delete list->takeItem(row);
  toolkit::SetModified();
  DescriptionTarget = nullptr;
}

// Both move buttons close the chooser first, so it cannot stay open over a reordered list.
void TfrmRunConf::butBasClick(int channel) {
  panListeDescriptions->hide();
  MoveItemDown(channels_[static_cast<std::size_t>(channel - 1)].lstFrames);
}

void TfrmRunConf::butHautClick(int channel) {
  panListeDescriptions->hide();
  MoveItemUp(channels_[static_cast<std::size_t>(channel - 1)].lstFrames);
}

// The broadcast frame may be any LF frame, whether data or continuous wave.
void TfrmRunConf::cboBrodDropDown() {
  runconf::SetComboItems(cboBrodcast, Lines(ItemNames(config_.lfConf.Frames)));
}

void TfrmRunConf::cboIndDropDown() {
  QStringList names;
  // Only LF frames whose Data field is exactly "1" are offered, matching the "(Data only)" label.
  for (const std::string& item : config_.lfConf.Frames)
    if (GetItemField(item, "Data") == "1") names << ToQ(GetItemField(item, "Name"));
  runconf::SetComboItems(cboIndividual, names);
}

void TfrmRunConf::cboLFPhaseDropDown() {
  QStringList names = Lines(ItemNames(config_.lfConf.Frames));
  // "(No emission)" is always the first entry, so a phase can be set to send nothing.
  names.prepend(ToQ(kNoEmission));
  for (Phase& ph : phases_) runconf::SetComboItems(ph.cboLFPhase, names);
  runconf::SetComboItems(cboTSTLF, names);
}

// Keeps digits and control codes 1 to 31, such as backspace (8); any other key becomes a null
// QChar. For example, '7' passes and '.' is blanked.
void TfrmRunConf::SaisieChiffres(QChar& key) {
  const char16_t c = key.unicode();
  if ((c >= '0' && c <= '9') || (c >= 1 && c <= 31)) return;
  key = QChar();
}

// Lower-case a to f are raised to capitals, so 'c' arrives as 'C'. Digits, A to F, space, comma
// and backspace pass, and everything else, including 'G' and other control codes, becomes a null
// QChar.
void TfrmRunConf::txtIDKeyPress(QChar& key) {
  const char16_t c = key.unicode();
  if (c >= 'a' && c <= 'f') {
    key = QChar(c - 'a' + 'A');
    return;
  }
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ' ' || c == 8 || c == ',') return;
  key = QChar();
}

void TfrmRunConf::mnuPasteIDClick() {
  // With no CopiedIDs callback set, an empty text is used. The IDs pass through the hidden field
  // to the system clipboard, which keeps them, and are then pasted at the cursor of txtID.
  txtCopyID->setText(ToQ(CopiedIDs ? CopiedIDs() : std::string()));
  QApplication::clipboard()->setText(txtCopyID->text());
  txtID->paste();
}

void TfrmRunConf::mnuCopyIDsClick() {
  txtID->copy();
}

void TfrmRunConf::butGetIDClick() {
  shaGetID->show();
  panGetID->show();
}

// Returns an empty list when no ReceivedIDs callback is set.
std::string TfrmRunConf::ReceivedIDList(int count) const {
  return ReceivedIDs ? ReceivedIDs(count) : std::string();
}

void TfrmRunConf::butOKClick() {
  shaGetID->hide();
  panGetID->hide();
  // A selected "30" asks for 30 IDs, while a text that does not parse asks for 0; the result
  // replaces the whole contents of txtID.
  const int n = toolkit::ParseInteger(FromQ(cboFirst->currentText())).value_or(0);
  txtID->setText(ToQ(ReceivedIDList(n)));
}

void TfrmRunConf::butCancelClick() {
  shaGetID->hide();
  panGetID->hide();
}

// Phases are 1-based; a checked phase gets a lime marker and an unchecked one a silver marker.
void TfrmRunConf::PhaseMarker(int phase) {
  const Phase& ph = phases_[static_cast<std::size_t>(phase - 1)];
  ph.shaPhase->SetBrushColor(ph.chkLFPhase->isChecked() ? kLime : kSilver);
}

void TfrmRunConf::chkLFPhase1Click() {
  PhaseMarker(1);
  ModificationConfiguration();
}
void TfrmRunConf::chkLFPhase2Click() {
  PhaseMarker(2);
  ModificationConfiguration();
}
void TfrmRunConf::chkLFPhase3Click() {
  PhaseMarker(3);
  ModificationConfiguration();
}
void TfrmRunConf::chkLFPhase4Click() {
  PhaseMarker(4);
  ModificationConfiguration();
}

// The ON picture sits over the OFF picture, so hiding it shows the OFF picture.
void TfrmRunConf::chkAlertActiveClick() {
  ModificationConfiguration();
  imgAlertActiveON->setVisible(chkAlertActive->isChecked());
}

void TfrmRunConf::AlertWaveFile(QLineEdit* target) {
  // Only .wav files are offered; setting the text triggers Bind's write-back and txtAlertChange,
  // as a typed change would.
  const toolkit::FileDialogSpec OpenDialogWav{"", "wav", "*.wav|*.wav", "", false, false};
  if (const auto file = toolkit::OpenFileDialog(OpenDialogWav)) target->setText(ToQ(*file));
}

void TfrmRunConf::butAlertFile1Click() {
  AlertWaveFile(txtAlertWave1);
}
void TfrmRunConf::butAlertFile2Click() {
  AlertWaveFile(txtAlertWave2);
}

bool TfrmRunConf::eventFilter(QObject* watched, QEvent* event) {
  // The event is always passed on to the base form after the resize is handled.
  if (watched == panOptionsOut && event->type() == QEvent::Resize) panOptionsOutResize();
  return TForm::eventFilter(watched, event);
}

void TfrmRunConf::panOptionsOutResize() {
  // The bar takes its preferred width along the right edge and the outer panel's full height.
  const int bar = scbRunConfOptions->sizeHint().width();
  scbRunConfOptions->setGeometry(panOptionsOut->width() - bar, 0, bar, panOptionsOut->height());
  // The bar appears when the LSE group's bottom plus a 5-pixel margin does not fit. For example, a
  // group at y 300 that is 80 high needs 385 pixels, so an outer height of 350 shows the bar.
  if (panOptionsOut->height() < grbLSE->y() + grbLSE->height() + 5) {
    scbRunConfOptions->show();
  } else {
    scbRunConfOptions->hide();
    // Without the bar, the inner panel returns to its resting y of 8.
    scbRunConfOptions->setValue(0);
    panOptionsIn->move(panOptionsIn->x(), 8);
  }
}

void TfrmRunConf::scbRunConfOptionsScroll(int position) {
  // Moves the inner panel up by the scroll position: position 50 puts its top at y -42.
  panOptionsIn->move(panOptionsIn->x(), 8 - position);
}

// When enabled, the combo takes the default palette, dropping any custom colour; when disabled,
// its base colour takes the button face colour.
void TfrmRunConf::SetInterFrameEditable(bool editable) {
  cboInterFrame->setEnabled(editable);
  if (editable) {
    cboInterFrame->setPalette(QPalette());
    return;
  }
  QPalette face = cboInterFrame->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  cboInterFrame->setPalette(face);
}

bool TfrmRunConf::ReceiverControls(int channel, QCheckBox*& enable, QComboBox*& type,
                                   QListWidget*& frames, QToolButton*& modulation) {
  // Channels are 0-based here, unlike the 1-based handlers. On false the output arguments are left
  // untouched, and the error is logged.
  if (channel < 0 || channel > 3) {
    LogAdd("Error, there is no receiver channel " + toolkit::IntToText(channel));
    return false;
  }
  const Channel& ch = channels_[static_cast<std::size_t>(channel)];
  enable = ch.chk;
  type = ch.cbo;
  frames = ch.lstFrames;
  modulation = ch.butAskFsk;
  return true;
}
