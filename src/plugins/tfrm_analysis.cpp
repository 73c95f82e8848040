// The Plugins view: the GPIB plug-ins' start and stop at the run's edges, their [PLUGINS]
// section, and the Druck pressure controller's measurement, timer, Test and Measure.
#include "plugins/tfrm_analysis.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <iterator>
#include <thread>

#include "model/configuration.h"
#include "platform/gpib.h"
#include "plugins/druck_text.h"
#include "plugins/gpib_bus.h"
#include "plugins/tfrm_dtlg.h"
#include "run/core/decoder.h"
#include "run/core/event_row.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/core/program_args.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::Named;
using toolkit::ToQ;

namespace {

// The pause, in milliseconds, between the steps of a reopening in Attempt and after each failed
// try; it is taken through Pause on the bus thread.
constexpr int kRetryWaitMs = 200;

// Address fields are kept 50 pixels wide; the parent widget owns the edit.
QLineEdit* Field(QWidget* parent, const char* name, const char* text) {
  auto* e = Named(new QLineEdit(QString::fromLatin1(text), parent), name);
  e->setMaximumWidth(50);
  return e;
}

// The sunken panels that the sniffer rows show their text in.
QLabel* Panel(QWidget* parent, const char* name, const char* text) {
  auto* l = Named(new QLabel(QString::fromLatin1(text), parent), name);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setMinimumWidth(60);
  return l;
}

// "DRUCK : 'libgpib.so.0' file not found" and the like, followed for a library that did not
// load by where the program looks for it; the log line adds the library, the missing name and
// the loader's own words.
std::string LoadMessage(const char* part, int result) {
  const platform::GpibLoadFault& fault = platform::LastGpibLoadFault();
  const std::string library = "'" + platform::GpibLibraryName() + "'";
  std::string message, detail;
  // Result 1 is the library failing to load as a whole; any other nonzero result is taken as a
  // function missing from it, and only the log names that function.
  if (result == 1) {
    message = std::string(part) + " : " + library +
              (fault.fileMissing ? " file not found" : " cannot be loaded");
    detail = message;
    message +=
        "\r\nThe GPIB library is the file that the setting TELLAVIX_GPIB_LIBRARY names, or "
        "'libgpib.so.0' from the system's library folders when it is not set.";
  } else {
    message = std::string(part) + " : Error with functions in DLL";
    detail = message + " " + library + ": " + fault.missingName + " missing";
  }
  // The loader's own words go only to the log, never to the message box.
  if (!fault.detail.empty()) detail += " (" + fault.detail + ")";
  LogAdd(detail);
  return message;
}

// The three address fields of a part, each checked; false with the message shown.
bool ReadAddress(const char* part, const std::string (&texts)[3], int* const (&out)[3]) {
  const plugins::GpibField fields[3] = {plugins::GpibField::Board, plugins::GpibField::Primary,
                                        plugins::GpibField::Secondary};
  int values[3];
  // All three fields are checked before any is written.
  for (int k = 0; k < 3; ++k) {
    const std::string& text = texts[k];
    const auto v = plugins::ParseGpibField(text, fields[k]);
    if (!v) {
      toolkit::ShowMessage(std::string(part) + " : GPIB " + plugins::GpibFieldName(fields[k]) +
                           " '" + text + "' is not valid (" + plugins::GpibFieldRange(fields[k]) +
                           ")");
      return false;
    }
    values[k] = *v;
  }
  // out is written only once every field has passed, so a refused address leaves the caller's
  // values as they were.
  for (int k = 0; k < 3; ++k) *out[k] = values[k];
  return true;
}

}  // namespace

