// The Tx board's replies during a run, however and whenever they come: the level command and the
// frame and carrier commands go out as their bytes give them; a reply that comes too late for
// its wait never passes for the next command's; a frame or carrier command answers the first
// byte that comes within its twenty waits, -1 when none does, and a frame's wait ends at once
// (-2) when the run stopped; the progress read counts the FE bytes of what is waiting. The level
// nearest a percent, the carrier's count and the frame command's bytes follow their rules.
//
// Input: operations, each an opcode byte and its operands, then the wait events the operation
// meets, one byte each: 0x00..0x7F a reply byte of that value comes in the wait, 0x80..0xBF none
// comes, 0xC0..0xFF a byte (its low six bits) comes just after the wait.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "boardlink/board_link.h"
#include "boardlink/tx_link.h"
#include "common/box_port.h"
#include "common/fuzz_support.h"
#include "common/pty_port.h"
#include "platform/serial_port.h"

namespace {

fuzz::PtyPort* Pty = nullptr;
platform::SerialPort* Port = nullptr;
// The link holds the port for the whole run of the target, as a run's Tx link holds it.
boardlink::TxLink* Link = nullptr;
FuzzedDataProvider* In = nullptr;
std::vector<std::uint8_t> Events;  // the wait events of the operation, in order
bool LateAllowed = false;          // only the level's wait before a frame or carrier

// One wait of the code for a reply: what the board does meanwhile comes from the input.
int Wait(platform::SerialPort* port) {
  std::uint8_t e = In && In->remaining_bytes() > 0 ? In->ConsumeIntegral<std::uint8_t>() : 0x80;
  if (e >= 0xC0 && !LateAllowed) e = 0x80;
  LateAllowed = false;
  Events.push_back(e);
  if (e < 0x80) {
    Pty->Send(port->Fd(), std::string(1, static_cast<char>(e)));
    return port->ReadByte();
  }
  const int b = port->ReadByte();
  FUZZ_CHECK(b < 0, "a byte nobody sent in this wait: " + std::to_string(b));
  if (e >= 0xC0) Pty->Send(port->Fd(), std::string(1, static_cast<char>(e & 0x3F)));
  return -1;
}

std::string Bytes(std::initializer_list<int> b) {
  std::string out;
  for (int v : b) out += static_cast<char>(v);
  return out;
}

void CheckLevels(int percent) {
  const int level = NearestLFLevel(percent);
  FUZZ_CHECK(level >= 0 && level < kLFLevelCount, std::to_string(percent));
  // The first level strictly nearer than 1000 percent and than every earlier one.
  long long best = 1000;
  int want = 0;
  for (int i = 0; i < kLFLevelCount; ++i) {
    const long long d = std::llabs(static_cast<long long>(percent) - kLFLevels[i].percent);
    if (d < best) {
      best = d;
      want = i;
    }
  }
  FUZZ_CHECK(level == want, std::to_string(percent));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Port = fuzz::OpenBoxPort(Pty, Wait);
  Link = new boardlink::TxLink;
  Link->Attach(Port);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  In = &in;
  boardlink::TxLink& link = *Link;
  for (int ops = 0; ops < 6 && in.remaining_bytes() > 0; ++ops) {
    const int op = in.ConsumeIntegralInRange(0, 5);
    Events.clear();
    switch (op) {
      case 0: {
        const std::uint8_t code = in.ConsumeIntegral<std::uint8_t>();
        link.SendLevel(code);
        FUZZ_CHECK(Events.size() == 1 && Pty->TakeSent() == Bytes({0x11, code}),
                   "the level command");
        break;
      }
      case 1:
      case 2: {
        const bool frame = op == 1;
        const std::uint8_t level = in.ConsumeIntegral<std::uint8_t>();
        const std::string command = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 24));
        const std::int64_t ms =
            in.ConsumeIntegralInRange<std::int64_t>(kMinCarrierMs, kMaxCarrierMs);
        const int stopAfter = in.ConsumeIntegralInRange(0, 25);  // empty waits before the stop
        int empty = 0;
        LateAllowed = true;
        const int got = frame
                            ? link.SendFrame(level, command, true,
                                             [&] { return ++empty < stopAfter || stopAfter == 0; })
                            : link.SendCarrier(level, ms);
        const std::string sent = Pty->TakeSent();
        if (frame) {
          FUZZ_CHECK(sent == Bytes({0x11, level}) + command, "the frame command");
        } else {
          const std::uint32_t v = CarrierCount(ms);
          FUZZ_CHECK(sent == Bytes({0x11, level, 0x12, 0x05, 0x09, 0x05, 0x00,
                                    static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF),
                                    static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)}),
                     "the carrier command");
        }
        // The level's wait (whose reply, late or not, is not the command's), then up to twenty.
        int want = -1;
        std::size_t waits = 1, emptyWaits = 0;
        for (; waits < Events.size() && waits <= 20; ++waits) {
          if (Events[waits] < 0x80) {
            want = Events[waits];
            ++waits;
            break;
          }
          if (frame && stopAfter != 0 && ++emptyWaits >= static_cast<std::size_t>(stopAfter)) {
            want = -2;
            ++waits;
            break;
          }
        }
        FUZZ_CHECK(got == want, std::to_string(got) + " for " + std::to_string(want));
        FUZZ_CHECK(Events.size() == waits && (want != -1 || waits == 21),
                   std::to_string(Events.size()) + " waits");
        break;
      }
      case 3: {
        const std::string waiting = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 1024));
        Pty->Send(Port->Fd(), waiting);
        int fe = 0;
        for (char c : waiting) fe += static_cast<std::uint8_t>(c) == 0xFE;
        FUZZ_CHECK(link.CountSentFrames() == fe, "the FE count");
        FUZZ_CHECK(fuzz::PtyPort::Waiting(Port->Fd()) == 0, "bytes left after the count");
        break;
      }
      case 4: {
        CheckLevels(in.ConsumeIntegral<int>());
        const std::int64_t ms =
            in.ConsumeIntegralInRange<std::int64_t>(kMinCarrierMs, kMaxCarrierMs);
        FUZZ_CHECK(CarrierCount(ms) == static_cast<std::uint64_t>(ms) * 500 + 0x01010100u,
                   std::to_string(ms));
        break;
      }
      default: {
        const std::string text = in.ConsumeBytesAsString(in.ConsumeIntegralInRange(0, 40));
        const std::uint8_t count = in.ConsumeIntegral<std::uint8_t>();
        const std::uint8_t interframe = in.ConsumeIntegral<std::uint8_t>();
        const std::string bytes = FrameCommandBytes(text, count, interframe);
        FUZZ_CHECK(bytes.size() == text.size() / 2, "the command's length");
        for (std::size_t i = 0; i < bytes.size(); ++i) {
          const auto b = static_cast<std::uint8_t>(bytes[i]);
          if (i == 6) FUZZ_CHECK(b == count, "the count byte");
          if (i == 7) FUZZ_CHECK(b == interframe, "the interframe byte");
          if (i != 6 && i != 7) {
            const std::string pair = text.substr(2 * i, 2);
            const std::string hex = "0123456789abcdefABCDEF";
            if (hex.find(pair[0]) != std::string::npos && hex.find(pair[1]) != std::string::npos)
              FUZZ_CHECK(b == std::stoul(pair, nullptr, 16), pair);
          }
        }
        break;
      }
    }
    // A late byte waits for the next command, whose drain must take it.
    Pty->TakeSent();
  }
  Pty->DropInput(Port->Fd());
  In = nullptr;
  return 0;
}
