/*
 * Holds the Tx board's LF level table and the builders of its command bytes, and the TxLink
 * exchanges that send them. Each emission sends the level command and swallows its reply, then
 * drains input, so the next reply read belongs to the frame or carrier command.
 */
#include "boardlink/tx_link.h"

#include <chrono>
#include <cstdlib>

#include "boardlink/board_link.h"
#include "platform/serial_port.h"

// Each entry pairs a percent shown to the user with the code sent in the 11 cc command; percents
// rise with the index.
const LFLevel kLFLevels[kLFLevelCount] = {
    {0, 0x00},  {1, 0x15},  {2, 0x1B},  {4, 0x24},  {8, 0x29},  {10, 0x2C}, {15, 0x2E},
    {20, 0x31}, {25, 0x33}, {30, 0x35}, {35, 0x36}, {40, 0x37}, {45, 0x38}, {50, 0x39},
    {60, 0x3A}, {70, 0x3C}, {80, 0x3D}, {90, 0x3E}, {100, 0x3F}};

int NearestLFLevel(int percent) {
  int best = 0;
  long long bestDistance = 1000;
  for (int i = 0; i < kLFLevelCount; ++i) {
    const long long d = std::llabs(static_cast<long long>(percent) - kLFLevels[i].percent);
    // The comparison is strict, so a later level with equal distance never replaces an earlier
    // one. For example, 55 is 5 from both 50 and 60, so it gets index 13 (50%). 12 gets index 5
    // (10%, code 2C).
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

std::uint32_t CarrierCount(std::int64_t durationMs) {
  // For example, 10 ms gives 10 x 500 = 5000 (1388h); adding 01010100h gives 01012488h.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(durationMs) * 500u + 0x01010100u);
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // A character that is not hexadecimal counts as 0 here, so the frame text is never refused.
  return 0;
}
}  // namespace

std::string FrameCommandBytes(std::string_view text, std::uint8_t count, std::uint8_t interframe) {
  const std::size_t n = text.size() / 2;
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    int v = HexDigit(text[2 * i]) * 16 + HexDigit(text[2 * i + 1]);
    // For example, "0102030405060708" with count 3 becomes bytes 01..06, then 03 and the
    // interframe value; text shorter than 14 characters never reaches these two slots.
    if (i == 6) v = count;
    if (i == 7) v = interframe;
    bytes[i] = static_cast<char>(v);
  }
  return bytes;
}

namespace boardlink {

void TxLink::SendLevel(std::uint8_t code) {
  // Stale input is dropped first, so the one reply read below is this command's reply.
  Drain();
  const std::uint8_t bytes[2] = {0x11, code};
  Write(bytes);
  ReadByteTimeout();
}

int TxLink::SendFrame(std::uint8_t levelCode, std::string_view command, bool waitReply,
                      const std::function<bool()>& stillRunning) {
  SendLevel(levelCode);
  // The level reply may arrive after its single read, so input is dropped again; otherwise it
  // could be taken for the frame's reply.
  Drain();
  Write({reinterpret_cast<const std::uint8_t*>(command.data()), command.size()});
  if (!waitReply) return 0xFC;
  // Each ReadByteTimeout waits up to about 100 ms, so with no reply and no cancellation the wait
  // is about 2 s.
  for (int i = 0; i < 20; ++i) {
    const int b = ReadByteTimeout();
    if (b >= 0) return b;
    if (stillRunning && !stillRunning()) return -2;
  }
  return -1;
}

int TxLink::SendCarrier(std::uint8_t levelCode, std::int64_t durationMs) {
  SendLevel(levelCode);
  const std::uint32_t v = CarrierCount(durationMs);
  const std::uint8_t bytes[9] = {0x12,
                                 0x05,
                                 0x09,
                                 0x05,
                                 0x00,
                                 static_cast<std::uint8_t>(v >> 24),
                                 static_cast<std::uint8_t>(v >> 16),
                                 static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v)};
  Drain();
  Write(bytes);
  // Unlike SendFrame, this wait cannot be cut short; it ends only on a byte or after 20 empty
  // reads.
  for (int i = 0; i < 20; ++i) {
    const int b = ReadByteTimeout();
    if (b >= 0) return b;
  }
  return -1;
}

int TxLink::CountSentFrames() {
  if (!port_) return 0;
  std::uint8_t buffer[1024];
  // Bytes other than FE in this read are consumed and lost to later readers of the port.
  const std::size_t n = port_->Read(buffer, sizeof buffer);
  int frames = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (buffer[i] == 0xFE) ++frames;
  return frames;
}

void TxLink::StopEmission() {
  if (!port_) return;
  // The RTS pulse comes first so the board stops what it is doing before it takes the stop
  // command.
  PulseRts();
  WriteByte(0x07);
  WriteByte(0x00);
  // The three reply bytes are read only to clear them from the input; their values are not
  // checked.
  for (int i = 0; i < 3; ++i) ReadByteTimeout();
}

void TxLink::SetOutputPin(int level) {
  if (!port_) return;
  // Drop what the board sent before, but never wait on a board that keeps sending.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  for (int n = 0; n < 256 && std::chrono::steady_clock::now() < deadline; ++n)
    if (ReadByteTimeout() < 0) break;
  WriteRegister(0x85, 0xFE);
  WriteRegister(0x05, level == 1 ? 1 : 0);
}

}  // namespace boardlink
