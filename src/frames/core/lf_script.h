// The LF script's lines as a run carries them out, without a window. A line:
//
//   COMMAND;p1<A0>p2<A0>p3        the command, ';', then its parameters joined by 0xA0
//
// Only the first two ';' elements count. A frame's chips may hold parameters, each a piece of
// their own between blanks: "@Name" is the script variable Name encoded with the frame's
// coding, "@Name(n)" the last n chip pairs of it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ScriptLine {
  std::string command;
  std::vector<std::string> params;
};
// The command and its parameters; at least minParams of them, those missing empty.
ScriptLine SplitScriptLine(std::string_view line, std::size_t minParams = 0);

// A parameter that must be an integer: its value, or none.
std::optional<int> ScriptInteger(std::string_view text);
// What the script says when it ends on a parameter that is no integer.
std::string ScriptIntegerFault(std::string_view text);

// The chips a frame sends from a script: its chips without blanks, each parameter piece replaced
// by the encoded value of its variable (value gives the variable's text, "" for one not set).
// The messages the operator is shown come in messages; when a value does not encode, the frame
// sends no chips at all (sent is false).
struct ScriptChips {
  std::string chips;
  bool sent = true;
  std::vector<std::string> messages;
};
ScriptChips ScriptFrameChips(std::string_view chips, bool inverted,
                             const std::function<std::string(const std::string&)>& value);
