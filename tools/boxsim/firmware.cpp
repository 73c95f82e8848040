#include "firmware.h"

#include <numeric>

namespace boxsim {

namespace {

constexpr std::uint8_t kFrameStart = 0xF5;
constexpr std::uint8_t kVersionQuery = 0x07;
constexpr std::uint8_t kRegisterCommand = 0x0C;
constexpr std::uint8_t kSpeedSwitch = 0x04;  // Rx only
constexpr std::uint8_t kLfLevel = 0x11;      // Tx only

// Framed command bytes.
constexpr std::uint8_t kIdentify = 0xB8;
constexpr std::uint8_t kMajorVersion = 0xB2;
constexpr std::uint8_t kStoreId = 0xB4;

// Analog converter: control register (input in bits 3..5, start in bit 2, power in bit 0), the
// format register (bit 7: result right-aligned in 10 bits) and the two result registers.
constexpr std::uint8_t kAdcControl = 0x1F;
constexpr std::uint8_t kAdcFormat = 0x9F;
constexpr std::uint8_t kAdcHigh = 0x1E;
constexpr std::uint8_t kAdcLow = 0x9E;
constexpr std::uint8_t kAdcPower = 0x01;
constexpr std::uint8_t kAdcStart = 0x04;

}  // namespace

Firmware::Firmware(BoardKind kind) : kind_(kind), id_(kind == BoardKind::Tx ? 105 : 150) {}

void Firmware::SetVersion(int major, int minor, int build) {
  major_ = static_cast<std::uint8_t>(major);
  minor_ = static_cast<std::uint8_t>(minor);
  build_ = static_cast<std::uint8_t>(build);
}

void Firmware::SetVersionReply(int firstByte, int bytesSent) {
  versionFirst_ = static_cast<std::uint8_t>(firstByte);
  versionBytes_ = bytesSent;
}

std::uint8_t Firmware::FrameCheck(std::span<const std::uint8_t, 6> head) {
  const unsigned sum = std::accumulate(head.begin(), head.end(), 0u);
  return static_cast<std::uint8_t>(0xFF - (sum & 0xFF));
}

std::size_t Firmware::CommandLength(std::uint8_t first) const {
  switch (first) {
    case kFrameStart:
      return 7;
    case kVersionQuery:
      return 2;
    case kRegisterCommand:
      return 4;
    case kSpeedSwitch:
      return kind_ == BoardKind::Rx ? 2 : 0;
    case kLfLevel:
      return kind_ == BoardKind::Tx ? 2 : 0;
    default:
      return 0;
  }
}

std::vector<std::uint8_t> Firmware::Receive(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> out;
  for (const std::uint8_t b : bytes) {
    // The sample stream runs until the port is closed; the board no longer listens.
    if (streaming_) continue;
    pending_.push_back(b);
    const std::size_t length = CommandLength(pending_.front());
    if (length == 0) {
      // Not a command start: skipped, so the next byte may begin one.
      pending_.clear();
    } else if (pending_.size() == length) {
      Execute(pending_, out);
      pending_.clear();
    }
  }
  return out;
}

void Firmware::HangUp() {
  pending_.clear();
  streaming_ = false;
}

void Firmware::Execute(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& out) {
  std::vector<std::uint8_t> reply;
  const std::uint8_t first = command.front();
  // Framed commands are silenced by their command byte, the others by their first byte.
  const std::uint8_t key = first == kFrameStart ? command[1] : first;
  switch (first) {
    case kFrameStart:
      Framed(command, reply);
      break;
    case kVersionQuery:
      reply = {versionFirst_, minor_, build_};
      reply.resize(static_cast<std::size_t>(versionBytes_));
      break;
    case kRegisterCommand:
      RegisterCommand(command, reply);
      break;
    case kSpeedSwitch:
      reply = {0xFB};
      streaming_ = true;
      break;
    case kLfLevel:
      lfLevel_ = command[1];
      reply = {0xEE};
      break;
  }
  // A silent board still acts on what it hears; only its replies are lost.
  if (silent_ || commandSilent_[key]) return;
  out.insert(out.end(), reply.begin(), reply.end());
}

void Firmware::Framed(std::span<const std::uint8_t> command, std::vector<std::uint8_t>& reply) {
  // A frame damaged on the line is ignored: the PC sees no reply.
  if (FrameCheck(command.first<6>()) != command[6]) return;
  switch (command[1]) {
    case kIdentify:
      reply = {id_};
      break;
    case kMajorVersion:
      reply = {major_};
      break;
    case kStoreId:
      if (command[5] == id_) {
        reply = {2};  // already written
      } else {
        id_ = command[5];
        reply = {1};
      }
      break;
    default:
      break;  // unknown framed commands are not answered
  }
}

void Firmware::RegisterCommand(std::span<const std::uint8_t> command,
                               std::vector<std::uint8_t>& reply) {
  const std::uint8_t reg = command[2];
  if (command[1] & 0x80) WriteRegister(reg, command[3]);
  // The first byte echoes the address; the PC only uses the second, the register's value.
  reply = {reg, registers_[reg]};
}

void Firmware::WriteRegister(std::uint8_t reg, std::uint8_t value) {
  registers_[reg] = value;
  if (reg != kAdcControl || (value & (kAdcPower | kAdcStart)) != (kAdcPower | kAdcStart)) return;
  // A conversion finishes at once: the result is ready for the very next command.
  const int level = levels_[(value >> 3) & 0x07];
  if (registers_[kAdcFormat] & 0x80) {
    registers_[kAdcHigh] = static_cast<std::uint8_t>(level >> 8);
    registers_[kAdcLow] = static_cast<std::uint8_t>(level & 0xFF);
  } else {
    registers_[kAdcHigh] = static_cast<std::uint8_t>(level >> 2);
    registers_[kAdcLow] = static_cast<std::uint8_t>((level & 0x03) << 6);
  }
  registers_[kAdcControl] = static_cast<std::uint8_t>(value & ~kAdcStart);
}

}  // namespace boxsim
