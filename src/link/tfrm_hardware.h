// The hardware window: the box's two ports and boards, the serial primitives every byte
// exchange with the box goes through, and the identification and connection of the boards.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "model/observation.h"
#include "toolkit/form.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace platform {
class SerialPort;
}
namespace toolkit {
class IniFile;
}
namespace boardlink {
struct BoardIdentity;
}
namespace model {
class Configuration;
}

using PortHandle = platform::SerialPort*;

class TfrmHardware : public toolkit::TForm {
 public:
  // Shows the section HARDWARE of the model and writes every edit back to it.
  explicit TfrmHardware(model::Configuration& config);
  ~TfrmHardware() override;

  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  // What the last identification of the receivers found on channel 1..4, and the external
  // channel's caption ("Ext", or "Trg" while RxPin2 is the trigger).
  std::string ReceiverName(int channel) const;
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

  // Board commands (of the board link): the framed command's one reply byte (-1 none), and the
  // register command.
  int FramedCommand(PortHandle handle, std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                    std::uint8_t p3, std::uint8_t p4);
  static std::uint8_t FramedCheckByte(std::uint8_t command, std::uint8_t p1, std::uint8_t p2,
                                      std::uint8_t p3, std::uint8_t p4);
  void WriteRegister(PortHandle handle, int reg, int value);
  int ReadRegister(PortHandle handle, int reg);  // -1 without a reply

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

  PortHandle TxHandle = nullptr;
  PortHandle RxHandle = nullptr;
  int LastPort = 0;
  std::array<bool, 128> PortAvailable{};
  std::string PortListText;
  int FirmwareMajor = 0;
  int FirmwareMinor = 0;
  int FirmwareBuild = 0;
  bool Loading = false;
  bool LSEPresent = false;
  // The LSE sensor found last on the external channel: 'O' optical, 'M' magnetic.
  char LSESensor = 0;
  bool EMCOutput = false;
  // The LF activity monitor holds both ports, from its Start until they are closed again.
  bool PortsHeldByMonitor = false;

  // Installed by the main window: the run mode of the run configuration (-1 without one), and
  // what follows a change of lblExt (the run window shows it too).
  std::function<int()> CurrentLFMode;
  std::function<void()> OnExternalLabelChange;
  // Installed by the main window: the reprogramming prompt for a board (1 Tx, 0 Rx) whose
  // firmware is older than 4.1.1; true when the board was programmed. Without it such a board
  // is refused.
  std::function<bool(int board)> OfferUpgrade;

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
  bool Connect(int board);
  void KeepFirmwareNumbers(const boardlink::BoardIdentity& identity);
  QLabel* ChannelLabel(int channel) const;  // 1..4
  void MarkModified();
  // The model's section, shown under Loading.
  void ShowSettings();

  model::Configuration& config_;
  model::Observation observer_;
};

// The COM number that characters 4 and 5 of a combo or edit text form ("COM12" gives 12); 1
// unless they are digits giving 1..127.
int PortNumberOfText(const std::string& text);