TfrmAnalysis::TfrmAnalysis(model::Configuration& config, boardlink::Boards& boards,
                           PluginRunSide& run, TfrmDtlg& dataLogger)
    : TForm("frmAnalysis", "Plugins"),
      config_(config),
      boards_(boards),
      run_(run),
      dtlg_(dataLogger) {
  // Attempt calls Pause from the bus thread, so this real sleep never holds the windows.
  Pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  // With this window as context, the answers of posted jobs run on this window's thread.
  bus_ = std::make_unique<plugins::GpibBus>(this);
  auto* top = new QVBoxLayout(this);

  // Druck.
  auto* druck = Named(new QGroupBox(QStringLiteral("Druck"), this), "panDruck");
  auto* d = new QGridLayout(druck);
  chkDruckEnable = Named(new QCheckBox(QStringLiteral("Enabled"), druck), "chkDruckEnable");
  chkDruckGraphical =
      Named(new QCheckBox(QStringLiteral("Use in graphical views"), druck), "chkDruckGraphical");
  // Only a first look: ShowSettings at the end of the constructor sets every control from the
  // record.
  chkDruckGraphical->setChecked(true);
  cboDruckPeriodicity = Named(new QComboBox(druck), "cboDruckPeriodicity");
  for (const char* p : {"200", "400", "600", "800", "1000"})
    cboDruckPeriodicity->addItem(QString::fromLatin1(p));
  // Index 4 is the "1000" entry; the record keeps the index, and ReadDruckFields turns it into
  // milliseconds.
  cboDruckPeriodicity->setCurrentIndex(4);
  txtDruckBoard = Field(druck, "txtDruckBoard", "0");
  txtDruckPrimary = Field(druck, "txtDruckPrimary", "3");
  txtDruckSecondary = Field(druck, "txtDruckSecondary", "0");
  butDruckTest = toolkit::NamedButton(druck, "butDruckTest", "Test");
  butMeasure = toolkit::NamedButton(druck, "butMeasure", "Measure");
  d->addWidget(chkDruckEnable, 0, 0, 1, 2);
  d->addWidget(chkDruckGraphical, 1, 0, 1, 2);
  d->addWidget(new QLabel(QStringLiteral("Periodicity"), druck), 2, 0);
  d->addWidget(cboDruckPeriodicity, 2, 1);
  d->addWidget(new QLabel(QStringLiteral("ms"), druck), 2, 2);
  d->addWidget(new QLabel(QStringLiteral("GPIB Parameters :"), druck), 3, 0, 1, 3);
  d->addWidget(new QLabel(QStringLiteral("Board"), druck), 4, 0);
  d->addWidget(txtDruckBoard, 4, 1);
  d->addWidget(new QLabel(QStringLiteral("Primary"), druck), 5, 0);
  d->addWidget(txtDruckPrimary, 5, 1);
  d->addWidget(new QLabel(QStringLiteral("Secondary"), druck), 6, 0);
  d->addWidget(txtDruckSecondary, 6, 1);
  d->addWidget(butDruckTest, 7, 0);
  d->addWidget(butMeasure, 7, 1);
  // Its interval is set at each run's start, from DruckPeriodMs.
  tmrDruck = Named(new QTimer(this), "tmrDruck");

  // Sniffer: the controls; the monitor is in its own file.
  auto* sniffer = Named(new QGroupBox(QStringLiteral("Sniffer"), this), "panSniffer");
  auto* s = new QGridLayout(sniffer);
  const char* headings[4] = {"Ext", "Antenna 1", "Antenna2", "Antenna3"};
  for (int c = 0; c < 4; ++c) {
    const std::string n = std::to_string(c + 1);
    s->addWidget(new QLabel(QString::fromLatin1(headings[c]), sniffer), 0, c);
    // Widget names count the channels from 1, while the columns count them from 0.
    lblChannel[c] = Panel(sniffer, ("lblChannel" + n).c_str(), "");
    lblNiveauLogique[c] = Panel(sniffer, ("lblNiveauLogique" + n).c_str(), "-");
    lblDelta[c] = Panel(sniffer, ("lblDelta" + n).c_str(), "-");
    s->addWidget(lblChannel[c], 1, c);
    s->addWidget(lblNiveauLogique[c], 2, c);
    s->addWidget(lblDelta[c], 3, c);
  }
  butTestSniffer = toolkit::NamedButton(sniffer, "butTestSniffer", "Start");
  butSnifferRaz = toolkit::NamedButton(sniffer, "butSnifferRaz", "Raz");
  s->addWidget(butTestSniffer, 4, 0);
  s->addWidget(butSnifferRaz, 4, 1);

  // DataLogger.
  auto* dtlg = Named(new QGroupBox(QStringLiteral("DataLogger"), this), "panDtlg");
  auto* g = new QGridLayout(dtlg);
  chkDtlgEnable = Named(new QCheckBox(QStringLiteral("Enabled"), dtlg), "chkDtlgEnable");
  chkDtlgGraphical =
      Named(new QCheckBox(QStringLiteral("Use in graphical views"), dtlg), "chkDtlgGraphical");
  chkDtlgGraphical->setChecked(true);
  txtDtlgBoard = Field(dtlg, "txtDtlgBoard", "0");
  txtDtlgPrimary = Field(dtlg, "txtDtlgPrimary", "2");
  txtDtlgSecondary = Field(dtlg, "txtDtlgSecondary", "0");
  butDtlgTest = toolkit::NamedButton(dtlg, "butDtlgTest", "Test");
  butDtlgConfiguration = toolkit::NamedButton(dtlg, "butDtlgConfiguration", "Configuration..");
  txtDataLogger = Named(new QLineEdit(dtlg), "txtDataLogger");
  txtDataLogger->setReadOnly(true);
  g->addWidget(chkDtlgEnable, 0, 0, 1, 2);
  g->addWidget(chkDtlgGraphical, 1, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("GPIB Parameters :"), dtlg), 2, 0, 1, 2);
  g->addWidget(new QLabel(QStringLiteral("Board"), dtlg), 3, 0);
  g->addWidget(txtDtlgBoard, 3, 1);
  g->addWidget(new QLabel(QStringLiteral("Primary"), dtlg), 4, 0);
  g->addWidget(txtDtlgPrimary, 4, 1);
  g->addWidget(new QLabel(QStringLiteral("Secondary"), dtlg), 5, 0);
  g->addWidget(txtDtlgSecondary, 5, 1);
  g->addWidget(butDtlgTest, 6, 0);
  g->addWidget(butDtlgConfiguration, 6, 1);
  g->addWidget(new QLabel(QStringLiteral("Filename :"), dtlg), 7, 0);
  g->addWidget(txtDataLogger, 7, 1);
  tmrDtlg = Named(new QTimer(this), "tmrDtlg");
  // The data-logger timer ticks every 100 ms; only the Druck timer follows the chosen periodicity.
  tmrDtlg->setInterval(100);

  auto* panels = new QHBoxLayout;
  panels->addWidget(druck);
  panels->addWidget(sniffer);
  panels->addWidget(dtlg);
  top->addLayout(panels);
  top->addStretch();

  // Each connection has this window as its context, so it ends with the window.
  auto on = [this](auto* sender, auto signal, auto handler) {
    QObject::connect(sender, signal, this, handler);
  };
  on(tmrDruck, &QTimer::timeout, [this] { Druck.Tick(); });
  on(tmrDtlg, &QTimer::timeout, [this] { Dtlg.Tick(); });
  on(butDruckTest, &QPushButton::clicked, [this] { butDruckTestClick(); });
  on(butMeasure, &QPushButton::clicked, [this] { butMeasureClick(); });
  on(butDtlgTest, &QPushButton::clicked, [this] { butDtlgTestClick(); });
  on(butDtlgConfiguration, &QPushButton::clicked, [this] { butDtlgConfigurationClick(); });
  on(butTestSniffer, &QPushButton::clicked, [this] { butTestSnifferClick(); });
  on(butSnifferRaz, &QPushButton::clicked, [this] { butSnifferRazClick(); });
  // Each edit goes to the record; a record shown is no edit.
  model::PluginsSettings& settings = config_.plugins;
  const std::pair<QCheckBox*, bool*> boxes[] = {{chkDruckEnable, &settings.DruckEnable},
                                                {chkDtlgEnable, &settings.DTLGEnabled},
                                                {chkDruckGraphical, &settings.DruckGraphical},
                                                {chkDtlgGraphical, &settings.DtlgGraphical}};
  // While ShowSettings runs, Loading is set: a toggle then writes nothing back to the record and
  // ConfigurationChange marks nothing modified.
  for (const auto& [box, value] : boxes)
    on(box, &QCheckBox::toggled, [this, value](bool checked) {
      if (!Loading) *value = checked;
      ConfigurationChange();
    });
  // The record keeps the list index, not the milliseconds.
  on(cboDruckPeriodicity, &QComboBox::currentIndexChanged, [this, &settings](int index) {
    if (!Loading) settings.DruckPeriodicity = index;
    ConfigurationChange();
  });
  const std::pair<QLineEdit*, std::string*> texts[] = {
      {txtDruckBoard, &settings.DruckBoard},         {txtDruckPrimary, &settings.DruckPrimary},
      {txtDruckSecondary, &settings.DruckSecondary}, {txtDtlgBoard, &settings.DtlgBoard},
      {txtDtlgPrimary, &settings.DtlgPrimary},       {txtDtlgSecondary, &settings.DtlgSecondary}};
  for (const auto& [edit, value] : texts)
    on(edit, &QLineEdit::textChanged, [this, value](const QString& text) {
      if (!Loading) *value = FromQ(text);
      ConfigurationChange();
    });
  // The data-logger file is chosen in its window, which marks the change itself.
  on(txtDataLogger, &QLineEdit::textChanged, [this, &settings](const QString& text) {
    if (!Loading) settings.DTLGFileName = FromQ(text);
  });
  // Any change announced for the Plugins section redraws the controls from the record.
  observer_ = config_.Observe(model::Section::Plugins, [this] { ShowSettings(); });
  ShowSettings();
}

