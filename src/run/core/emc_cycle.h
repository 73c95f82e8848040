// The EMC and TSTLF test cycles: the steps that the LF state machine runs in those two modes,
// the counting and checking of the telegrams received meanwhile, and the cycle's summary.
//
// Controller exchange (lines end with CR):
//   controller -> PC   INIT            PC -> controller  the configuration file, then INIT:OK
//   controller -> PC   TRIG...         PC -> controller  TRIG:0 .. TRIG:3 <verdict>
//   controller -> PC   STOP            (the run stops)
//   PC -> controller   RFOFF / RFON    controller -> PC  RFOFF:OK / RFON:OK
//   PC -> controller   #;<5 digits: length of the values>;@;name=value;...;@;...; CR LF
// No window here: the run session plays the host, and a test plays it with its own clock.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "runconf/core/emc_phase.h"

struct TRXREC;

// What the cycle needs from the run session and the links.
class EMCCycleHost {
 public:
  enum class Text { Status, Phase, Cycle, NextRecalibration };
  virtual ~EMCCycleHost() = default;
  // The phase clock, in milliseconds.
  virtual std::int64_t NowMs() = 0;
  // Date and time of a clock value as phase lines show them.
  virtual std::string DateTimeText(std::int64_t ms) = 0;
  // The controller link. A line is taken when the result is true.
  virtual bool ReadControllerLine(std::string& line) = 0;
  virtual void SendConfigurationFile() = 0;
  virtual void SendInitOk() = 0;
  // The RF OFF / RF ON buttons' requests: true when the controller did not answer.
  virtual bool RequestRFOff() = 0;
  virtual bool RequestRFOn() = 0;
  // A trigger line that came while a request waited for its answer: taken once, oldest first.
  virtual bool TakeKeptTrigger(std::string& /*line*/) { return false; }
  // Writes to the controller port; nothing while it is closed.
  virtual void SendToController(const std::string& text) = 0;
  // The 50 ms pause that stands for a controller's step without RS232 control.
  virtual void Wait50() = 0;
  // LF emission of a phase (lamp lit, frame or carrier); false when nothing could be sent, the
  // reason logged.
  virtual bool StartEmission(int frameIndex, int interframeMs) = 0;
  // Lamp dark, then the stop command to the Tx board.
  virtual void StopEmission() = 0;
  // The manual panel's frame combo follows the phase's frame.
  virtual void SelectFrame(int frameIndex) = 0;
  virtual void SetOutputPin(int level) = 0;
  // The pause panel: the frame and interframe chosen there are sent continuously.
  virtual void SendPauseFrame() = 0;
  virtual void ShowPausePanel(bool shown) = 0;
  virtual void ShowSendStop(bool shown) = 0;
  virtual void EnableCycleButtons(bool enabled) = 0;  // "Enter" and "Now"
  // The Results list: a line appended, the last line rewritten, the list saved.
  virtual void AddResultLine(const std::string& line) = 0;
  virtual void SetLastResultLine(const std::string& line) = 0;
  virtual void ScrollResults() = 0;
  virtual void SaveResultsList() = 0;
  // An event row: the host puts the time, Channel and Desc attributes in front.
  virtual void WriteEventRow(const std::string& idText, const std::string& attributes,
                             const std::string& display) = 0;
  virtual void ShowText(Text which, const std::string& text) = 0;
  virtual void ShowPhaseErrors(int phase, const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void Log(const std::string& line) = 0;
  virtual void StopRun() = 0;
  // False once the run stopped or restarted inside a call that let the message loop run.
  virtual bool SameRun() = 0;
};

struct EMCCycleOptions {
  bool Com = false;            // "Use RS232 Control" of the mode
  bool Calibration = false;    // chkCalibration
  bool Recalibration = false;  // chkRecalibration
  int RecalibrationS = 2400;   // txtRecalibration
  bool OutFields = false;      // "Out selected fields value on RS232" of the mode
  bool PhaseOutput = false;    // rdbPhaseOutput
  bool CycleOutput = false;    // rdbCycleOutput
  std::string IdText;          // txtID
};

// Room of the five-digit length of the field record.
inline constexpr std::size_t kMaxFieldRecord = 99999;

// How the Results list draws one of its lines.
struct ResultLineLook {
  enum Tint { Plain, Green, Red };
  bool Bold = false;
  bool Underline = false;
  Tint Colour = Plain;
};
ResultLineLook ResultLineStyle(const std::string& text, bool selected);

// Trimmed, cut before the first ',' or ' ', with an "h" unless it ends with one.
std::string FirstFilterID(const std::string& text);

class EMCCycle {
 public:
  EMCCycle(EMCCycleHost& host, int& state, std::array<TEMCPhase, 4>& emc,
           std::array<TTSTLFPhase, 4>& tstlf);

