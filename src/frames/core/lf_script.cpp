/*
 * Cuts an LF script line into its command and parameters. Also builds the chips a frame sends, by
 * replacing each '@' parameter piece with the encoded text of a script variable.
 */
#include "frames/core/lf_script.h"

#include <algorithm>

#include "frames/core/chip_encoder.h"
#include "frames/core/item_string.h"
#include "toolkit/core/byte_string.h"

ScriptLine SplitScriptLine(std::string_view line, std::size_t minParams) {
  ScriptLine out;
  const std::vector<std::string> parts = SplitText(line, ';');
  if (!parts.empty()) out.command = parts[0];
  if (parts.size() > 1) out.params = SplitText(parts[1], kScriptParamSep);
  // Missing parameters become empty strings, so callers can index up to minParams - 1 without
  // checking the size.
  if (out.params.size() < minParams) out.params.resize(minParams);
  return out;
}

std::optional<int> ScriptInteger(std::string_view text) {
  return toolkit::ParseInteger(text);
}

std::string ScriptIntegerFault(std::string_view text) {
  return "'" + std::string(text) + "' is not a valid integer value";
}

ScriptChips ScriptFrameChips(std::string_view chips, bool inverted,
                             const std::function<std::string(const std::string&)>& value) {
  ScriptChips out;
  if (chips.find('@') == std::string_view::npos) {
    out.chips = chips;
    return out;
  }
  for (const std::string& raw : SplitText(chips, ' ')) {
    const std::string piece(toolkit::TrimBlanks(raw));
    if (piece.empty()) continue;
    if (piece[0] != '@') {
      out.chips += piece;
      continue;
    }
    std::string name = piece.substr(1);
    int size = -1;
    if (const auto open = name.find('('); open != std::string::npos) {
      const auto close = name.find(')', open);
      if (close != std::string::npos) {
        // A size that is not an integer gives -1, so the value is not shortened.
        size = toolkit::ParseInteger(name.substr(open + 1, close - open - 1)).value_or(-1);
      } else {
        // A '(' without a ')' is reported, but the piece still goes on with no size and its name
        // cut at '('.
        out.messages.push_back("Error with parameter in LF description");
      }
      name.erase(open);
    }
    std::string v = EncodeFrameText(value(name), inverted ? 1 : 0);
    // A value that does not encode gives the encoder's error text, not chips.
    if (std::string_view(v) > "@") {
      out.messages.push_back(v);
      out.chips.clear();
      out.sent = false;
      return out;
    }
    // Keeps the last 2 * size chips: with size 4, a 24-chip value loses its first 16 chips.
    if (size >= 0 && v.size() > 2 * static_cast<std::size_t>(size))
      v.erase(0, v.size() - 2 * static_cast<std::size_t>(size));
    out.chips += v;
  }
  // Removes the blanks left by the encoder from the whole result.
  out.chips.erase(std::remove(out.chips.begin(), out.chips.end(), ' '), out.chips.end());
  return out;
}