TfrmAnalysis::~TfrmAnalysis() {
  StopPlugins();
  // What the stop handed over runs to its end before the members it works on go.
  bus_.reset();
}

// Controls filled from the record while Loading mark nothing modified.
void TfrmAnalysis::ConfigurationChange() {
  if (!Loading) toolkit::SetModified();
}

// ---- [PLUGINS] ------------------------------------------------------------------------------

int TfrmAnalysis::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  // Modes 2 and 3 announce the Plugins section as changed, which redraws the controls through the
  // observer; the result is 0 in every mode.
  model::PluginsIni(config_.plugins, ini, mode);
  if (mode == 2 || mode == 3) config_.Changed(model::Section::Plugins);
  // A new configuration names no data-logger file, nor does the window that edits it.
  if (mode == 3) dtlg_.SetFileName("");
  return 0;
}

void TfrmAnalysis::ShowSettings() {
  const model::PluginsSettings& s = config_.plugins;
  // The previous flag is kept and put back at the end, so a call made while Loading is already set
  // leaves it set.
  const bool loading = Loading;
  Loading = true;
  txtDruckBoard->setText(ToQ(s.DruckBoard));
  txtDruckPrimary->setText(ToQ(s.DruckPrimary));
  txtDruckSecondary->setText(ToQ(s.DruckSecondary));
  cboDruckPeriodicity->setCurrentIndex(s.DruckPeriodicity);
  chkDruckEnable->setChecked(s.DruckEnable);
  chkDruckGraphical->setChecked(s.DruckGraphical);
  chkDtlgGraphical->setChecked(s.DtlgGraphical);
  txtDataLogger->setText(ToQ(s.DTLGFileName));
  chkDtlgEnable->setChecked(s.DTLGEnabled);
  txtDtlgBoard->setText(ToQ(s.DtlgBoard));
  txtDtlgPrimary->setText(ToQ(s.DtlgPrimary));
  txtDtlgSecondary->setText(ToQ(s.DtlgSecondary));
  Loading = loading;
}

