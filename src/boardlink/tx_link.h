// The byte exchanges with the Tx board (the LF generator): level, frame, carrier, progress,
// end of burst, stop and the output pin. Every reader of the Tx stream goes through the one
// TxLink of the boards (boardlink/boards.h), so the drains, the level command, the frame and
// the reads always come in the order the board expects.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "boardlink/link_port.h"
#include "frames/core/lf_limits.h"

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

namespace boardlink {

// The Tx board's link: it owns the Tx port.
class TxLink : public LinkPort {
 public:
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
  // The stop of an emission: an RTS pulse, then 07 00 and its three reply bytes. Nothing while
  // the port is closed.
  void StopEmission();
  // The output pin: what the board sent before is dropped (at most 256 bytes within 300 ms,
  // never waiting on a board that keeps sending), then 85 := FE and 05 := 1 for level 1, else
  // 0. Nothing while the port is closed.
  void SetOutputPin(int level);
};

}  // namespace boardlink
