/*
 * Parses and holds the image a board should end up with, and plays the boot loader's side of a
 * programming session. TakeRecord appends records to flash_; once flash_ equals a non-empty image,
 * the version given with it waits for TakeUpgrade, which hands it out once. HangUp makes the next
 * record start a new programming, clearing flash_. Every method but ParseImage works under mutex_.
 */
#include "boot_loader.h"

#include <stdexcept>
#include <utility>

namespace boxsim {

void BootLoader::SetImage(std::vector<Record> image, Version after) {
  std::lock_guard lock(mutex_);
  image_ = std::move(image);
  after_ = after;
}

// Trailing bytes up to 0x20 are trimmed, and blank or ';' lines are skipped, yet still counted in
// the line number of an error. Each other line must be exactly eight hex digits, giving four
// bytes: "0A1b2C3d" gives 0x0A 0x1B 0x2C 0x3D.
std::vector<BootLoader::Record> BootLoader::ParseImage(const std::string& text) {
  std::vector<Record> records;
  std::size_t start = 0;
  int number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++number;
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20) line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    Record r{};
    bool ok = line.size() == 8;
    for (std::size_t k = 0; ok && k < 4; ++k) {
      const std::string pair = line.substr(2 * k, 2);
      ok = pair.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos;
      if (ok) r[k] = static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16));
    }
    if (!ok) {
      throw std::invalid_argument("boxsim: image line " + std::to_string(number) +
                                  " is not eight hexadecimal digits");
    }
    records.push_back(r);
  }
  return records;
}

void BootLoader::SetEepromRefused(bool refused) {
  std::lock_guard lock(mutex_);
  refused_ = refused;
}

void BootLoader::SetEepromWritten(bool written) {
  std::lock_guard lock(mutex_);
  written_ = written;
}

bool BootLoader::EepromWritten() const {
  std::lock_guard lock(mutex_);
  return written_;
}

void BootLoader::SetRecordFault(int n, int reply) {
  if (n < 0 || reply < -1 || reply > 255) throw std::invalid_argument("boxsim: record fault");
  std::lock_guard lock(mutex_);
  faultAt_ = n;
  faultReply_ = reply;
}

std::vector<BootLoader::Record> BootLoader::Flash() const {
  std::lock_guard lock(mutex_);
  return flash_;
}

int BootLoader::RecordsReceived() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Returns 0 when refused, 2 when already written, and 1 on the first store, which marks it
// written.
int BootLoader::StoreId() {
  std::lock_guard lock(mutex_);
  if (refused_) return 0;
  if (written_) return 2;
  written_ = true;
  return 1;
}

int BootLoader::TakeRecord(const Record& record) {
  std::lock_guard lock(mutex_);
  ++received_;
  if (newProgramming_) {
    flash_.clear();
    inProgramming_ = 0;
    newProgramming_ = false;
  }
  // Counts from 1 within a programming, so a fault at 0 never fires; the faulted record is counted
  // but not stored, and its reply may be -1.
  if (++inProgramming_ == faultAt_) return faultReply_;
  flash_.push_back(record);
  if (!image_.empty() && flash_ == image_) upgrade_ = after_;
  return 1;
}

void BootLoader::HangUp() {
  std::lock_guard lock(mutex_);
  newProgramming_ = true;
}

std::optional<BootLoader::Version> BootLoader::TakeUpgrade() {
  std::lock_guard lock(mutex_);
  return std::exchange(upgrade_, std::nullopt);
}

}  // namespace boxsim