// ---- Start and stop -------------------------------------------------------------------------

void TfrmAnalysis::GpibFail(int device) {
  // -1 is the value ibdev gives when it fails and 0 means that no device was opened; neither is
  // taken offline.
  if (device != -1 && device != 0) platform::ibonl(device, 0);
}

void TfrmAnalysis::WaitForBus() {
  // The message loop runs until every posted job has run and every answer has been taken.
  bus_->WaitIdle();
}

bool TfrmAnalysis::ReadDruckFields() {
  const model::PluginsSettings& s = config_.plugins;
  if (!ReadAddress("DRUCK", {s.DruckBoard, s.DruckPrimary, s.DruckSecondary},
                   {&DruckBoard, &DruckPrimary, &DruckSecondary}))
    return false;
  const int i = s.DruckPeriodicity;
  // An index outside model::kDruckPeriods gives 1000 ms rather than failing.
  DruckPeriodMs = i >= 0 && i < static_cast<int>(std::size(model::kDruckPeriods))
                      ? model::kDruckPeriods[i]
                      : 1000;
  return true;
}

bool TfrmAnalysis::ReadDtlgFields() {
  const model::PluginsSettings& s = config_.plugins;
  return ReadAddress("DTLG", {s.DtlgBoard, s.DtlgPrimary, s.DtlgSecondary},
                     {&DtlgBoard, &DtlgPrimary, &DtlgSecondary});
}

int TfrmAnalysis::StartPlugins() {
  return ::StartPlugins(Plugins);
}

void TfrmAnalysis::StopPlugins() {
  ::StopPlugins(Plugins);
}

int TfrmAnalysis::OpenRunDevice(const char* part, int board, int primary, int secondary,
                                bool loadAlways, int* device) {
  // The job runs on the bus thread through Call, which returns only after it has run, so the
  // captured locals are still alive when it writes them.
  int load = 0;
  bool opened = false;
  bus_->Call([&] {
    // The Druck part always loads the library; the data-logger part loads it only when it is not
    // loaded yet.
    if (loadAlways || !platform::GpibLoaded()) load = platform::GpibLoad();
    if (load != 0) return;
    const int d = platform::ibdev(board, primary, secondary, platform::kGpibTimeout10s, 1, 0);
    // The device counts as open only when ibdev gave a handle and the bus status shows no failure;
    // otherwise *device gets 0.
    opened = d != -1 && !platform::GpibFailed(platform::GpibStatus());
    if (!opened) GpibFail(d);
    *device = opened ? d : 0;
  });
  // The messages are shown after Call has returned, on the GUI thread, never from the bus thread.
  // The result is the load's nonzero result, 3 when the device could not be opened, or 0.
  if (load != 0) {
    toolkit::ShowMessage(LoadMessage(part, load));
    return load;
  }
  if (!opened) {
    toolkit::ShowMessage(std::string(part) + " : Unable to open device");
    return 3;
  }
  return 0;
}

