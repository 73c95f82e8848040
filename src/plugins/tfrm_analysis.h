// The Plugins view: the Druck pressure controller and the data logger on the GPIB bus, and the
// Sniffer panel.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/observation.h"
#include "model/plugins_settings.h"
#include "plugins/sniffer_monitor.h"
#include "session/run_plugin.h"
#include "toolkit/form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace model {
class Configuration;
}
namespace toolkit {
class IniFile;
}
namespace plugins {
class GpibBus;
}
class TfrmDtlg;
namespace boardlink {
class Boards;
}

class TfrmAnalysis : public toolkit::TForm {
 public:
  // The boards serve the Sniffer panel; the plug-ins' rows go to the run; the data-logger
  // window holds the unit's commands and decodes its readings.
  TfrmAnalysis(model::Configuration& config, boardlink::Boards& boards, PluginRunSide& run,
               TfrmDtlg& dataLogger);
  ~TfrmAnalysis() override;  // FormDestroy: the plug-ins are stopped

  // The two plug-ins of the run, each the window's part of one device. A start is refused,
  // with the message shown: 1 no GPIB library, 2 a name missing in it, 3 a device not opened,
  // 4 an address field that is not valid.
  class DruckPlugin final : public RunPlugin {
   public:
    explicit DruckPlugin(TfrmAnalysis& window) : w_(window) {}
    bool CheckConfiguration() override { return true; }
    int ReadSettings() override;
    int Start() override;
    void Tick() override { w_.tmrDruckTimer(); }
    void Stop() override;
    void Release() override;
    std::string RowDesc() const override { return "Druck"; }
    bool Graphical() const override;

   private:
    TfrmAnalysis& w_;
  };
  class DtlgPlugin final : public RunPlugin {
   public:
    explicit DtlgPlugin(TfrmAnalysis& window) : w_(window) {}
    // The data-logger window's check, which also sends the unit its start commands.
    bool CheckConfiguration() override;
    int ReadSettings() override;
    int Start() override;
    void Tick() override { w_.tmrDtlgTimer(); }
    void Stop() override;
    void Release() override;
    std::string RowDesc() const override { return "Dtlg"; }
    bool Graphical() const override;
    // The data-logger file the check read, when the data logger is enabled.
    std::string ResultsFile() const override;

   private:
    TfrmAnalysis& w_;
  };
  DruckPlugin Druck{*this};
  DtlgPlugin Dtlg{*this};
  // The Druck acts before the data logger.
  RunPlugins Plugins{&Druck, &Dtlg};

  // Both plug-ins started (0, or nothing enabled) or stopped, as a run does.
  int StartPlugins();
  void StopPlugins();
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  void ConfigurationChange();

  // Every GPIB call runs on the bus's own thread, in the order the calls are handed over: the
  // windows go on while a call waits out its time-out. During a run the plug-ins' timers hand
  // their exchange over and take its answer (rows, messages) on the GUI thread; a stop is taken
  // at once, and the exchange under way ends after its present call. The start, the check and
  // the buttons wait for their exchange with the message loop running.
  //
  // After a failed GPIB call, on the bus thread: takes the device offline, unless it never
  // opened (-1, or 0 for none). Its message is shown on the GUI thread once the job is over.
  static void GpibFail(int device);
  // Until every exchange handed to the bus has ended and its answer has been taken, the message
  // loop running meanwhile.
  void WaitForBus();

  // One measurement on DruckDevice: 0, the error code of the failed step (4..12), or -1 when
  // the plug-ins were stopped meanwhile. Runs on the bus thread (or wherever the bus is idle).
  int MeasureDruck();
  void tmrDruckTimer();
  void tmrDtlgTimer();
  void butDruckTestClick();
  void butMeasureClick();
  // Clears the data logger and sends the checked commands; DtlgCommandError := 0 when all went.
  void SendDtlgCommands();
  void butDtlgTestClick();
  void butDtlgConfigurationClick();

