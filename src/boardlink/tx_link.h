// The byte exchanges with the Tx board (the LF generator): level, frame, carrier, progress,
// end of burst and stop. Every reader of the Tx stream goes through one TxLink, so the drains,
// the level command, the frame and the reads always come in the order the board expects.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "frames/core/lf_limits.h"

namespace platform {
class SerialPort;
}

// The 19 LF levels: the percent shown and the code sent to the board.
inline constexpr int kLFLevelCount = 19;
struct LFLevel {
  int percent;
  std::uint8_t code;
};
extern const LFLevel kLFLevels[kLFLevelCount];

// The first level whose percent is nearest to percent (the lower index wins a tie).
int NearestLFLevel(int percent);

// The four count bytes of a carrier of durationMs (kMinCarrierMs..kMaxCarrierMs), most
// significant first.
std::uint32_t CarrierCount(std::int64_t durationMs);

// Frame command bytes from its hexadecimal text; bytes 6 and 7 become count and interframe when
// present. An odd last character is ignored.
std::string FrameCommandBytes(std::string_view commandText, std::uint8_t count,
                              std::uint8_t interframe);

class TxLink {
 public:
  // The port may be null (no board): writes do nothing and reads return -1 at once.
  explicit TxLink(platform::SerialPort* port) : port_(port) {}

  // Discards pending input.
  void Drain();
  void Write(std::span<const std::uint8_t> bytes);
  // One non-blocking read: the byte or -1.
  int ReadByte();
  // Up to 50 reads 2 ms apart: the byte or -1.
  int ReadByteTimeout();

  // 11 cc and its reply, which is not checked.
  void SendLevel(std::uint8_t code);
  // Level, then the frame command; reads up to 20 times while nothing comes. stillRunning is
  // asked after every empty read: false ends the wait at once with -2. waitReply false takes
  // the reply as FC without reading.
  int SendFrame(std::uint8_t levelCode, std::string_view command, bool waitReply,
                const std::function<bool()>& stillRunning);
  // Level, then 12 05 09 05 00 and the count: the reply after up to 20 reads, or -1.
  int SendCarrier(std::uint8_t levelCode, std::int64_t durationMs);
  // One non-blocking read of up to 1024 bytes: how many are FE (frames emitted).
  int CountSentFrames();

 private:
  platform::SerialPort* port_;
};
