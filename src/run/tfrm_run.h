// The run window: START/STOP, the mode panels and, later, the whole run engine.
#pragma once

#include <atomic>
#include <memory>

#include "run/reception_tick.h"
#include "toolkit/form.h"

class QFrame;
class QLabel;
class QPushButton;
class TMMTimer;
namespace platform {
class SerialPort;
}
namespace toolkit {
class IniFile;
}

class TfrmRun : public toolkit::TForm {
 public:
  TfrmRun();
  ~TfrmRun() override;

  void InitDisplay();
  int ConfigurationIni(toolkit::IniFile* ini, int mode);

  void ShowManualPanel();
  void ShowScriptPanel();
  void ShowBroadcastPanel();
  void ShowIndividualPanel();
  void ShowEMCPanel();
  void ShowTSTLFPanel();

  // START/STOP: with the left Ctrl key down and Alt up it only shows the information panel.
  void butRunClick();
  void StartRun();
  void StopRun();
  void SaveLastAcquisitions();

  // Reception: the tick moves the Rx port's bytes into the ring on the timer's thread.
  // False, reported, when the timer could not start.
  bool StartReception();
  void StopReception();
  int ReadRingByte();
  void ReceiveTick(TMMTimer* Sender);
  // On the GUI thread: one silence report of the tick of the given reception.
  void SilenceReported(unsigned reception);

  bool Running = false;
  // Display options copied from the run configuration at the start.
  int FullListSize = 0;
  int DataListSize = 0;
  bool AlwaysHexa = false;
  ReceptionCounters Reception;  // NoDataCount, TickReads, TickReadsMax
  int NoReceptCount = 0;        // silence reports shown in lblNoRecept

  QPushButton* butRun;
  QPushButton* butDebug;
  QFrame* panDebug;
  QFrame* panInformations;
  QLabel* lblRecepteur1;
  QLabel* lblNoRecept;

 private:
  std::unique_ptr<TMMTimer> Timer;
  platform::SerialPort* rxPort_ = nullptr;  // the Rx port the tick reads
  std::atomic<bool> rxEnabled_{false};
  std::atomic<unsigned> reception_{0};  // tags silence reports with their reception
};

extern TfrmRun* frmRun;