int TfrmAnalysis::DruckPlugin::ReadSettings() {
  // A stopped run's last exchange ends first: the devices and the library are the bus's till
  // then.
  w_.WaitForBus();
  w_.DruckDevice = 0;
  // RunSettings is the run's own copy of the record, so edits made during the run change nothing
  // in it.
  w_.RunSettings = w_.config_.plugins;
  // The result is 4 when an address field is refused; a disabled part always gives 0.
  return !w_.RunSettings.DruckEnable || w_.ReadDruckFields() ? 0 : 4;
}

int TfrmAnalysis::DruckPlugin::Start() {
  // Raising druckRun_ makes any answer still queued from an earlier run stale, since
  // TakeDruckMeasurement compares it with the run it captured.
  ++w_.druckRun_;
  w_.druckStop_ = false;
  w_.druckAsking_ = false;
  if (w_.RunSettings.DruckEnable) {
    w_.DruckFailures = 0;
    // With the +DRUCK switch no device is opened and each tick writes a simulated value.
    if (toolkit::HasSwitch("+DRUCK")) {
      w_.DruckSimulation = true;
    } else {
      w_.DruckSimulation = false;
      // When the open fails, the error code is returned before the timer starts and before Started
      // is set.
      if (const int r = w_.OpenRunDevice("DRUCK", w_.DruckBoard, w_.DruckPrimary, w_.DruckSecondary,
                                         true, &w_.DruckDevice))
        return r;
    }
    w_.tmrDruck->setInterval(w_.DruckPeriodMs);
    w_.tmrDruck->start();
  }
  // Started is also set when the part is disabled and no timer runs.
  w_.Started = true;
  return 0;
}

void TfrmAnalysis::DruckPlugin::Stop() {
  w_.Started = false;
  // druckStop_ is read by Attempt on the bus thread, so a measurement under way gives up between
  // its steps.
  ++w_.druckRun_;
  w_.druckStop_ = true;
  w_.druckAsking_ = false;
  w_.tmrDruck->stop();
  // After the measurement under way, if any.
  w_.bus_->Post([w = &w_] {
    // The device is closed on the bus thread, after the measurement already queued has run.
    if (w->DruckDevice != 0 && w->DruckDevice != -1) platform::ibonl(w->DruckDevice, 0);
    w->DruckDevice = 0;
  });
}

void TfrmAnalysis::DruckPlugin::Release() {
  // The unload is posted, so it runs after the jobs the stop posted before it.
  w_.bus_->Post([] { platform::GpibUnload(); });
}

bool TfrmAnalysis::DruckPlugin::Graphical() const {
  return w_.RunSettings.DruckGraphical;
}

bool TfrmAnalysis::DtlgPlugin::CheckConfiguration() {
  return w_.dtlg_.CheckConfiguration([this] {
    // DtlgCommandError is set to 1 first: a send that never clears it counts as a failure.
    w_.DtlgCommandError = 1;
    w_.SendDtlgCommands();
    return w_.DtlgCommandError == 0;
  }) != 0;
}

int TfrmAnalysis::DtlgPlugin::ReadSettings() {
  w_.WaitForBus();
  w_.DtlgDevice = 0;
  // A new run has not started the unit yet; DataLogger's Stop reads this flag to know whether an
  // ABORT is owed.
  w_.DtlgUnitStarted = false;
  w_.RunSettings = w_.config_.plugins;
  return !w_.RunSettings.DTLGEnabled || w_.ReadDtlgFields() ? 0 : 4;
}

int TfrmAnalysis::DtlgPlugin::Start() {
  ++w_.dtlgRun_;
  w_.dtlgStop_ = false;
  w_.dtlgAsking_ = false;
  if (w_.RunSettings.DTLGEnabled) {
    w_.DtlgFailures = 0;
    // Polling starts on, for the data-logger timer's ticks.
    w_.DtlgPolling = true;
    if (toolkit::HasSwitch("+DTLG")) {
      w_.DtlgSimulation = true;
    } else {
      w_.DtlgSimulation = false;
      // The library is loaded once, by the Druck part when it runs too.
      if (const int r = w_.OpenRunDevice("DTLG", w_.DtlgBoard, w_.DtlgPrimary, w_.DtlgSecondary,
                                         false, &w_.DtlgDevice))
        return r;
    }
    w_.tmrDtlg->start();
  }
  w_.Started = true;
  return 0;
}

