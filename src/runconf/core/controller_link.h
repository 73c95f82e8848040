// The line protocol of the EMC / TSTLF test controller on its serial port. Every line, either
// way, ends with CR; a LF received is dropped wherever it stands.
//
//   controller -> PC   INIT | TRIG<condition> | STOP... | RFOFF:OK | RFON:OK
//   PC -> controller   <each configuration line> | INIT:OK | RFOFF | RFON
//                      | TRIG:n <result> | #;nnnnn;<values> CR LF
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class SerialPort;
}

// A controller that never sends CR must not grow the buffer without end.
inline constexpr std::size_t kControllerLineMax = 4096;
// Lines the history keeps, oldest first.
inline constexpr std::size_t kControllerHistoryLines = 5;

// The rates the controller port offers, in the order of their choice (the RUNCONF record keeps
// the index of the one chosen).
inline constexpr std::array<int, 5> kControllerBaudRates = {9600, 19200, 38400, 57600, 115200};
// The rate of choice index; none outside the choices.
std::optional<int> ControllerBaudRate(int index);

struct TControllerLineState {
  std::string& buffer;     // received since the last complete line
  std::string& lastReply;  // the last complete, non-empty line
  std::vector<std::string>& history;
  bool& discarding;  // inside a line that overflowed: dropped up to its CR
};

// Takes at most one line: true when a complete non-empty line went into lastReply and the
// history. A line already complete in the buffer is taken without reading; the bytes after a CR
// stay in the port. A closed (null) port reports nothing.
bool TakeControllerLine(platform::SerialPort* port, const TControllerLineState& state);

// Writes each line followed by CR; an empty line is a lone CR.
void WriteControllerLines(platform::SerialPort* port, const std::vector<std::string>& lines);
void WriteControllerLine(platform::SerialPort* port, std::string_view line);

// The lines of a text file as a line list takes them: CR LF, LF or CR end a line, a final line
// end gives no empty line.
std::vector<std::string> TextLines(std::string_view text);

// One request to the controller: writes request, then polls up to pollCount times, waiting
// pollMs each time through wait, for a line equal to answer. The complete lines waiting before
// the request, and the other lines taken meanwhile, go to keep (when set); the rest of the
// input is dropped. Leaves early when abandoned() turns true (the run stopped, the port
// closed). True when no answer came.
struct TControllerRequest {
  std::string_view request;
  std::string_view answer;
  int pollCount = 2000;
  int pollMs = 10;
  std::function<void(int ms)> wait;
  std::function<bool()> abandoned;
  // Reads one line (as TakeControllerLine does) and gives the last reply.
  std::function<bool()> readLine;
  std::function<const std::string&()> lastReply;
  std::function<void(const std::string& line)> keep;
};
bool AskController(platform::SerialPort* port, const TControllerRequest& request);
