/*
 * Implements Boards on top of the board_link exchanges. TestPort and FindPort each rescan the COM
 * ports, close the board's link, run IdentifyBoard on one or more ports, log the steps, publish a
 * status caption, and hand the port they end on to the link. Connect picks between the two from
 * the PortChoice flags, judges success by the caption starting with "OK", and enforces the 4.1.1
 * firmware floor through OfferUpgrade. LastPort, PortAvailable and the firmware numbers are state
 * written by one step and read by the next, and the observer hears each change.
 */
#include "boardlink/boards.h"

#include <cerrno>

#include "boardlink/receiver_types.h"
#include "platform/serial_port.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/program_args.h"

namespace boardlink {
namespace {

// This is only a cast with no range check; the caller must pass a number inside the array it
// indexes.
std::size_t Index(int n) {
  return static_cast<std::size_t>(n);
}

// What the log adds to a port's failed result: the COM number, its device and why.
std::string PortWhy(int n, const std::string& reason) {
  return " - " + platform::ComPortName(n) + ": " + reason;
}

std::string NotAvailableWhy(int n) {
  // ENOENT is passed so the text reads as a missing device: the port was absent from the scan, not
  // refused on open.
  return " - " + platform::OpenFailureText(n, platform::ComDevice(n), ENOENT);
}

// A board that does not answer: what the port itself reports when it failed, else silence.
std::string Silence(platform::SerialPort* port) {
  // The port's own failure text, when it has one, replaces the generic "no reply".
  const std::string failure = port ? port->Failure() : std::string();
  return failure.empty() ? "no reply" : failure;
}

std::string IdentifyWhy(int n, const BoardIdentity& identity, int boardId,
                        platform::SerialPort* port) {
  // NoId and NoMajor fall to the default case: both are unanswered framed commands, told apart in
  // the log only by the caption before this text.
  switch (identity.fault) {
    case IdentifyFault::WrongId:
      return PortWhy(n, "it answered ID " + toolkit::IntToText(identity.id) + " instead of " +
                            toolkit::IntToText(boardId));
    case IdentifyFault::NoVersionMark:
      return PortWhy(n, "its version reply does not begin with F8");
    case IdentifyFault::NoMinor:
    case IdentifyFault::NoBuild:
      return PortWhy(n, "its version reply stops short");
    default:
      return PortWhy(n, Silence(port));
  }
}

}  // namespace

int PortNumberOfText(const std::string& text) {
  // "1" or "COM" gives 1. "COM12" takes "12" and gives 12, "COM5" takes "5" and gives 5, "COM200"
  // takes "20" and gives 20. "COM0" and "COMx" give 1.
  if (text.size() < 4) return 1;
  const std::string digits = text.substr(3, 2);
  if (digits.find_first_not_of("0123456789") != std::string::npos) return 1;
  const int n = std::stoi(digits);
  return n >= 1 && n <= 127 ? n : 1;
}

Boards::Boards(PortChoice tx, PortChoice rx) : txChoice_(tx), rxChoice_(rx) {}

// Any value other than Tx maps to the Rx link.
LinkPort& Boards::LinkOf(Board board) {
  if (board == Board::Tx) return tx_;
  return rx_;
}

PortChoice& Boards::ChoiceOf(Board board) {
  return board == Board::Tx ? txChoice_ : rxChoice_;
}

BoardStatus& Boards::StatusOf(Board board) {
  // The enum's underlying value is the index: Rx is 0 and Tx is 1.
  return status_[Index(static_cast<int>(board))];
}

const BoardStatus& Boards::Status(Board board) const {
  return status_[Index(static_cast<int>(board))];
}

void Boards::TellStatus(Board board) {
  if (observer_) observer_->StatusChanged(board);
}

void Boards::WritePortChoice(Board board, std::string& field, const std::string& text) {
  // Only a real change is stored and may mark the configuration modified; the observer is told on
  // every call, changed or not.
  if (field != text) {
    field = text;
    if (PortsFoundAreEdits) toolkit::SetModified();
  }
  if (observer_) observer_->PortChoiceChanged(board);
}

// ---- serial primitives ----------------------------------------------------------------------

PortHandle Boards::OpenComPort(int port, int baud, int rts, int dtr) {
  PortHandle h = platform::SerialPort::Open(port, baud, rts, dtr);
  // Only a successful open updates LastPort; a failed one leaves the previous number, which the
  // upgrade prompt later programs.
  if (h) LastPort = port;
  return h;
}

PortHandle Boards::OpenBoxPort(int port) {
  PortHandle h = boardlink::OpenBoxPort(port);
  if (h) LastPort = port;
  return h;
}

void Boards::ScanComPorts() {
  // All 128 flags are cleared first, so a port that vanished since the last scan reads as
  // unavailable.
  PortAvailable.fill(false);
  PortListText.clear();
  for (const platform::ComPort& p : platform::ListComPorts()) {
    PortAvailable[Index(p.number)] = true;
    if (!PortListText.empty()) PortListText += ", ";
    // The list reads, for example, "COM1, COM3".
    PortListText += "COM" + toolkit::IntToText(p.number);
  }
}

// ---- identification -------------------------------------------------------------------------

void Boards::KeepFirmwareNumbers(const BoardIdentity& identity) {
  // Each number as soon as its byte came: a failed identification can leave a mix.
  if (identity.major >= 0) FirmwareMajor = identity.major;
  if (identity.minor >= 0) FirmwareMinor = identity.minor;
  if (identity.build >= 0) FirmwareBuild = identity.build;
}

std::string Boards::FirmwareText() const {
  return "OK v" + toolkit::IntToText(FirmwareMajor) + "." + toolkit::IntToText(FirmwareMinor) +
         "." + toolkit::IntToText(FirmwareBuild);
}

void Boards::TestPort(Board board) {
  const bool tx = board == Board::Tx;
  BoardStatus& status = StatusOf(board);
  const int id = tx ? kTxBoardId : kRxBoardId;

  LogAdd(tx ? "----- Test Tx COM port -----" : "----- Test Rx COM port -----");
  status.testing = true;
  status.test = "-";
  TellStatus(board);
  // The number is parsed before the fixed field is rewritten in canonical form: "COM07" is written
  // back as "COM7", and unparsable text as "COM1".
  const int n = PortNumberOfText(ChoiceOf(board).fixed);
  ScanComPorts();
  LogAdd("Available COM ports : " + PortListText);
  WritePortChoice(board, ChoiceOf(board).fixed, "COM" + toolkit::IntToText(n));
  LogAdd("Try " + platform::ComPortName(n));
  // A port a previous test left open is closed before it is replaced.
  LinkOf(board).Close();

  PortHandle h = nullptr;
  auto show = [&](const char* text) {
    status.test = text;
    TellStatus(board);
  };
  // Two failures come before any byte is sent: the port is absent from the scan, or it is present
  // but cannot be opened.
  if (!PortAvailable[Index(n)]) {
    show("Port not available");
    LogAdd("Port not available" + NotAvailableWhy(n));
  } else if (!(h = OpenBoxPort(n))) {
    show("Port busy");
    LogAdd("Port busy - " + platform::LastOpenFailure());
  } else {
    // The first failing step ends the test: no "OK v" with numbers of another board.
    struct Outcome {
      const char* text;
      bool onPanel;
    };
    const BoardIdentity identity = IdentifyBoard(h, id, IdentifyOrder::IdFirst);
    KeepFirmwareNumbers(identity);
    // onPanel is false for NoId and WrongId, so the panel keeps the "-" set at the start while the
    // log still gets the code and the reason.
    const Outcome outcome = [&]() -> Outcome {
      switch (identity.fault) {
        case IdentifyFault::NoId:
          return {"Error 4", false};
        case IdentifyFault::WrongId:
          return {"Bad ID", false};
        case IdentifyFault::NoMajor:
          return {"No response", true};
        case IdentifyFault::NoVersionMark:
          return {"Error A1", true};
        case IdentifyFault::NoMinor:
          return {"Error A2", true};
        case IdentifyFault::NoBuild:
          return {"Error A3", true};
        case IdentifyFault::None:
          break;
      }
      // Only None reaches this line; a null text means success.
      return {nullptr, true};
    }();
    if (outcome.text) {
      if (outcome.onPanel) show(outcome.text);
      LogAdd(std::string("  ") + outcome.text + IdentifyWhy(n, identity, id, h));
    } else {
      const std::string ok = FirmwareText();
      // show stores the text into status.test before ok goes out of scope.
      show(ok.c_str());
      LogAdd("  " + ok);
    }
  }
  status.testing = false;
  TellStatus(board);
  // h is null when the port was absent or busy, so the link then receives a null port.
  LinkOf(board).Attach(h);
}

void Boards::FindPort(Board board) {
  const bool tx = board == Board::Tx;
  BoardStatus& status = StatusOf(board);
  const int id = tx ? kTxBoardId : kRxBoardId;

  LogAdd(tx ? "----- Find Tx COM port -----" : "----- Find Rx COM port -----");
  status.searching = true;
  status.find = "-";
  TellStatus(board);
  const std::string remembered = ChoiceOf(board).found;
  // An empty remembered port starts the search at COM1.
  int n = PortNumberOfText(remembered.empty() ? "1" : remembered);
  ScanComPorts();
  LogAdd("Available COM ports : " + PortListText);
  LinkOf(board).Close();

  PortHandle h = nullptr;
  for (;;) {
    WritePortChoice(board, ChoiceOf(board).found, "COM" + toolkit::IntToText(n));
    LogAdd("Try " + platform::ComPortName(n));
    // Called once per attempt, before the identification blocks for up to several reply timeouts.
    if (observer_) observer_->LetMessagesRun();

    // One identification; the first failing step gives the result line.
    const std::string result = [&]() -> std::string {
      if (!PortAvailable[Index(n)]) return "  Not available" + NotAvailableWhy(n);
      // h is assigned inside the lambda, so after a failed identification the opened port is still
      // in h for the ClosePort below.
      if (!(h = OpenBoxPort(n))) return "  Busy - " + platform::LastOpenFailure();
      const BoardIdentity identity = IdentifyBoard(h, id, IdentifyOrder::VersionFirst);
      KeepFirmwareNumbers(identity);
      const char* text = nullptr;
      switch (identity.fault) {
        // These codes differ from TestPort's: a missing version mark or a short version reply logs
        // Error 2 or 3 here, and Error A1 to A3 there.
        case IdentifyFault::NoMajor:
          text = "  No response";
          break;
        case IdentifyFault::NoId:
          text = "  Error 4";
          break;
        case IdentifyFault::WrongId:
          text = "  Bad ID";
          break;
        case IdentifyFault::NoVersionMark:
          text = "  Error 2";
          break;
        case IdentifyFault::NoMinor:
        case IdentifyFault::NoBuild:
          text = "  Error 3";
          break;
        case IdentifyFault::None:
          // An empty result marks success; every failure produces non-empty text.
          return {};
      }
      return text + IdentifyWhy(n, identity, id, h);
    }();
    if (result.empty()) {
      status.find = FirmwareText();
      TellStatus(board);
      LogAdd("  Found : " + status.find);
      break;
    }
    LogAdd(result);
    // ClosePort does nothing when h is null (port absent or busy) and nulls h otherwise, so no
    // failed port reaches the link.
    ClosePort(h);
    // The failed port is struck out and the next attempt takes the lowest port still available.
    // With ports 1, 3 and 5 and COM5 remembered, the order is 5, 1, 3. After a search,
    // PortAvailable therefore no longer matches the scan.
    PortAvailable[Index(n)] = false;
    n = 0;
    for (int m = 1; m <= 127 && n == 0; ++m)
      if (PortAvailable[Index(m)]) n = m;
    // With every flag cleared, the found field is emptied, so the next search starts at COM1
    // again; h is null here.
    if (n == 0) {
      status.find = "not found";
      TellStatus(board);
      WritePortChoice(board, ChoiceOf(board).found, "");
      break;
    }
  }
  status.searching = false;
  TellStatus(board);
  LinkOf(board).Attach(h);
}

bool Boards::Connect(Board board) {
  const bool tx = board == Board::Tx;
  const PortChoice& choice = ChoiceOf(board);
  const BoardStatus& status = StatusOf(board);
  auto identify = [&] {
    if (choice.automatic) {
      FindPort(board);
      // Success is read back from the caption, and only FirmwareText's "OK v..." begins with "OK".
      // After a test, NoId and WrongId leave the caption at "-", which also reads as failure.
      return status.find.rfind("OK", 0) == 0;
    }
    if (choice.manual) {
      TestPort(board);
      return status.test.rfind("OK", 0) == 0;
    }
    LogAdd(tx ? "Tx board : neither automatic nor manual port mode is selected"
              : "Rx board : neither automatic nor manual port mode is selected");
    return false;
  };
  bool connected = identify();
  // Major weighs 100 and minor 10: version 4.1.1 gives 411, 4.0.9 gives 409 and is offered the
  // upgrade, and 4.2.0 gives 420 and passes.
  if (connected && FirmwareMajor * 100 + FirmwareMinor * 10 + FirmwareBuild < 411) {
    tx ? CloseTx() : CloseRx();
    // The prompt programs the board on LastPort, the port just closed. After a programming the
    // board is searched or tested again, its version no longer compared.
    if (OfferUpgrade && OfferUpgrade(static_cast<int>(board))) {
      connected = identify();
    } else {
      LogAdd(std::string(tx ? "Tx" : "Rx") + " board firmware v" +
             toolkit::IntToText(FirmwareMajor) + "." + toolkit::IntToText(FirmwareMinor) + "." +
             toolkit::IntToText(FirmwareBuild) + " is older than v4.1.1 and was not upgraded");
      connected = false;
    }
  }
  return connected;
}

bool Boards::ConnectTx() {
  return Connect(Board::Tx);
}

bool Boards::ConnectRx() {
  return Connect(Board::Rx);
}

void Boards::CloseTx() {
  tx_.Close();
}

void Boards::CloseRx() {
  rx_.Close();
}

// ---- receivers ------------------------------------------------------------------------------

int Boards::ReadChannelLevel(int channel) {
  // Channels are 0-based here but logged 1-based: channel 0 is logged as "Channel1".
  const ChannelLevel level = boardlink::ReadChannelLevel(tx_.Port(), channel);
  if (!level.Complete())
    LogAdd("Channel" + toolkit::IntToText(channel + 1) + " : no level reply from the Tx board");
  return level.Reading();
}

const std::string& Boards::ReceiverName(int channel) const {
  // Takes a 1-based channel, unlike ReadChannelLevel: ReceiverName(1) returns receivers_[0].
  return receivers_[Index(channel - 1)];
}

void Boards::GetReceiversList() {
  // The Rx board's registers are written before the Tx board's levels are read, so both links must
  // already hold open ports.
  rx_.WriteRegister(0x87, 0xFF);
  rx_.WriteRegister(0x07, 0x07);
  rx_.WriteRegister(0x87, 0xF8);
  LogAdd("----- Get Receivers list -----");
  for (int c = 0; c < 4; ++c)
    receivers_[Index(c)] = kReceiverTypeNames[ClassifyReceiverLevel(ReadChannelLevel(c))];

  // A non-negative entry from the command line replaces the measured name for that channel; -1
  // keeps the measured one.
  const std::array<int, 4> types = toolkit::ReceiverTypeSwitch(toolkit::FirstArgument());
  for (std::size_t k = 0; k < 4; ++k)
    if (types[k] >= 0) receivers_[k] = kReceiverTypeNames[types[k]];
  const std::string& first = receivers_[0];
  // The LSE flag is recomputed from channel 1 each time, but LSESensor keeps its last value when
  // no LSE is present.
  LSEPresent = false;
  if (first == "LSE Optical") {
    LSEPresent = true;
    LSESensor = 'O';
  } else if (first == "LSE Magnetic") {
    LSEPresent = true;
    LSESensor = 'M';
  }
  // EMC output needs channel 1 named as type 0 and a run mode of 4. Without CurrentLFMode
  // installed it stays false.
  EMCOutput = first == kReceiverTypeNames[0] && CurrentLFMode && CurrentLFMode() == 4;
  if (EMCOutput) receivers_[0] = "EMC Output";
  if (observer_) observer_->ReceiversChanged();
  for (int c = 1; c <= 4; ++c)
    LogAdd("Channel" + toolkit::IntToText(c) + "=" + receivers_[Index(c - 1)]);
}

void Boards::GetTypes() {
  // Rx is connected before Tx, and Tx is tried even when Rx failed, so both boards' captions are
  // refreshed.
  const bool rx = ConnectRx();
  const bool tx = ConnectTx();
  if (rx && tx) {
    GetReceiversList();
  } else {
    receivers_.fill("?");
    if (observer_) observer_->ReceiversChanged();
  }
  // Both are closed whatever happened, which also covers the case where only one board connected.
  CloseTx();
  CloseRx();
}

}  // namespace boardlink
