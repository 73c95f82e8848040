// What the test controller sends, through a port, and the text files of its configuration: the
// controller's lines are taken one at a time, each exactly once, in order, however the bytes
// arrive, with LF dropped, empty lines passed over and an overlong line dropped whole; a text
// file's lines are the text without its line ends.
//
// Input: a first byte 0 chooses the text-file split, any other the port, the bytes after it then
// coming in pieces of that many bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "common/pty_port.h"
#include "platform/serial_port.h"
#include "runconf/core/controller_link.h"

namespace {

fuzz::PtyPort* Pty = nullptr;
platform::SerialPort* Port = nullptr;

void CheckTextLines(std::string_view text) {
  const std::vector<std::string> lines = TextLines(text);
  std::string joined, bare;
  for (const std::string& l : lines) {
    FUZZ_CHECK(l.find_first_of("\r\n") == std::string::npos, "a line holds a line end");
    joined += l;
  }
  std::size_t ends = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      bare += text[i];
      continue;
    }
    if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) ++ends;
  }
  FUZZ_CHECK(joined == bare, "the lines are not the text");
  const bool open = !text.empty() && text.back() != '\r' && text.back() != '\n';
  FUZZ_CHECK(lines.size() == ends + (open ? 1 : 0), "the line count");
}

// The lines the controller sent, as they should be taken.
std::vector<std::string> ExpectedLines(std::string_view bytes) {
  std::vector<std::string> out;
  std::string line;
  for (char c : bytes) {
    if (c == '\n') continue;
    if (c != '\r') {
      line += c;
      continue;
    }
    if (!line.empty() && line.size() <= kControllerLineMax) out.push_back(line);
    line.clear();
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Pty = new fuzz::PtyPort;
  Port = platform::SerialPort::Open(Pty->ComNumber(), 9600, -1, -1);
  if (!Port) fuzz::Fail(__FILE__, __LINE__, "the pseudo-terminal does not open as a port");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes = fuzz::Text(data + 1, size - 1);
  if (data[0] == 0) {
    CheckTextLines(bytes);
    return 0;
  }
  const std::size_t piece = data[0];
  std::string buffer, lastReply;
  std::vector<std::string> history;
  bool discarding = false;
  const TControllerLineState state{buffer, lastReply, history, discarding};
  std::vector<std::string> taken;
  auto takeAll = [&] {
    for (;;) {
      if (TakeControllerLine(Port, state)) {
        taken.push_back(lastReply);
        FUZZ_CHECK(!history.empty() && history.back() == lastReply, "the history's last line");
        FUZZ_CHECK(history.size() <= kControllerHistoryLines, "the history's length");
      } else if (fuzz::PtyPort::Waiting(Port->Fd()) == 0 &&
                 buffer.find('\r') == std::string::npos) {
        break;
      }
      FUZZ_CHECK(buffer.size() <= kControllerLineMax + 1, "the buffer grows without end");
    }
  };
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    Pty->Send(Port->Fd(), bytes.substr(at, piece));
    takeAll();
  }
  const std::vector<std::string> want = ExpectedLines(bytes);
  FUZZ_CHECK(taken == want, std::to_string(taken.size()) + " lines taken, " +
                                std::to_string(want.size()) + " sent");
  // What is left is the line still open: the bytes after the last CR, unless it overflowed.
  const std::size_t lastCr = bytes.rfind('\r');
  std::string open;
  for (char c : bytes.substr(lastCr == std::string_view::npos ? 0 : lastCr + 1))
    if (c != '\n') open += c;
  FUZZ_CHECK(discarding == (open.size() > kControllerLineMax), "an overflow");
  FUZZ_CHECK(buffer == (discarding ? std::string() : open), "the open line");
  return 0;
}