void TfrmAnalysis::DtlgPlugin::Stop() {
  w_.Started = false;
  ++w_.dtlgRun_;
  w_.dtlgStop_ = true;
  w_.dtlgAsking_ = false;
  w_.tmrDtlg->stop();
  // After the poll under way, if any; its messages once it is over.
  auto messages = std::make_shared<std::vector<std::string>>();
  w_.bus_->Post(
      [w = &w_, messages] {
        // A started unit scans on (TRIG:COUN INF) until it is told to stop, also when a polling
        // failure has taken it offline: it is opened again for the ABORT.
        if (w->DtlgDevice == 0 && w->DtlgUnitStarted && platform::GpibLoaded()) {
          // The unit is opened again only when no device is held, the unit was started and the
          // library is still loaded.
          const int d = platform::ibdev(w->DtlgBoard, w->DtlgPrimary, w->DtlgSecondary,
                                        platform::kGpibTimeout10s, 1, 0);
          if (d == -1 || platform::GpibFailed(platform::GpibStatus())) {
            GpibFail(d);
            messages->push_back("DTLG : Unable to open device");
          } else {
            w->DtlgDevice = d;
          }
        }
        // The flag is cleared whether or not the reopen worked, so a second stop does not try
        // again.
        w->DtlgUnitStarted = false;
        if (w->DtlgDevice != 0) {
          // When the ABORT cannot be written the device is taken offline through GpibFail; when it
          // is written, through ibonl.
          if (platform::GpibFailed(platform::ibwrt(w->DtlgDevice, "ABORT"))) {
            GpibFail(w->DtlgDevice);
            messages->push_back("DTLG : Unable to write to device");
          } else {
            platform::ibonl(w->DtlgDevice, 0);
          }
          // Whatever the outcome, no device is held afterwards.
          w->DtlgDevice = 0;
        }
      },
      [messages] {
        for (const std::string& m : *messages) toolkit::ShowMessage(m);
      });
}

void TfrmAnalysis::DtlgPlugin::Release() {
  w_.bus_->Post([] { platform::GpibUnload(); });
}

bool TfrmAnalysis::DtlgPlugin::Graphical() const {
  return w_.RunSettings.DtlgGraphical;
}

std::string TfrmAnalysis::DtlgPlugin::ResultsFile() const {
  // A disabled part names no results file.
  return w_.RunSettings.DTLGEnabled ? w_.dtlg_.FileName() : std::string();
}

// ---- Druck ----------------------------------------------------------------------------------

bool TfrmAnalysis::Attempt(Step step, const std::string& query, std::string* reply) {
  // Tries 1 to 3 repeat the step alone; try 4 reopens the device first. druckStop_ is checked
  // before every call and after every pause, so a stop ends the retries within one pause and one
  // bus call.
  for (int attempt = 1; attempt <= 4; ++attempt) {
    if (druckStop_) return false;
    if (attempt == 4) {
      // Three failures: the device is opened afresh before the last try (an earlier reopening
      // that failed left nothing to take offline).
      if (DruckDevice != -1) platform::ibonl(DruckDevice, 0);
      Pause(kRetryWaitMs);
      if (druckStop_) return false;
      DruckDevice = platform::ibdev(DruckBoard, DruckPrimary, DruckSecondary,
                                    platform::kGpibTimeout10s, 1, 0);
      Pause(kRetryWaitMs);
      // A fresh device has lost the earlier steps: a Write is preceded by a clear, and a Read by a
      // clear and the query again; a Clear needs nothing before it.
      if (step != Step::Clear) {
        if (druckStop_) return false;
        platform::ibclr(DruckDevice);
        Pause(kRetryWaitMs);
      }
      if (step == Step::Read) {
        if (druckStop_) return false;
        platform::ibwrt(DruckDevice, query);
        Pause(kRetryWaitMs);
      }
      if (druckStop_) return false;
    }
    int status = 0;
    switch (step) {
      case Step::Clear:
        status = platform::ibclr(DruckDevice);
        break;
      case Step::Write:
        status = platform::ibwrt(DruckDevice, query);
        break;
      case Step::Read:
        status = platform::ibrd(DruckDevice, *reply);
        break;
    }
    if (!platform::GpibFailed(status)) return true;
    // A failed try pauses before the next one, the fourth included.
    Pause(kRetryWaitMs);
  }
  return false;
}

