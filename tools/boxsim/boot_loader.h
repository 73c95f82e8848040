// The boot loader of a simulated board: the EEPROM write of its ID (F5 B4) and the flash records
// (F5 B1), with the faults a test asks for. Thread-safe: the tests set it while the board's
// service thread feeds it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace boxsim {

class BootLoader {
 public:
  using Record = std::array<std::uint8_t, 4>;
  struct Version {
    int major, minor, build;
  };

  // The image a programming must equal, record for record, for the board to run the given
  // version afterwards (its B2 and version query replies). Without an image the version stays.
  void SetImage(std::vector<Record> image, Version after);
  // The records of an image text: its data lines of eight hexadecimal digits (the ';' marker
  // lines and blank lines skipped); throws std::invalid_argument at any other line.
  static std::vector<Record> ParseImage(const std::string& text);

  // The EEPROM write is answered 0 and writes nothing.
  void SetEepromRefused(bool refused);
  // Whether the EEPROM holds a board ID: the first write is answered 1, later ones 2.
  void SetEepromWritten(bool written);
  bool EepromWritten() const;
  // The n-th record (from 1) of every programming is answered reply, or not at all with -1, and
  // not written; n = 0 removes the fault.
  void SetRecordFault(int n, int reply);

  // The records written by the latest programming (the records since the port was opened).
  std::vector<Record> Flash() const;
  // Records taken in all, faulty ones included.
  int RecordsReceived() const;

  // Called by the board's firmware: the reply byte, or -1 for none.
  int StoreId();
  int TakeRecord(const Record& record);
  // The PC closed the port: the next record begins a new programming.
  void HangUp();
  // The version the board runs from now, once after a complete programming.
  std::optional<Version> TakeUpgrade();

 private:
  mutable std::mutex mutex_;
  std::vector<Record> image_;
  Version after_{};
  bool refused_ = false;
  bool written_ = false;
  int faultAt_ = 0;
  int faultReply_ = -1;
  std::vector<Record> flash_;
  int inProgramming_ = 0;  // records taken since the opening
  bool newProgramming_ = true;
  int received_ = 0;
  std::optional<Version> upgrade_;
};

}  // namespace boxsim
