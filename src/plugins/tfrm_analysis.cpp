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

constexpr int kRetryWaitMs = 200;

QLineEdit* Field(QWidget* parent, const char* name, const char* text) {
  auto* e = Named(new QLineEdit(QString::fromLatin1(text), parent), name);
  e->setMaximumWidth(50);
  return e;
}

QLabel* Panel(QWidget* parent, const char* name, const char* text) {
  auto* l = Named(new QLabel(QString::fromLatin1(text), parent), name);
  l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  l->setMinimumWidth(60);
  return l;
}

// "DRUCK : 'libgpib.so.0' file not found" and the like; the log line adds the library, the
// missing name and the loader's own words.
std::string LoadMessage(const char* part, int result) {
  const platform::GpibLoadFault& fault = platform::LastGpibLoadFault();
  const std::string library = "'" + platform::GpibLibraryName() + "'";
  std::string message, detail;
  if (result == 1) {
    message = std::string(part) + " : " + library +
              (fault.fileMissing ? " file not found" : " cannot be loaded");
    detail = message;
  } else {
    message = std::string(part) + " : Error with functions in DLL";
    detail = message + " " + library + ": " + fault.missingName + " missing";
  }
  if (!fault.detail.empty()) detail += " (" + fault.detail + ")";
  LogAdd(detail);
  return message;
}

// The three address fields of a part, each checked; false with the message shown.
bool ReadAddress(const char* part, const std::string (&texts)[3], int* const (&out)[3]) {
  const plugins::GpibField fields[3] = {plugins::GpibField::Board, plugins::GpibField::Primary,
                                        plugins::GpibField::Secondary};
  int values[3];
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
  for (int k = 0; k < 3; ++k) *out[k] = values[k];
  return true;
}

}  // namespace

TfrmAnalysis::TfrmAnalysis(model::Configuration& config, TfrmHardware& hardware, PluginRunSide& run,
                           TfrmDtlg& dataLogger)
    : TForm("frmAnalysis", "Plugins"),
      config_(config),
      hardware_(hardware),
      run_(run),
      dtlg_(dataLogger) {
  Pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  auto* top = new QVBoxLayout(this);

  // Druck.
  auto* druck = Named(new QGroupBox(QStringLiteral("Druck"), this), "panDruck");
  auto* d = new QGridLayout(druck);
  chkDruckEnable = Named(new QCheckBox(QStringLiteral("Enabled"), druck), "chkDruckEnable");
  chkDruckGraphical =
      Named(new QCheckBox(QStringLiteral("Use in graphical views"), druck), "chkDruckGraphical");
  chkDruckGraphical->setChecked(true);
  cboDruckPeriodicity = Named(new QComboBox(druck), "cboDruckPeriodicity");
  for (const char* p : {"200", "400", "600", "800", "1000"})
    cboDruckPeriodicity->addItem(QString::fromLatin1(p));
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
  tmrDruck = Named(new QTimer(this), "tmrDruck");

  // Sniffer: the controls; the monitor is in its own file.
  auto* sniffer = Named(new QGroupBox(QStringLiteral("Sniffer"), this), "panSniffer");
  auto* s = new QGridLayout(sniffer);
  const char* headings[4] = {"Ext", "Antenna 1", "Antenna2", "Antenna3"};
  for (int c = 0; c < 4; ++c) {
    const std::string n = std::to_string(c + 1);
    s->addWidget(new QLabel(QString::fromLatin1(headings[c]), sniffer), 0, c);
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
  tmrDtlg->setInterval(100);

  auto* panels = new QHBoxLayout;
  panels->addWidget(druck);
  panels->addWidget(sniffer);
  panels->addWidget(dtlg);
  top->addLayout(panels);
  top->addStretch();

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
  for (const auto& [box, value] : boxes)
    on(box, &QCheckBox::toggled, [this, value](bool checked) {
      if (!Loading) *value = checked;
      ConfigurationChange();
    });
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
  observer_ = config_.Observe(model::Section::Plugins, [this] { ShowSettings(); });
  ShowSettings();
}

TfrmAnalysis::~TfrmAnalysis() {
  StopPlugins();
}

void TfrmAnalysis::ConfigurationChange() {
  if (!Loading) toolkit::SetModified();
}

// ---- [PLUGINS] ------------------------------------------------------------------------------

int TfrmAnalysis::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  model::PluginsIni(config_.plugins, ini, mode);
  if (mode == 2 || mode == 3) config_.Changed(model::Section::Plugins);
  // A new configuration names no data-logger file, nor does the window that edits it.
  if (mode == 3) dtlg_.SetFileName("");
  return 0;
}

