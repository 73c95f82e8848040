// The boards' replies as the port brings them: the identification, the version query, register
// reads and the receiver readings each take exactly the bytes their protocol gives them, in
// order, and a missing byte ends the exchange as the header says, whatever the bytes are.
//
// Input: operations, each an opcode byte, then how many of its reply bytes are left missing, then
// the reply bytes. Every reply byte is waiting before the exchange starts, so a byte not there is
// one that never comes: the reads take it as missing at once rather than after the port's wait.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "boardlink/board_link.h"
#include "boardlink/receiver_types.h"
#include "common/box_port.h"
#include "common/fuzz_support.h"
#include "common/pty_port.h"
#include "platform/serial_port.h"

namespace {

fuzz::PtyPort* Pty = nullptr;
platform::SerialPort* Port = nullptr;

// The reply bytes as the code should read them: -1 once they are used up.
struct Replies {
  std::deque<int> bytes;
  int Next() {
    if (bytes.empty()) return -1;
    const int b = bytes.front();
    bytes.pop_front();
    return b;
  }
};

boardlink::BoardIdentity ExpectedIdentity(Replies r, int boardId, boardlink::IdentifyOrder order) {
  using boardlink::IdentifyFault;
  boardlink::BoardIdentity id;
  auto askId = [&] {
    const int b = r.Next();
    if (b < 0) id.fault = IdentifyFault::NoId;
    if (b >= 0 && b != boardId) id.fault = IdentifyFault::WrongId;
    return b == boardId;
  };
  auto askMajor = [&] {
    id.major = r.Next();
    if (id.major < 0) id.fault = IdentifyFault::NoMajor;
    return id.major >= 0;
  };
  if (order == boardlink::IdentifyOrder::IdFirst ? !(askId() && askMajor())
                                                 : !(askMajor() && askId()))
    return id;
  if (r.Next() != 0xF8) {
    id.fault = IdentifyFault::NoVersionMark;
    return id;
  }
  id.minor = r.Next();
  if (id.minor < 0) {
    id.fault = IdentifyFault::NoMinor;
    return id;
  }
  id.build = r.Next();
  if (id.build < 0) id.fault = IdentifyFault::NoBuild;
  return id;
}

std::string Name(int op) {
  return "operation " + std::to_string(op);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Port = fuzz::OpenBoxPort(Pty, [](platform::SerialPort* port) { return port->ReadByte(); });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  for (int ops = 0; ops < 8 && in.remaining_bytes() > 0; ++ops) {
    const int op = in.ConsumeIntegralInRange(0, 5);
    // Reply bytes each operation reads at most.
    static constexpr int kNeeded[] = {5, 5, 3, 2, 12, 1};
    const int needed = kNeeded[op];
    const int missing = in.ConsumeIntegralInRange(0, needed);
    Replies r;
    std::string bytes;
    for (int i = 0; i < needed - missing; ++i) {
      const std::uint8_t b = in.ConsumeIntegral<std::uint8_t>();
      r.bytes.push_back(b);
      bytes.push_back(static_cast<char>(b));
    }
    Pty->Send(Port->Fd(), bytes);
    switch (op) {
      case 0:
      case 1: {
        const auto order =
            op == 0 ? boardlink::IdentifyOrder::IdFirst : boardlink::IdentifyOrder::VersionFirst;
        const int boardId =
            r.bytes.empty() || r.bytes.front() % 2 ? boardlink::kTxBoardId : boardlink::kRxBoardId;
        const boardlink::BoardIdentity want = ExpectedIdentity(r, boardId, order);
        const boardlink::BoardIdentity got = boardlink::IdentifyBoard(Port, boardId, order);
        FUZZ_CHECK(got.fault == want.fault, Name(op) + ": the fault");
        FUZZ_CHECK(got.major == want.major && got.minor == want.minor && got.build == want.build,
                   Name(op) + ": the numbers");
        break;
      }
      case 2: {
        const int mark = r.Next(), minor = r.Next(), build = r.Next();
        const boardlink::VersionReply got = boardlink::QueryVersion(Port);
        FUZZ_CHECK(got.marked == (mark == 0xF8), "the version mark");
        FUZZ_CHECK(got.minor == (got.marked ? minor : -1), "the minor number");
        FUZZ_CHECK(got.build == (got.marked && minor >= 0 ? build : -1), "the build number");
        break;
      }
      case 3: {
        r.Next();
        const int value = r.Next();
        FUZZ_CHECK(boardlink::ReadRegister(Port, in.ConsumeIntegral<std::uint8_t>()) == value,
                   "the register's value");
        break;
      }
      case 4: {
        for (int i = 0; i < 9; ++i) r.Next();  // the four writes' bytes and the first read's
        const int high = r.Next();
        r.Next();
        const int low = r.Next();
        const boardlink::ChannelLevel level =
            boardlink::ReadChannelLevel(Port, in.ConsumeIntegralInRange(0, 3));
        FUZZ_CHECK(level.high == high && level.low == low, "the channel's reading");
        FUZZ_CHECK(level.Complete() == (high >= 0 && low >= 0), "a complete reading");
        const int type = boardlink::ClassifyReceiverLevel(level.Reading());
        FUZZ_CHECK(type >= 0 && type < boardlink::kReceiverTypeCount, "the receiver type");
        FUZZ_CHECK(boardlink::kReceiverTypeNames[type] != nullptr, "the type's name");
        break;
      }
      default: {
        const int b = r.Next();
        FUZZ_CHECK(boardlink::FramedCommand(Port, 0xB2, 0, 0, 0, 0) == b, "the framed reply");
        break;
      }
    }
    // Bytes beyond what the exchange reads stay for nobody: the next operation starts clean.
    Pty->DropInput(Port->Fd());
    Pty->TakeSent();
  }
  return 0;
}
