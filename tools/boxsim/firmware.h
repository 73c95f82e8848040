// Byte-level behaviour of one board: splits the PC's bytes into commands by their first byte
// and length, and computes the replies. No I/O and no clock: BoardPort feeds it and sends the
// replies when they are due.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "boxsim.h"

namespace boxsim {

class Firmware {
 public:
  explicit Firmware(BoardKind kind);

  // Bytes from the PC, in order; returns the replies they call for, in order.
  std::vector<std::uint8_t> Receive(std::span<const std::uint8_t> bytes);
  // The PC closed the port: the board drops a half-received command and goes back to command
  // mode at 115200 baud.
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

  // Check byte of the framed command: 0xFF minus the low 8 bits of the sum of the first six.
  static std::uint8_t FrameCheck(std::span<const std::uint8_t, 6> head);

 private:
  // Length of the command that begins with this byte on this board; 0 = not a command.
  std::size_t CommandLength(std::uint8_t first) const;
  void Execute(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& out);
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
  std::uint8_t lfLevel_ = 0;
  bool streaming_ = false;
  std::vector<std::uint8_t> pending_;
};

}  // namespace boxsim