void TfrmAnalysis::ShowSettings() {
  const model::PluginsSettings& s = config_.plugins;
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

void TfrmAnalysis::GpibFail(int device, const std::string& message) {
  if (device != -1) platform::ibonl(device, 0);
  toolkit::ShowMessage(message);
}

bool TfrmAnalysis::ReadDruckFields() {
  const model::PluginsSettings& s = config_.plugins;
  if (!ReadAddress("DRUCK", {s.DruckBoard, s.DruckPrimary, s.DruckSecondary},
                   {&DruckBoard, &DruckPrimary, &DruckSecondary}))
    return false;
  const int i = s.DruckPeriodicity;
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

int TfrmAnalysis::DruckPlugin::ReadSettings() {
  w_.DruckDevice = 0;
  w_.RunSettings = w_.config_.plugins;
  return !w_.RunSettings.DruckEnable || w_.ReadDruckFields() ? 0 : 4;
}

int TfrmAnalysis::DruckPlugin::Start() {
  if (w_.RunSettings.DruckEnable) {
    w_.DruckFailures = 0;
    if (toolkit::HasSwitch("+DRUCK")) {
      w_.DruckSimulation = true;
    } else {
      w_.DruckSimulation = false;
      if (const int r = platform::GpibLoad(); r != 0) {
        toolkit::ShowMessage(LoadMessage("DRUCK", r));
        return r;
      }
      w_.DruckDevice = platform::ibdev(w_.DruckBoard, w_.DruckPrimary, w_.DruckSecondary,
                                       platform::kGpibTimeout10s, 1, 0);
      if (w_.DruckDevice == -1 || platform::GpibFailed(platform::GpibStatus())) {
        w_.GpibFail(w_.DruckDevice, "DRUCK : Unable to open device");
        w_.DruckDevice = 0;
        return 3;
      }
    }
    w_.tmrDruck->setInterval(w_.DruckPeriodMs);
    w_.tmrDruck->start();
  }
  w_.Started = true;
  return 0;
}

void TfrmAnalysis::DruckPlugin::Stop() {
  w_.Started = false;
  if (w_.DruckDevice != 0) {
    platform::ibonl(w_.DruckDevice, 0);
    w_.DruckDevice = 0;
  }
  w_.tmrDruck->stop();
}

void TfrmAnalysis::DruckPlugin::Release() {
  platform::GpibUnload();
}

bool TfrmAnalysis::DruckPlugin::Graphical() const {
  return w_.RunSettings.DruckGraphical;
}

bool TfrmAnalysis::DtlgPlugin::CheckConfiguration() {
  return w_.dtlg_.CheckConfiguration([this] {
    w_.DtlgCommandError = 1;
    w_.SendDtlgCommands();
    return w_.DtlgCommandError == 0;
  }) != 0;
}

int TfrmAnalysis::DtlgPlugin::ReadSettings() {
  w_.DtlgDevice = 0;
  w_.DtlgUnitStarted = false;
  w_.RunSettings = w_.config_.plugins;
  return !w_.RunSettings.DTLGEnabled || w_.ReadDtlgFields() ? 0 : 4;
}

int TfrmAnalysis::DtlgPlugin::Start() {
  if (w_.RunSettings.DTLGEnabled) {
    w_.DtlgFailures = 0;
    w_.DtlgPolling = true;
    if (toolkit::HasSwitch("+DTLG")) {
      w_.DtlgSimulation = true;
    } else {
      w_.DtlgSimulation = false;
      if (!platform::GpibLoaded()) {
        if (const int r = platform::GpibLoad(); r != 0) {
          toolkit::ShowMessage(LoadMessage("DTLG", r));
          return r;
        }
      }
      w_.DtlgDevice = platform::ibdev(w_.DtlgBoard, w_.DtlgPrimary, w_.DtlgSecondary,
                                      platform::kGpibTimeout10s, 1, 0);
      if (w_.DtlgDevice == -1 || platform::GpibFailed(platform::GpibStatus())) {
        w_.GpibFail(w_.DtlgDevice, "DTLG : Unable to open device");
        w_.DtlgDevice = 0;
        return 3;
      }
    }
    w_.tmrDtlg->start();
  }
  w_.Started = true;
  return 0;
}

void TfrmAnalysis::DtlgPlugin::Stop() {
  w_.Started = false;
  // A started unit scans on (TRIG:COUN INF) until it is told to stop, also when a polling
  // failure has taken it offline: it is opened again for the ABORT.
  if (w_.DtlgDevice == 0 && w_.DtlgUnitStarted && platform::GpibLoaded()) {
    w_.DtlgDevice = platform::ibdev(w_.DtlgBoard, w_.DtlgPrimary, w_.DtlgSecondary,
                                    platform::kGpibTimeout10s, 1, 0);
    if (w_.DtlgDevice == -1 || platform::GpibFailed(platform::GpibStatus())) {
      w_.GpibFail(w_.DtlgDevice, "DTLG : Unable to open device");
      w_.DtlgDevice = 0;
    }
  }
  w_.DtlgUnitStarted = false;
  if (w_.DtlgDevice != 0) {
    if (platform::GpibFailed(platform::ibwrt(w_.DtlgDevice, "ABORT")))
      w_.GpibFail(w_.DtlgDevice, "DTLG : Unable to write to device");
    else
      platform::ibonl(w_.DtlgDevice, 0);
    w_.DtlgDevice = 0;
  }
  w_.tmrDtlg->stop();
}

void TfrmAnalysis::DtlgPlugin::Release() {
  platform::GpibUnload();
}

bool TfrmAnalysis::DtlgPlugin::Graphical() const {
  return w_.RunSettings.DtlgGraphical;
}

// ---- Druck ----------------------------------------------------------------------------------

bool TfrmAnalysis::Attempt(Step step, const std::string& query, std::string* reply) {
  for (int attempt = 1; attempt <= 4; ++attempt) {
    if (attempt == 4) {
      // Three failures: the device is opened afresh before the last try.
      platform::ibonl(DruckDevice, 0);
      Pause(kRetryWaitMs);
      DruckDevice = platform::ibdev(DruckBoard, DruckPrimary, DruckSecondary,
                                    platform::kGpibTimeout10s, 1, 0);
      Pause(kRetryWaitMs);
      if (step != Step::Clear) {
        platform::ibclr(DruckDevice);
        Pause(kRetryWaitMs);
      }
      if (step == Step::Read) {
        platform::ibwrt(DruckDevice, query);
        Pause(kRetryWaitMs);
      }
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
    Pause(kRetryWaitMs);
  }
  return false;
}

int TfrmAnalysis::MeasureDruck() {
  struct Query {
    const char* text;
    int clearCode;
  };
  const Query queries[3] = {{":SENS:PRES?", 4}, {":UNIT?", 7}, {":SENS:RANG?", 10}};
  static const char* const stepTexts[3] = {"DRUCK : Unable to clear device, error ",
                                           "DRUCK : Unable to write to device, error ",
                                           "DRUCK : Unable to read data from device, error "};
  for (int q = 0; q < 3; ++q) {
    std::string reply;
    const Step steps[3] = {Step::Clear, Step::Write, Step::Read};
    for (int s = 0; s < 3; ++s) {
      if (!Attempt(steps[s], queries[q].text, &reply)) {
        const int code = queries[q].clearCode + s;
        DruckError = stepTexts[s] + std::to_string(code);
        return code;
      }
    }
    const std::string value = plugins::DruckValue(reply);
    if (q == 0) Pressure = value.substr(0, 8);
    if (q == 1) PressureUnit = plugins::DruckUnitName(value);
    if (q == 2) PressureUnit += plugins::DruckRangeSuffix(value);
  }
  DruckFailures = 0;
  DruckError.clear();
  return 0;
}

void TfrmAnalysis::tmrDruckTimer() {
  if (!run_.Sampling()) return;
  tmrDruck->stop();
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
  } else if (DruckFailures >= 100) {
    Pressure = "Measure stopped";
    PressureUnit = "-";
  } else if (MeasureDruck() != 0) {
    ++DruckFailures;
    Pressure = DruckError;
    PressureUnit = std::to_string(DruckFailures);
  }
  EventRow row;
  row.RowText = run_.RowTimePrefix();
  AppendAttribute(row.RowText, "Channel", "Plugin");
  AppendAttribute(row.RowText, "Desc", "Druck");
  AppendAttribute(row.RowText, "Pressure", Pressure);
  AppendAttribute(row.RowText, "PressureU", PressureUnit);
  // What the ID list shows is no XML: it keeps the reply as read.
  row.DisplayText = "Pressure=\"" + Pressure + PressureUnit + "\" ";
  row.IdText = "Druck";
  row.GaugeAttribute = "Pressure";
  run_.WriteEventRow(row);
}

bool TfrmAnalysis::RefusedDuringRun(const char* part) {
  if (!Started) return false;
  // The run's plug-ins hold the library and the device: a button exchange would unload it.
  toolkit::ShowMessage(std::string(part) + " : Not available while a run is active");
  return true;
}

void TfrmAnalysis::butDruckTestClick() {
  const model::PluginsSettings& s = config_.plugins;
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
  if (!ReadAddress(part, fields, {&board, &primary, &secondary})) return;
  if (const int r = platform::GpibLoad(); r != 0) {
    toolkit::ShowMessage(LoadMessage(part, r));
    return;
  }
  const int device = platform::ibdev(board, primary, secondary, platform::kGpibTimeout10s, 1, 0);
  if (device == -1 || platform::GpibFailed(platform::GpibStatus()))
    return GpibFail(device, tag + "Unable to open device");
  if (platform::GpibFailed(platform::ibclr(device)))
    return GpibFail(device, tag + "Unable to clear device");
  if (platform::GpibFailed(platform::ibwrt(device, "*IDN?")))
    return GpibFail(device, tag + "Unable to write to device");
  std::string reply;
  if (platform::GpibFailed(platform::ibrd(device, reply)))
    return GpibFail(device, tag + "Unable to read data from device");
  std::string text;
  for (const std::string& piece : plugins::IdentificationPieces(reply, skip))
    text += (text.empty() ? "" : "\n") + piece;
  toolkit::ShowMessage(text);
  platform::ibonl(device, 0);
  platform::GpibUnload();
}

void TfrmAnalysis::butMeasureClick() {
  if (RefusedDuringRun()) return;
  if (!ReadDruckFields()) return;
  if (const int r = platform::GpibLoad(); r != 0) {
    toolkit::ShowMessage(LoadMessage("DRUCK", r));
    return;
  }
  DruckDevice =
      platform::ibdev(DruckBoard, DruckPrimary, DruckSecondary, platform::kGpibTimeout10s, 1, 0);
  if (DruckDevice == -1 || platform::GpibFailed(platform::GpibStatus())) {
    GpibFail(DruckDevice, "DRUCK : Unable to open device");
    DruckDevice = 0;
    return;
  }
  if (MeasureDruck() != 0)
    toolkit::ShowMessage(DruckError);
  else
    toolkit::ShowMessage("Pressure=" + Pressure + PressureUnit);
  platform::ibonl(DruckDevice, 0);
  DruckDevice = 0;
  platform::GpibUnload();
}