int TfrmAnalysis::MeasureDruck() {
  struct Query {
    const char* text;
    int clearCode;
  };
  // Each query runs clear, write and read; its clearCode is the error code of its clear, and the
  // write and read take the next two codes.
  const Query queries[3] = {{":SENS:PRES?", 4}, {":UNIT?", 7}, {":SENS:RANG?", 10}};
  static const char* const stepTexts[3] = {"DRUCK : Unable to clear device, error ",
                                           "DRUCK : Unable to write to device, error ",
                                           "DRUCK : Unable to read data from device, error "};
  for (int q = 0; q < 3; ++q) {
    std::string reply;
    const Step steps[3] = {Step::Clear, Step::Write, Step::Read};
    for (int s = 0; s < 3; ++s) {
      if (!Attempt(steps[s], queries[q].text, &reply)) {
        // A stop returns -1 without setting DruckError.
        if (druckStop_) return -1;
        // The code is clearCode plus the step index: a failed write of ":UNIT?" gives 7 + 1 = 8,
        // so codes run from 4 to 12.
        const int code = queries[q].clearCode + s;
        DruckError = stepTexts[s] + std::to_string(code);
        return code;
      }
    }
    const std::string value = plugins::DruckValue(reply);
    // Only the first 8 characters of the pressure are kept.
    if (q == 0) Pressure = value.substr(0, 8);
    if (q == 1) PressureUnit = plugins::DruckUnitName(value);
    // The unit joins the second and third replies: "MBAR" and a range that contains "barg" give
    // "mbar_g".
    if (q == 2) PressureUnit += plugins::DruckRangeSuffix(value);
  }
  // One success clears the failure count.
  DruckFailures = 0;
  DruckError.clear();
  return 0;
}

void TfrmAnalysis::tmrDruckTimer() {
  // A tick while the run is not sampling, or while a measurement is still on the bus, does
  // nothing.
  if (!run_.Sampling() || druckAsking_) return;
  // The timer stays stopped until this tick's row has been written, so measurements never overlap.
  tmrDruck->stop();
  // After 100 failures in a row the device is no longer asked, and each tick writes "Measure
  // stopped".
  if (DruckSimulation || DruckFailures >= 100) {
    // Again after the tick, unless the plug-ins were stopped meanwhile.
    struct Restart {
      TfrmAnalysis* w;
      ~Restart() {
        if (w->Started) w->tmrDruck->start();
      }
    } restart{this};
    if (DruckSimulation) {
      Pressure = "0.9876";
      PressureUnit = "mbar_g";
    } else {
      Pressure = "Measure stopped";
      PressureUnit = "-";
    }
    WriteDruckRow();
    return;
  }
  // The measurement on the bus, its row once it is over.
  druckAsking_ = true;
  // The answer keeps the run it was asked for, so a stop or a new run before it arrives makes it
  // take nothing.
  const unsigned run = druckRun_;
  bus_->Post([this] { druckCode_ = MeasureDruck(); }, [this, run] { TakeDruckMeasurement(run); });
}

void TfrmAnalysis::TakeDruckMeasurement(unsigned run) {
  // A stopped run takes nothing: the next one has its own.
  if (run != druckRun_ || !Started) return;
  druckAsking_ = false;
  // The timer restarts only if the same run is still going when the row has been written.
  struct Restart {
    TfrmAnalysis* w;
    unsigned run;
    ~Restart() {
      if (w->Started && w->druckRun_ == run) w->tmrDruck->start();
    }
  } restart{this, run};
  // A failed measurement writes a row of its own: the third failure of the first read gives
  // Pressure "DRUCK : Unable to read data from device, error 6" and unit "3".
  if (druckCode_ != 0) {
    ++DruckFailures;
    Pressure = DruckError;
    PressureUnit = std::to_string(DruckFailures);
  }
  WriteDruckRow();
}

void TfrmAnalysis::WriteDruckRow() {
  EventRow row;
  // The Druck attributes follow the run's time prefix.
  row.RowText = run_.RowTimePrefix();
  AppendAttribute(row.RowText, "Channel", "Plugin");
  AppendAttribute(row.RowText, "Desc", "Druck");
  AppendAttribute(row.RowText, "Pressure", Pressure);
  AppendAttribute(row.RowText, "PressureU", PressureUnit);
  // What the ID list shows is no XML: it keeps the reply as read.
  row.DisplayText = "Pressure=\"" + Pressure + PressureUnit + "\" ";
  row.IdText = "Druck";
  // The gauge follows the Pressure attribute.
  row.GaugeAttribute = "Pressure";
  run_.WriteEventRow(row);
}

bool TfrmAnalysis::RefusedDuringRun(const char* part) {
  // Outside a run the buttons' exchanges are allowed.
  if (!Started) return false;
  // The run's plug-ins hold the library and the device: a button exchange would unload it.
  toolkit::ShowMessage(std::string(part) + " : Not available while a run is active");
  return true;
}

