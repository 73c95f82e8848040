/*
 * Reads and writes the controller's CR-ended text lines on a serial port. TakeControllerLine
 * builds one line at a time in a buffer the caller owns, and records each non-empty line as
 * lastReply and at the end of a short history. AskController drives it through its readLine
 * callback. It first passes on the lines already waiting, then drains the port, writes the request
 * and polls until the expected answer arrives, the request is abandoned or the polls run out.
 * TextLines splits file text into the lines that WriteControllerLines sends.
 */
#include "runconf/core/controller_link.h"

#include <cstdint>

#include "platform/serial_port.h"
#include "toolkit/core/hooks.h"

std::optional<int> ControllerBaudRate(int index) {
  if (index < 0 || index >= static_cast<int>(kControllerBaudRates.size())) return std::nullopt;
  return kControllerBaudRates[static_cast<std::size_t>(index)];
}

bool TakeControllerLine(platform::SerialPort* port, const TControllerLineState& s) {
  if (!port) return false;
  // Reading stops right after the first CR, so a call completes at most one line; with "OK\rNEXT"
  // arriving, "NEXT" is left unread in the port.
  if (s.buffer.find('\r') == std::string::npos) {
    for (int b = port->ReadByte(); b >= 0; b = port->ReadByte()) {
      if (b == '\n') continue;
      if (s.discarding) {
        if (b == '\r') {
          s.discarding = false;
          return false;
        }
        continue;
      }
      // A CR is still taken at the limit, so a line of exactly kControllerLineMax characters is
      // kept; one more character drops the whole line up to its CR.
      if (b != '\r' && s.buffer.size() >= kControllerLineMax) {
        LogAdd("Controller link: a line longer than " + std::to_string(kControllerLineMax) +
               " characters was dropped");
        s.buffer.clear();
        s.discarding = true;
        continue;
      }
      s.buffer.push_back(static_cast<char>(b));
      if (b == '\r') break;
    }
  }
  const auto cr = s.buffer.find('\r');
  if (cr == std::string::npos) return false;
  std::string line = s.buffer.substr(0, cr);
  s.buffer.erase(0, cr + 1);
  // An empty line, as from CR CR, is consumed but reports nothing.
  if (line.empty()) return false;
  s.lastReply = std::move(line);
  s.history.push_back(s.lastReply);
  while (s.history.size() > kControllerHistoryLines) s.history.erase(s.history.begin());
  return true;
}

void WriteControllerLine(platform::SerialPort* port, std::string_view line) {
  if (!port) return;
  std::string bytes(line);
  bytes.push_back('\r');
  port->Write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void WriteControllerLines(platform::SerialPort* port, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) WriteControllerLine(port, line);
}

std::vector<std::string> TextLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    // A CR LF pair ends one line, so "a\r\nb" gives "a","b", while "a\n\nb" gives "a","","b".
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

bool AskController(platform::SerialPort* port, const TControllerRequest& r) {
  // With no port no answer can come, so the result is the same true as a timeout.
  if (!port) return true;
  // What came before the request is no answer to it, but the lines of it are offered.
  while (r.readLine())
    if (r.keep) r.keep(r.lastReply());
  if (r.abandoned && r.abandoned()) return true;
  // Draining comes after the waiting lines were taken, so leftover bytes cannot be mistaken for
  // the answer.
  platform::DrainInput(port);
  WriteControllerLine(port, r.request);
  for (int i = 0; i < r.pollCount; ++i) {
    r.wait(r.pollMs);
    if (r.abandoned && r.abandoned()) return true;
    if (!r.readLine()) continue;
    // Only an exact match ends the wait; every other line goes to keep and uses one of the
    // pollCount polls.
    if (r.lastReply() == r.answer) return false;
    if (r.keep) r.keep(r.lastReply());
  }
  return true;
}