  // Run start: cycle 1, counters and results cleared, the recalibration clock started.
  void StartRun(bool tstlf, const EMCCycleOptions& options);
  // One tick of tmrLF in either mode.
  void EMCTick();
  void TSTLFTick();

  // The steps, also called by the tick.
  void StartEMCPhase(int phase, bool calibration);
  bool TickEMCPhase(bool calibration);
  void EMCSummary();
  void StartTSTLFMeasure(int phase);
  bool TickTSTLFMeasure();
  void TSTLFSummary();
  void SendSummaryLine();

  // For every decoded telegram of the run.
  void CountEMCFrame(int channel, const TRXREC& row);
  void CountTSTLFFrame(int channel, const TRXREC& row);
  // True when the telegram fails the expectations of the current phase.
  bool CheckEMCFrame(const TRXREC& row);
  bool CheckTSTLFFrame(const TRXREC& row);

  // The operator's buttons.
  void PauseClick();                                        // "Enter"
  void RestartClick();                                      // "Restart"
  void RecalibrateClick() { RecalibrationRequest = true; }  // "Now"

  int CurrentPhase = 0;
  int CycleNumber = 1;
  std::int64_t PhaseStart = 0;
  bool EmissionOver = false;
  bool PauseRequest = false;
  bool RecalibrationRequest = false;
  bool RecalibrationDue = false;
  bool SendRequest = false;
  bool StopSendRequest = false;
  bool RecalibratedInCycle = false;
  bool SendStopShown = false;
  std::int64_t RecalibrationStart = 0;
  std::string TrigLine;
  std::string SummaryLine;
  std::string ErrorFields;
  std::string OutFieldsText;
  EMCCycleOptions Options;

 private:
  template <class Phase>
  bool CheckFrame(Phase& p, const TRXREC& row, bool calibration, std::string* newValues);
  template <class Phase>
  bool CountFrame(Phase& p, const TRXREC& row, bool check);
  void AddFailedField(const std::string& name);
  void AddOutFields(const std::string& fields);
  void Row(const std::string& idText, const std::string& attributes,
           const std::string& display = {});
  void ActionRow(const std::string& action);
  void Line(const std::string& text) { host_.AddResultLine(text); }
  bool AnyError() const;
  void ShowErrorLabels();
  void StopPhaseEmission();
  bool WaitTrig();
  void WaitInit();
  // The Send CFG step: the configuration file to the controller, or a short pause without it;
  // false when the run was stopped meanwhile.
  bool SendConfiguration();
  void FieldRecord();
  void Recalibrate();
  void FinishRecalibration();
  void PauseTick();
  void RecalibrationError(const std::string& message);
  void UnknownState();
  bool CalibrationState() const;

  EMCCycleHost& host_;
  int& state_;
  std::array<TEMCPhase, 4>& emc_;
  std::array<TTSTLFPhase, 4>& tstlf_;
  bool tstlfMode_ = false;
  bool droppedFields_ = false;  // the field record was full once in this run: logged once
  bool afterSummary_ = false;   // the recalibration under way fell due at a summary
};
