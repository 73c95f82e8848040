// The box's two boards as the program holds them: the Tx and Rx links with their ports, the COM
// ports of the machine, the test and search of a board's port, the identification and firmware
// check, the connection, and the receivers on the four channels. The main window owns the one
// Boards object; the hardware window shows its state and its buttons call it, and the run, the
// LF activity monitor, the alert window, the maintenance windows and the run configuration use
// the same object. GUI thread only, but for the reception tick's reads of the Rx port.
//
// Test of a port (the fixed port):  B8 (ID), B2 (first version number), 07 00 (the others)
// Search (from the port found last, then every other port upwards):  B2, B8, 07 00
// A connection tests or searches as the port choice says; a board whose firmware is older
// than 4.1.1 is offered the reprogramming, and refused without it.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "boardlink/board_link.h"
#include "boardlink/rx_link.h"
#include "boardlink/tx_link.h"

namespace boardlink {

// The system's board numbers.
enum class Board : int { Rx = 0, Tx = 1 };

// Where one board's port is chosen: the HARDWARE record's fields, read at each connection. A
// test writes back the fixed port it took, a search each port it tries and the one it found.
struct PortChoice {
  const bool& automatic;  // the port is searched (rdbAutomatic..)
  const bool& manual;     // the fixed port is tested (rdbManual..)
  std::string& found;     // the port found last, where a search starts (txtAutomatic..)
  std::string& fixed;     // the fixed port (cboManual..)
};

// What one board's test and search show: the captions of its two status panels ("OK v4.1.1"
// when the board was identified) and whether a test or search is under way.
struct BoardStatus {
  std::string test = "-";
  std::string find = "-";
  bool testing = false;
  bool searching = false;
};

// What the window that shows the boards learns, as it happens.
class BoardsObserver {
 public:
  virtual ~BoardsObserver() = default;
  // A test or search of the board began or ended, or its result changed.
  virtual void StatusChanged(Board) {}
  // The board's found or fixed port was written.
  virtual void PortChoiceChanged(Board) {}
  // The receiver names or the LSE and EMC flags changed.
  virtual void ReceiversChanged() {}
  // A search has logged the port it tries next: the message loop may run.
  virtual void LetMessagesRun() {}
};

// The COM number that characters 4 and 5 of a port text form ("COM12" gives 12); 1 unless they
// are digits giving 1..127.
int PortNumberOfText(const std::string& text);

class Boards {
 public:
  Boards(PortChoice tx, PortChoice rx);
  Boards(const Boards&) = delete;
  Boards& operator=(const Boards&) = delete;

  TxLink& Tx() { return tx_; }
  RxLink& Rx() { return rx_; }
  // Null: nobody is told.
  void SetObserver(BoardsObserver* observer) { observer_ = observer; }

  // Serial primitives that remember the port they opened (LastPort). OpenComPort's rts and dtr
  // are -1 to keep the driver's lines, 0 to lower them, others to raise them.
  PortHandle OpenComPort(int port, int baud, int rts, int dtr);
  PortHandle OpenBoxPort(int port);
  // Rebuilds PortAvailable and PortListText.
  void ScanComPorts();

  // The test of the fixed port and the search; each logs its steps and leaves the port it
  // opened in the board's link: a test whatever the board answered, a search the port found.
  void TestPort(Board board);
  void FindPort(Board board);
  // True when the board was identified with a firmware of 4.1.1 or later (or programmed on the
  // way); its port then stays open in its link for the caller.
  bool ConnectTx();
  bool ConnectRx();
  void CloseTx();
  void CloseRx();
  const BoardStatus& Status(Board board) const;

  // One reading of channel 0..3 on the Tx board (a missing reply byte is logged).
  int ReadChannelLevel(int channel);
  // With both ports open: the four channels measured and named, "+REC" of the command line
  // applied, the LSE and EMC flags set, the result logged.
  void GetReceiversList();
  // "Get types": both boards connected, the receivers listed ("?" on every channel when a
  // connection failed), both ports closed.
  void GetTypes();
  // What the last query named channel 1..4 ("-" before any).
  const std::string& ReceiverName(int channel) const;

  int LastPort = 0;
  std::array<bool, 128> PortAvailable{};
  std::string PortListText;
  // Of the board identified last, each as soon as its byte came.
  int FirmwareMajor = 0;
  int FirmwareMinor = 0;
  int FirmwareBuild = 0;
  bool LSEPresent = false;
  // The LSE sensor found last on the external channel: 'O' optical, 'M' magnetic.
  char LSESensor = 0;
  bool EMCOutput = false;
  // The LF activity monitor holds both ports, from its Start until they are closed again.
  bool PortsHeldByMonitor = false;
  // False while a port a test or search settles on is no edit of the configuration (the
  // monitor's connection): it is remembered without marking the configuration modified.
  bool PortsFoundAreEdits = true;

  // Installed by the main window: the run mode of the run configuration (-1 without one), and
  // the reprogramming prompt for a board (1 Tx, 0 Rx) whose firmware is older than 4.1.1, true
  // when the board was programmed. Without the prompt such a board is refused.
  std::function<int()> CurrentLFMode;
  std::function<bool(int board)> OfferUpgrade;

 private:
  bool Connect(Board board);
  LinkPort& LinkOf(Board board);
  PortChoice& ChoiceOf(Board board);
  BoardStatus& StatusOf(Board board);
  // A found or fixed port written back; a change is an edit unless PortsFoundAreEdits is off.
  void WritePortChoice(Board board, std::string& field, const std::string& text);
  void KeepFirmwareNumbers(const BoardIdentity& identity);
  std::string FirmwareText() const;
  void TellStatus(Board board);

  TxLink tx_;
  RxLink rx_;
  PortChoice txChoice_;
  PortChoice rxChoice_;
  std::array<BoardStatus, 2> status_;
  std::array<std::string, 4> receivers_{"-", "-", "-", "-"};
  BoardsObserver* observer_ = nullptr;
};

}  // namespace boardlink
