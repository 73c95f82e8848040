// The boot loader's replies as the maintenance tests and the reprogramming meet them, however
// they come: each framed command goes out as the protocol lays it out and answers its one reply
// byte or -1; the programming of an image sends nothing when a data line is not hexadecimal,
// otherwise its records in order, each as its line gives it, and stops at the first that is
// refused (0, 3) or not answered, saying which; its progress climbs line by line and never
// reaches 100.
//
// Input: an opcode byte (boot version, EEPROM ID, programming), the board ID, for the
// programming its lines (up to a 0xFF byte, LF between them), then the wait events: 0x00..0x7F
// that reply byte comes, anything else none does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "boardlink/board_link.h"
#include "boardlink/boot_loader.h"
#include "common/box_port.h"
#include "common/fuzz_support.h"
#include "common/lines.h"
#include "common/pty_port.h"
#include "platform/serial_port.h"

namespace {

fuzz::PtyPort* Pty = nullptr;
platform::SerialPort* Port = nullptr;
std::string_view Events;
std::vector<int> Replies;  // what each wait gave

int Wait(platform::SerialPort* port) {
  const std::uint8_t e = Events.empty() ? 0xFF : static_cast<std::uint8_t>(Events.front());
  if (!Events.empty()) Events.remove_prefix(1);
  if (e < 0x80) Pty->Send(port->Fd(), std::string(1, static_cast<char>(e)));
  const int b = port->ReadByte();
  FUZZ_CHECK(b == (e < 0x80 ? e : -1), "a reply byte read otherwise");
  Replies.push_back(b);
  return b;
}

std::string Framed(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3,
                   std::uint8_t p4) {
  return std::string{'\xF5',
                     static_cast<char>(command),
                     static_cast<char>(p1),
                     static_cast<char>(p2),
                     static_cast<char>(p3),
                     static_cast<char>(p4),
                     static_cast<char>(boardlink::FramedCheckByte(command, p1, p2, p3, p4))};
}

void CheckProgramming(const std::vector<std::string>& lines) {
  std::vector<int> progress;
  const int result =
      boardlink::ProgramFlash(Port, lines, [&](int percent) { progress.push_back(percent); });
  const std::string sent = Pty->TakeSent();
  bool bad = false;
  for (const std::string& line : lines)
    if (!boardlink::IsSkippedImageLine(line) && !boardlink::ParseImageLine(line)) bad = true;
  if (bad) {
    FUZZ_CHECK(
        result == boardlink::kProgramBadLine && sent.empty() && Replies.empty() && progress.empty(),
        "an image with a bad line sent something");
    return;
  }
  // The records sent, one a reply, until the first one that is not accepted.
  std::string want;
  std::size_t reply = 0, done = 0;
  int expected = boardlink::kProgramDone;
  for (const std::string& line : lines) {
    if (!boardlink::IsSkippedImageLine(line)) {
      const boardlink::FlashRecord r = *boardlink::ParseImageLine(line);
      want += Framed(0xB1, r[0], r[1], r[2], r[3]);
      FUZZ_CHECK(reply < Replies.size(), "a record without its wait");
      const int b = Replies[reply++];
      if (b < 0) expected = boardlink::kProgramNoReply;
      if (b == 0) expected = boardlink::kProgramRefused;
      if (b == 3) expected = boardlink::kProgramRefusedThree;
      if (expected != boardlink::kProgramDone) break;
    }
    ++done;
  }
  FUZZ_CHECK(result == expected, std::to_string(result) + " for " + std::to_string(expected));
  FUZZ_CHECK(sent == want, "the records sent");
  FUZZ_CHECK(reply == Replies.size(), "a wait beyond the records");
  FUZZ_CHECK(progress.size() == done, std::to_string(progress.size()) + " progress steps");
  for (std::size_t i = 0; i < progress.size(); ++i)
    FUZZ_CHECK(progress[i] == static_cast<int>(i * 100 / lines.size()) && progress[i] < 100,
               "progress " + std::to_string(progress[i]));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Port = fuzz::OpenBoxPort(Pty, Wait);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const int op = data[0] % 3;
  const std::uint8_t id = data[1];
  std::string_view rest = fuzz::Text(data + 2, size - 2);
  Replies.clear();
  if (op == 2) {
    const std::size_t end = rest.find('\xFF');
    std::vector<std::string> lines = fuzz::Lines(rest.substr(0, end), 12);
    Events = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // A few records: each costs the protocol's pause.
    std::size_t records = 0;
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (!boardlink::IsSkippedImageLine(lines[i]) && ++records > 6) lines.resize(i);
    CheckProgramming(lines);
  } else {
    Events = rest;
    const int got = op == 0 ? boardlink::BootVersion(Port) : boardlink::StoreBoardId(Port, id);
    const std::string want = op == 0 ? Framed(0xB2, 0, 0, 0, 0) : Framed(0xB4, 0, 1, 0, id);
    FUZZ_CHECK(Pty->TakeSent() == want, "the framed command");
    FUZZ_CHECK(Replies.size() == 1 && got == Replies[0], "the reply");
  }
  Pty->DropInput(Port->Fd());
  return 0;
}