void TfrmAnalysis::EnableButtons(bool enabled) {
  // One button exchange at a time: its wait lets the message loop run.
  for (QPushButton* b : {butDruckTest, butMeasure, butDtlgTest}) b->setEnabled(enabled);
}

void TfrmAnalysis::butDruckTestClick() {
  const model::PluginsSettings& s = config_.plugins;
  // A skip of 4 drops the Druck's "*IDN" echo from the reply.
  IdentifyDevice("DRUCK", {s.DruckBoard, s.DruckPrimary, s.DruckSecondary}, 4);
}

void TfrmAnalysis::butDtlgTestClick() {
  const model::PluginsSettings& s = config_.plugins;
  // The unit's reply has no echo before it: every piece is shown.
  IdentifyDevice("DTLG", {s.DtlgBoard, s.DtlgPrimary, s.DtlgSecondary}, 0);
}

void TfrmAnalysis::IdentifyDevice(const char* part, const std::string (&fields)[3],
                                  std::size_t skip) {
  if (RefusedDuringRun(part)) return;
  const std::string tag = std::string(part) + " : ";
  int board = 0, primary = 0, secondary = 0;
  // A refused address shows its message before any button is disabled or the bus is touched.
  if (!ReadAddress(part, fields, {&board, &primary, &secondary})) return;
  EnableButtons(false);
  // The guard enables the buttons again on every return below, message or not.
  struct Enable {
    TfrmAnalysis* w;
    ~Enable() { w->EnableButtons(true); }
  } enable{this};
  int load = 0;
  std::string failure, reply;
  // The whole exchange runs on the bus thread and stops at the first failed step; the messages
  // come after Call, on the GUI thread.
  bus_->Call([&] {
    if ((load = platform::GpibLoad()) != 0) return;
    const int device = platform::ibdev(board, primary, secondary, platform::kGpibTimeout10s, 1, 0);
    auto fail = [&](const char* what) {
      GpibFail(device);
      failure = tag + what;
    };
    if (device == -1 || platform::GpibFailed(platform::GpibStatus()))
      return fail("Unable to open device");
    if (platform::GpibFailed(platform::ibclr(device))) return fail("Unable to clear device");
    if (platform::GpibFailed(platform::ibwrt(device, "*IDN?")))
      return fail("Unable to write to device");
    if (platform::GpibFailed(platform::ibrd(device, reply)))
      return fail("Unable to read data from device");
    // Only a full exchange takes the device offline and unloads the library here.
    platform::ibonl(device, 0);
    platform::GpibUnload();
  });
  if (load != 0) return toolkit::ShowMessage(LoadMessage(part, load));
  if (!failure.empty()) return toolkit::ShowMessage(failure);
  std::string text;
  for (const std::string& piece : plugins::IdentificationPieces(reply, skip))
    text += (text.empty() ? "" : "\n") + piece;
  toolkit::ShowMessage(text);
}

void TfrmAnalysis::butMeasureClick() {
  if (RefusedDuringRun()) return;
  // The Druck members are the bus's while a stopped run's measurement ends.
  WaitForBus();
  // The fields are read into the Druck members that MeasureDruck and Attempt use.
  if (!ReadDruckFields()) return;
  EnableButtons(false);
  struct Enable {
    TfrmAnalysis* w;
    ~Enable() { w->EnableButtons(true); }
  } enable{this};
  // A stop left over from the last run would make Attempt give up at once.
  druckStop_ = false;
  int load = 0, code = 0;
  bool opened = false;
  bus_->Call([&] {
    if ((load = platform::GpibLoad()) != 0) return;
    DruckDevice =
        platform::ibdev(DruckBoard, DruckPrimary, DruckSecondary, platform::kGpibTimeout10s, 1, 0);
    opened = DruckDevice != -1 && !platform::GpibFailed(platform::GpibStatus());
    if (!opened) {
      GpibFail(DruckDevice);
      DruckDevice = 0;
      return;
    }
    // The measurement runs in the same bus job as the open, so the device is held for the three
    // queries only.
    code = MeasureDruck();
    if (DruckDevice != -1) platform::ibonl(DruckDevice, 0);
    DruckDevice = 0;
    platform::GpibUnload();
  });
  if (load != 0) return toolkit::ShowMessage(LoadMessage("DRUCK", load));
  if (!opened) return toolkit::ShowMessage("DRUCK : Unable to open device");
  // On failure DruckError holds the message of the step that failed; on success the pressure and
  // unit are shown together.
  toolkit::ShowMessage(code != 0 ? DruckError : "Pressure=" + Pressure + PressureUnit);
}
