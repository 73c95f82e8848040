/*
 * Turns a blank-separated frame text into a chip string. '@' parameter tokens pass through between
 * blanks, and 'b' tokens are copied verbatim without coding. 'h' tokens and lone M or S are
 * expanded symbol by symbol through Code, most significant bit first. The two-argument overload
 * fetches PWM chips from a process-wide source function, using PwmChips defaults when none is set.
 */
#include "frames/core/chip_encoder.h"

#include "toolkit/core/byte_string.h"

namespace {

std::function<PwmChips()>& Source() {
  static std::function<PwmChips()> source;
  return source;
}

// One data symbol: '0', '1', 'M' or 'S'.
void Code(char symbol, int coding, const PwmChips& pwm, std::string& out) {
  switch (coding) {
    case 0:
    case 1:
      if (symbol == 'M') {
        out += "11";
      } else if (symbol == 'S') {
        out += "00";
      } else {
        const bool one = symbol == '1';
        // Coding 0 gives "10" for a 1 and "01" for a 0, and coding 1 swaps them. A hex "A" (bits
        // 1010) under coding 0 gives "10011001".
        out += (one != (coding == 1)) ? "10" : "01";
      }
      break;
    case 2: {
      // Every bit starts with a level change; a 0 changes again in its middle.
      if (symbol != '0' && symbol != '1') break;
      // The last chip is the current level, and a blank left by a parameter counts as high. A 1
      // inverts the level for its whole bit, and a 0 inverts it and then flips midway. Starting
      // empty, "1","0","1" gives "11","01","00". M and S add nothing here.
      const bool lastZero = !out.empty() && out.back() == '0';
      if (symbol == '0')
        out += (!out.empty() && lastZero) ? "10" : "01";
      else
        out += (out.empty() || lastZero) ? "11" : "00";
      break;
    }
    case 3:
      if (symbol == 'M')
        out += "111";
      else if (symbol == 'S')
        out += "000";
      else
        out += symbol == '1' ? pwm.one : pwm.zero;
      break;
    default:
      break;
  }
}

}  // namespace

std::string EncodeFrameText(std::string_view text, int coding, const PwmChips& pwm) {
  std::string out;
  std::size_t pos = 0;
  // The `<=` lets the last token, which has no space after it, still be read. Consecutive spaces
  // produce empty tokens, which are skipped.
  while (pos <= text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view token = toolkit::TrimBlanks(text.substr(pos, end - pos));
    pos = end + 1;
    if (token.empty()) continue;

    if (token.front() == '@') {
      out += ' ';
      out += token;
      out += ' ';
    } else if (token.back() == 'h' || token == "M" || token == "S") {
      // A bare "h" has no digits to code. M and S may also appear among the hex digits of an 'h'
      // token.
      if (token == "h") return "Error with " + std::string(token);
      const std::string_view digits =
          token.back() == 'h' ? token.substr(0, token.size() - 1) : token;
      for (char d : digits) {
        if (d == 'M' || d == 'S') {
          Code(d, coding, pwm, out);
        } else if ((d >= '0' && d <= '9') || (d >= 'A' && d <= 'F')) {
          // Only uppercase hex digits are accepted, so "a5h" fails.
          const int v = d <= '9' ? d - '0' : d - 'A' + 10;
          for (int bit = 3; bit >= 0; --bit) Code(((v >> bit) & 1) ? '1' : '0', coding, pwm, out);
        } else {
          return "Error hexa with " + std::string(token);
        }
      }
    } else if (token.back() == 'b') {
      if (token == "b") return "Error with " + std::string(token);
      for (char c : token.substr(0, token.size() - 1)) {
        if (c != '0' && c != '1') return "Error binary with " + std::string(token);
        out += c;
      }
    } else {
      return "Error suffix with " + std::string(token);
    }
  }
  return out;
}

std::string EncodeFrameText(std::string_view text, int coding) {
  // The source is called again on every encode, so chip changes take effect on the next call.
  const PwmChips pwm = Source() ? Source()() : PwmChips{};
  return EncodeFrameText(text, coding, pwm);
}

void SetPwmChipSource(std::function<PwmChips()> source) {
  Source() = std::move(source);
}
