// The LF script's lines as a run carries them out: a line is its command and its parameters
// (never fewer than the three a command reads), which make the line's first two ';' elements
// again; an integer parameter is one exactly when the INI engine reads it as one; and a frame's
// chips with the script variables the SET lines gave put in encode to chips without blanks, a
// variable piece "@Name(n)" to at most n chip pairs, or send nothing with a message.
//
// Input: lines; the first holds the frame's chips, the second's first byte its coding (odd:
// inverted), the others are script lines.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "frames/core/item_string.h"
#include "frames/core/lf_script.h"
#include "toolkit/core/byte_string.h"

namespace {

void CheckLine(const std::string& line) {
  const ScriptLine read = SplitScriptLine(line, 3);
  FUZZ_CHECK(read.params.size() >= 3, line);
  FUZZ_CHECK(read.command.find(';') == std::string::npos, line);
  for (const std::string& p : read.params) {
    FUZZ_CHECK(p.find(';') == std::string::npos && p.find(kScriptParamSep) == std::string::npos,
               line);
    const auto value = ScriptInteger(p);
    FUZZ_CHECK(value == toolkit::ParseInteger(p), p);
    if (!value) FUZZ_CHECK(ScriptIntegerFault(p).find(p) != std::string::npos, p);
  }
  // Unpadded, the line's first two elements again, as a string list splits them: a line ends at
  // a NUL or a line end (the file's lines hold none), a final separator gives no empty element.
  if (line.find_first_of(std::string("\0\r\n", 3)) != std::string::npos) return;
  const ScriptLine bare = SplitScriptLine(line);
  const std::size_t first = line.find(';');
  if (first == std::string::npos) {
    FUZZ_CHECK(bare.command == line && bare.params.empty(), line);
    return;
  }
  const std::size_t second = line.find(';', first + 1);
  std::string again = bare.command + ";";
  for (std::size_t i = 0; i < bare.params.size(); ++i)
    again += (i ? std::string(1, kScriptParamSep) : std::string()) + bare.params[i];
  const std::string prefix = line.substr(0, second);
  FUZZ_CHECK(again == prefix || again + kScriptParamSep == prefix, line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = fuzz::Lines(fuzz::Text(data, size), 64);
  if (lines.size() < 2) return 0;
  const std::string& chips = lines[0];
  const bool inverted = !lines[1].empty() && (lines[1][0] & 1);
  std::map<std::string, std::string> variables;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    CheckLine(lines[i]);
    const ScriptLine l = SplitScriptLine(lines[i], 3);
    if (l.command == "SET" && variables.size() < 16) variables[l.params[0]] = l.params[1];
  }
  const auto value = [&](const std::string& name) {
    const auto it = variables.find(name);
    return it == variables.end() ? std::string() : it->second;
  };
  const ScriptChips sent = ScriptFrameChips(chips, inverted, value);
  if (chips.find('@') == std::string::npos) {
    FUZZ_CHECK(sent.sent && sent.chips == chips && sent.messages.empty(),
               "chips without parameters");
    return 0;
  }
  if (!sent.sent) {
    FUZZ_CHECK(sent.chips.empty() && !sent.messages.empty(), "a refusal without its message");
    return 0;
  }
  FUZZ_CHECK(sent.chips.find(' ') == std::string::npos, sent.chips);
  // One piece alone: its variable's chips, cut to the pairs it names. Pieces end at a blank
  // and, as in a string list, at a line break.
  const std::string piece(toolkit::TrimBlanks(chips));
  const std::size_t open = piece.find('('), close = piece.find(')');
  if (piece.size() > 1 && piece[0] == '@' && piece.find_first_of(" \r\n") == std::string::npos &&
      open != std::string::npos && close != std::string::npos && open < close) {
    if (const auto n = toolkit::ParseInteger(piece.substr(open + 1, close - open - 1));
        n && *n >= 0)
      FUZZ_CHECK(sent.chips.size() <= 2 * static_cast<std::size_t>(*n), sent.chips);
  }
  return 0;
}