  // Druck panel.
  QCheckBox* chkDruckEnable;
  QCheckBox* chkDruckGraphical;
  QComboBox* cboDruckPeriodicity;
  QLineEdit* txtDruckBoard;
  QLineEdit* txtDruckPrimary;
  QLineEdit* txtDruckSecondary;
  QPushButton* butDruckTest;
  QPushButton* butMeasure;
  QTimer* tmrDruck;
  // DataLogger panel.
  QCheckBox* chkDtlgEnable;
  QCheckBox* chkDtlgGraphical;
  QLineEdit* txtDtlgBoard;
  QLineEdit* txtDtlgPrimary;
  QLineEdit* txtDtlgSecondary;
  QPushButton* butDtlgTest;
  QPushButton* butDtlgConfiguration;
  QLineEdit* txtDataLogger;
  QTimer* tmrDtlg;
  // Sniffer panel: the LF activity monitor.
  QPushButton* butTestSniffer;
  QPushButton* butSnifferRaz;
  QLabel* lblChannel[4];
  QLabel* lblNiveauLogique[4];
  QLabel* lblDelta[4];
  // "Start" runs the monitor until "Stop" is pressed; refused while a run is active.
  void butTestSnifferClick();
  void butSnifferRazClick();
  // One sample of the stream (bit c = channel c); the labels every 10000 samples.
  void SnifferSample(int sample);
  plugins::SnifferMonitor Sniffer;

  int DruckBoard = 0, DruckPrimary = 0, DruckSecondary = 0;
  int DruckPeriodMs = 1000;
  int DruckDevice = 0;
  std::string Pressure, PressureUnit;
  bool DruckSimulation = false;
  std::string DruckError;
  int DruckFailures = 0;
  int DtlgBoard = 0, DtlgPrimary = 0, DtlgSecondary = 0;
  int DtlgDevice = 0;
  bool DtlgSimulation = false;
  int DtlgCommandError = 0;
  // GPIB failures of the data logger's polling in this run: the first reopens the unit at the
  // next tick, the second ends the polling until the next run.
  int DtlgFailures = 0;
  bool DtlgPolling = false;
  // Readings fetched by one tick at most: far above a scan of the largest file's channels.
  int DtlgRoundsPerTick = 500;
  // The unit was sent its start commands in this run: the stop ends its scan, even when a
  // polling failure has taken it offline meanwhile.
  bool DtlgUnitStarted = false;
  // True from a plug-in's successful start to a stop: the run holds the library.
  bool Started = false;
  // The PLUGINS record as a run's start read it: the plug-ins follow it until the next start.
  model::PluginsSettings RunSettings;
  bool Loading = false;
  // The waits between GPIB attempts, on the bus thread; tests make them instant.
  std::function<void(int ms)> Pause;

 private:
  enum class Step { Clear, Write, Read };
  // What one poll of the data logger brought back from the bus.
  struct DtlgPoll {
    std::vector<std::string> readings;
    std::string failure;  // the message of the call that failed
    bool whole = false;   // every round ran to its end
  };
  // The record on the controls; no edit is marked nor written back meanwhile.
  void ShowSettings();
  bool Attempt(Step step, const std::string& query, std::string* reply);
  // Reads the three address fields (and the period) of a part; false with the message shown.
  bool ReadDruckFields();
  bool ReadDtlgFields();
  bool RefusedDuringRun(const char* part = "DRUCK");
  // Test: the *IDN? reply of the device at the plug-in's three address fields, less its first
  // skip characters, shown one piece a line.
  void IdentifyDevice(const char* part, const std::string (&fields)[3], std::size_t skip);
  // Bus thread: one poll, its readings fetched; one exchange of it (the query written and its
  // reply read), false after a failure, which takes the unit offline.
  void PollDtlg(DtlgPoll& poll);
  bool DtlgExchange(const std::string& query, std::string* reply, DtlgPoll& poll);
  // GUI thread: the poll's rows and its failure; the simulated unit's tick.
  void TakeDtlgPoll(unsigned run);
  void DtlgPollingFailure(const std::string& message);
  void SimulatedDtlgTick();
  void WriteDtlgRow(const std::string& reading);
  void TakeDruckMeasurement(unsigned run);
  void WriteDruckRow();
  // Opens a plug-in's device on the bus for the run: 0, or the refusal, shown.
  int OpenRunDevice(const char* part, int board, int primary, int secondary, bool loadAlways,
                    int* device);
  void EnableButtons(bool enabled);

  model::Configuration& config_;
  boardlink::Boards& boards_;
  PluginRunSide& run_;
  TfrmDtlg& dtlg_;
  model::Observation observer_;
  std::unique_ptr<plugins::GpibBus> bus_;
  // Set by a stop: the plug-in's exchange on the bus starts no further call.
  std::atomic<bool> druckStop_{false}, dtlgStop_{false};
  // Each start and stop of a plug-in: an answer of an earlier one is not taken.
  unsigned druckRun_ = 0, dtlgRun_ = 0;
  // The plug-in's exchange is on the bus; the bus thread owns its members meanwhile.
  bool druckAsking_ = false, dtlgAsking_ = false;
  int druckCode_ = 0;
  DtlgPoll poll_;
};
