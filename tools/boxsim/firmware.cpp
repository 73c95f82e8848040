#include "firmware.h"

#include <numeric>

#include "lf_command.h"

namespace boxsim {

namespace {

constexpr std::uint8_t kFrameStart = 0xF5;
constexpr std::uint8_t kVersionQuery = 0x07;
constexpr std::uint8_t kRegisterCommand = 0x0C;
constexpr std::uint8_t kSpeedSwitch = 0x04;  // Rx only
constexpr std::uint8_t kLfLevel = 0x11;      // Tx only
// LF emission, Tx only: stop at once, end after the frame under way.
constexpr std::uint8_t kStop = 0x00;
constexpr std::uint8_t kEnd = 0xFF;

// The Tx board's LF replies and reports.
constexpr std::uint8_t kLevelTaken = 0xEE;
constexpr std::uint8_t kFrameTaken = 0xFC;
constexpr std::uint8_t kCarrierTaken = 0xED;
constexpr std::uint8_t kFrameEmitted = 0xFE;
constexpr std::uint8_t kEmissionOver = 0xFF;
// An empty frame without interframe would have no length at all: the board would report
// frames without end. It takes at least this long.
constexpr std::chrono::microseconds kShortestFramePeriod{100};

// Framed command bytes.
constexpr std::uint8_t kIdentify = 0xB8;
constexpr std::uint8_t kMajorVersion = 0xB2;
constexpr std::uint8_t kStoreId = 0xB4;
constexpr std::uint8_t kFlashRecord = 0xB1;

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

std::size_t Firmware::CommandLength(std::span<const std::uint8_t> received) const {
  const bool tx = kind_ == BoardKind::Tx;
  switch (received.front()) {
    case kFrameStart:
      return 7;
    case kVersionQuery:
      return 2;
    case kRegisterCommand:
      return 4;
    case kSpeedSwitch:
      return tx ? 0 : 2;
    case kLfLevel:
      return tx ? 2 : 0;
    case lf::kFrame:
      return tx ? lf::FrameLength(received) : 0;
    case lf::kCarrier:
      return tx ? lf::kCarrierLength : 0;
    case kStop:
    case kEnd:
      return tx ? 1 : 0;
    default:
      return 0;
  }
}

namespace {

void Append(std::vector<Firmware::Output>& out, Firmware::TimePoint due,
            std::span<const std::uint8_t> bytes) {
  if (!out.empty() && out.back().due == due) {
    out.back().bytes.insert(out.back().bytes.end(), bytes.begin(), bytes.end());
  } else {
    out.push_back({due, {bytes.begin(), bytes.end()}});
  }
}

}  // namespace

void Firmware::Receive(std::span<const std::uint8_t> bytes, TimePoint at,
                       std::vector<Output>& out) {
  for (const std::uint8_t b : bytes) {
    // The sample stream runs until the port is closed; the board no longer listens.
    if (streaming_) continue;
    pending_.push_back(b);
    const std::size_t length = CommandLength(pending_);
    if (length == 0) {
      // Not a command start: skipped, so the next byte may begin one.
      pending_.clear();
    } else if (pending_.size() == length) {
      Execute(pending_, at, out);
      pending_.clear();
    }
  }
}

void Firmware::Advance(TimePoint now, std::vector<Output>& out) {
  due_.clear();
  emitter_.Advance(now, due_);
  for (const LfEmitter::Due& d : due_) {
    const bool frame = d.event == LfEmitter::Event::Frame;
    // The FF after an end request is its reply; the others are reports of the emission.
    if (silent_ || (d.event == LfEmitter::Event::Ended && commandSilent_[kEnd])) continue;
    if (frame) ++feSent_;
    const std::uint8_t byte = frame ? kFrameEmitted : kEmissionOver;
    Append(out, d.at, {&byte, 1});
  }
}

void Firmware::HangUp() {
  pending_.clear();
  streaming_ = false;
  emitter_.Abort();
  boot_.HangUp();
}

void Firmware::Execute(std::span<const std::uint8_t> command, TimePoint at,
                       std::vector<Output>& out) {
  // What the emission reported before this command comes first.
  Advance(at, out);
  std::vector<std::uint8_t> reply;
  const std::uint8_t first = command.front();
  // Framed commands are silenced by their command byte, the others by their first byte.
  const std::uint8_t key = first == kFrameStart ? command[1] : first;
  // The board serves one thing at a time: a new command ends the emission.
  if (first != kStop && first != kEnd) emitter_.Abort();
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
      reply = {speedSwitchReply_};
      streaming_ = speedSwitchReply_ == 0xFB;
      break;
    case kLfLevel:
      lfLevel_ = command[1];
      reply = {kLevelTaken};
      break;
    case lf::kFrame:
      Frame(command, at, reply);
      break;
    case lf::kCarrier:
      Carrier(command, at, reply);
      break;
    case kStop:
      EndRequest(emitter_.Stop(), reply);
      break;
    case kEnd:
      EndRequest(emitter_.End(at), reply);
      break;
  }
  // A silent board still acts on what it hears; only its replies are lost.
  if (silent_ || commandSilent_[key] || reply.empty()) return;
  if (reply.front() == kFrameEmitted) ++feSent_;
  Append(out, at, reply);
}

void Firmware::Frame(std::span<const std::uint8_t> command, TimePoint at,
                     std::vector<std::uint8_t>& reply) {
  LfEmission e;
  e.command.assign(command.begin(), command.end());
  e.levelCode = lfLevel_;
  e.count = command[lf::kCount];
  e.interframe = command[lf::kInterframe];
  e.chips = lf::PairChips(command.subspan(lf::kFrameHead));
  const auto chip = lf::ChipDuration(command[lf::kBitTimeLow], command[lf::kBitTimeHigh]);
  e.chipUs = static_cast<int>(chip.count());

  auto frame = chip * static_cast<std::int64_t>(e.chips.size());
  std::chrono::microseconds gap = std::chrono::milliseconds(e.interframe);
  if (framePeriod_.count() > 0) {
    frame = framePeriod_;
    gap = {};
  }
  if (frame + gap < kShortestFramePeriod) frame = kShortestFramePeriod - gap;
  emitter_.StartFrames(at, frame, gap, e.count, ignoredStops_);
  emissions_.push_back(std::move(e));
  if (feBeforeFc_) reply.push_back(kFrameEmitted);
  reply.push_back(kFrameTaken);
}

void Firmware::Carrier(std::span<const std::uint8_t> command, TimePoint at,
                       std::vector<std::uint8_t>& reply) {
  LfEmission e;
  e.command.assign(command.begin(), command.end());
  e.carrier = true;
  e.levelCode = lfLevel_;
  const auto duration = lf::CarrierDuration(command.subspan<5, 4>());
  e.carrierMs = static_cast<int>(duration.count() / 1000);
  emitter_.StartCarrier(at, duration, ignoredStops_);
  emissions_.push_back(std::move(e));
  reply = {kCarrierTaken};
}

void Firmware::EndRequest(LfEmitter::Request request, std::vector<std::uint8_t>& reply) {
  // Ignored, pending (its FF comes with the end of the frame) or nothing to end: no reply now.
  if (request == LfEmitter::Request::Done) reply = {kEmissionOver};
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
      // 1 written (the board answers the new ID from now), 2 already written, 0 refused.
      reply = {static_cast<std::uint8_t>(boot_.StoreId())};
      if (reply[0] == 1) id_ = command[5];
      break;
    case kFlashRecord:
      if (const int r = boot_.TakeRecord({command[2], command[3], command[4], command[5]}); r >= 0)
        reply = {static_cast<std::uint8_t>(r)};
      // After the whole image the board runs the new firmware.
      if (const auto v = boot_.TakeUpgrade()) SetVersion(v->major, v->minor, v->build);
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
