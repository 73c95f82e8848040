// The hardware window: shows the box's two boards (the state of boardlink::Boards: each
// board's test and search, the receivers found) and the section HARDWARE of the model, and its
// buttons call the boards. The serial primitives and board routines the system names here
// forward to the boards.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "boardlink/boards.h"
#include "model/observation.h"
#include "toolkit/form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace toolkit {
class IniFile;
}
namespace model {
class Configuration;
}

class TfrmHardware : public toolkit::TForm, private boardlink::BoardsObserver {
 public:
  // Shows the section HARDWARE of the model, writes every edit back to it, and shows the
  // boards' state as it changes.
  TfrmHardware(model::Configuration& config, boardlink::Boards& boards);
  ~TfrmHardware() override;

  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  // The external channel's caption: "Ext", or "Trg" while RxPin2 is the trigger.
  std::string ExternalLabel() const;

  // Serial primitives.
  PortHandle OpenComPort(int port, int baud, int rts, int dtr);
  void CloseComPort(PortHandle& handle);
  void FlushPort(PortHandle handle);
  void WriteByte(PortHandle handle, std::uint8_t b);
  void WriteFourBytes(PortHandle handle, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2,
                      std::uint8_t b3);
  void WriteBuffer(PortHandle handle, int count, const std::uint8_t* bytes);
  int ReadByte(PortHandle handle);
  int ReadByteTimeout(PortHandle handle);
  void PulseRts(PortHandle handle);
  // True when the driver refuses the rate.
  bool SetBaudRate(PortHandle handle, int baud);
  void DrainInput(PortHandle handle);
  void ScanComPorts();
  PortHandle OpenBoxPort(int port);

  // Identification and connection; board 1 Tx, 0 Rx.
  void TestPort(int board);
  void FindPort(int board);
  bool ConnectTx();
  bool ConnectRx();
  void CloseTx();
  void CloseRx();

  // Receivers and the output pin.
  int ReadChannelLevel(int channel);
  static int ClassifyReceiverLevel(int reading);
  void GetReceiversList();
  void SetOutputPin(int level);
  void butGetTypesClick();
  void chkRxPin2UsedClick();

  void butTestTxClick();
  void butTestRxClick();
  void butFindTxClick();
  void butFindRxClick();
  void FormClose();

  bool Loading = false;

  // Installed by the main window: what follows a change of lblExt (the run window shows it too).
  std::function<void()> OnExternalLabelChange;

  QCheckBox* chkTx;
  QCheckBox* chkRx;
  QCheckBox* chkSimulation;
  QCheckBox* chkAcqFilter;

  QRadioButton* rdbAutomaticTx;
  QRadioButton* rdbManualTx;
  QLineEdit* txtAutomaticTx;
  QComboBox* cboManualTx;
  QPushButton* butTestTx;
  QPushButton* butFindTx;
  QLabel* panTestTx;
  QLabel* panFindTx;
  QRadioButton* rdbAutomaticRx;
  QRadioButton* rdbManualRx;
  QLineEdit* txtAutomaticRx;
  QComboBox* cboManualRx;
  QPushButton* butTestRx;
  QPushButton* butFindRx;
  QLabel* panTestRx;
  QLabel* panFindRx;
  QLabel* lblExt;
  QLabel* lblChannel1;
  QLabel* lblChannel2;
  QLabel* lblChannel3;
  QLabel* lblChannel4;
  QPushButton* butGetTypes;
  QFrame* shaTrigger;
  QCheckBox* chkRxPin2Used;
  QCheckBox* chkTriggerChan1;
  QCheckBox* chkTriggerChan2;
  QCheckBox* chkTriggerChan3;
  QLabel* lblTriggerComment;
  QPushButton* butLog;
  QPushButton* butOk;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // What the boards tell.
  void StatusChanged(boardlink::Board board) override;
  void PortChoiceChanged(boardlink::Board board) override;
  void ReceiversChanged() override;
  void LetMessagesRun() override;

  QLabel* ChannelLabel(int channel) const;  // 1..4
  void MarkModified();
  // The model's section, shown under Loading.
  void ShowSettings();

  model::Configuration& config_;
  boardlink::Boards& boards_;
  model::Observation observer_;
};
