// Byte-level behaviour of one board: splits the PC's bytes into commands by their first byte
// and length, and computes the replies and the LF output's reports with the time each is due.
// No I/O and no clock: BoardPort feeds it with the time, and sends the bytes when they are due.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "boot_loader.h"
#include "boxsim.h"
#include "lf_emitter.h"

namespace boxsim {

class Firmware {
 public:
  using TimePoint = LfEmitter::TimePoint;
  struct Output {
    TimePoint due;
    std::vector<std::uint8_t> bytes;
  };

  explicit Firmware(BoardKind kind);

  // Bytes from the PC, in order, that the board acts on at the given time; appends what they
  // call for, in time order, after what the LF output has due until then.
  void Receive(std::span<const std::uint8_t> bytes, TimePoint at, std::vector<Output>& out);
  // Appends what the LF output has due up to now.
  void Advance(TimePoint now, std::vector<Output>& out);
  // When the LF output has something due next.
  std::optional<TimePoint> NextDue() const { return emitter_.Next(); }
  // The PC closed the port: the board drops a half-received command and its emission, and goes
  // back to command mode at 115200 baud.
  void HangUp();

  BoardKind Kind() const { return kind_; }
  bool Streaming() const { return streaming_; }

  void SetId(int id) { id_ = static_cast<std::uint8_t>(id); }
  int Id() const { return id_; }
  void SetVersion(int major, int minor, int build);
  void SetVersionReply(int firstByte, int bytesSent);
  void SetSilent(bool silent) { silent_ = silent; }
  bool Silent() const { return silent_; }
  void SetCommandSilent(int command, bool silent) {
    commandSilent_[static_cast<std::uint8_t>(command)] = silent;
  }
  void SetRegister(int reg, int value) {
    registers_[static_cast<std::uint8_t>(reg)] = static_cast<std::uint8_t>(value);
  }
  int Register(int reg) const { return registers_[static_cast<std::uint8_t>(reg)]; }
  void SetChannelLevel(int channel, int level) { levels_[channel] = level; }

  int LfLevelCode() const { return lfLevel_; }
  const std::vector<LfEmission>& Emissions() const { return emissions_; }
  void ClearEmissions() { emissions_.clear(); }
  bool Emitting() const { return emitter_.Running(); }
  std::uint64_t FeSent() const { return feSent_; }
  // Zero: the period the frame command's bytes give.
  void SetFramePeriod(std::chrono::microseconds period) { framePeriod_ = period; }
  void SetIgnoredStops(int count) { ignoredStops_ = count; }
  void SetFeBeforeFc(bool on) { feBeforeFc_ = on; }
  void SetSpeedSwitchReply(std::uint8_t reply) { speedSwitchReply_ = reply; }
  // Thread-safe of its own.
  BootLoader& Boot() { return boot_; }

  // Check byte of the framed command: 0xFF minus the low 8 bits of the sum of the first six.
  static std::uint8_t FrameCheck(std::span<const std::uint8_t, 6> head);

 private:
  // Length of the command that begins with these bytes on this board, as far as they tell it;
  // 0 = not a command.
  std::size_t CommandLength(std::span<const std::uint8_t> received) const;
  void Execute(std::span<const std::uint8_t> command, TimePoint at, std::vector<Output>& out);
  // The LF commands; they fill the reply and may add the FE byte they send ahead of it.
  void Frame(std::span<const std::uint8_t> command, TimePoint at, std::vector<std::uint8_t>& reply);
  void Carrier(std::span<const std::uint8_t> command, TimePoint at,
               std::vector<std::uint8_t>& reply);
  void EndRequest(LfEmitter::Request request, std::vector<std::uint8_t>& reply);
  void Framed(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& reply);
  void RegisterCommand(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& reply);
  void WriteRegister(std::uint8_t reg, std::uint8_t value);

  BoardKind kind_;
  std::uint8_t id_;
  std::uint8_t major_ = 4, minor_ = 1, build_ = 1;
  std::uint8_t versionFirst_ = 0xF8;
  int versionBytes_ = 3;
  bool silent_ = false;
  std::array<bool, 256> commandSilent_{};
  std::array<std::uint8_t, 256> registers_{};
  // Analog levels (10 bits) of the converter's inputs; the receivers sit on 0..3.
  std::array<int, 8> levels_{};
  bool streaming_ = false;
  std::vector<std::uint8_t> pending_;

  // Tx board: the LF level code and output.
  int lfLevel_ = -1;
  LfEmitter emitter_;
  std::vector<LfEmitter::Due> due_;
  std::vector<LfEmission> emissions_;
  std::uint64_t feSent_ = 0;
  std::chrono::microseconds framePeriod_{0};
  int ignoredStops_ = 0;
  bool feBeforeFc_ = false;
  std::uint8_t speedSwitchReply_ = 0xFB;
  BootLoader boot_;
};

}  // namespace boxsim
