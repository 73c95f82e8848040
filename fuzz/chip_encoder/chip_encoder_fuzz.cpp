// The chip encoder on any frame text in every coding. When the text holds only hexadecimal and
// binary tokens, the chips decode back to the bits they came from.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "frames/core/chip_encoder.h"

namespace {

// One token's bits, or nothing when the token is not plain hexadecimal ("3Fh") or binary
// ("101b"). binary tells which: binary chips are copied, not coded.
std::optional<std::string> TokenBits(std::string_view token, bool& binary) {
  if (token.size() < 2) return std::nullopt;
  const std::string_view digits = token.substr(0, token.size() - 1);
  std::string bits;
  if (token.back() == 'b') {
    binary = true;
    for (char c : digits)
      if (c != '0' && c != '1') return std::nullopt;
    return std::string(digits);
  }
  if (token.back() != 'h') return std::nullopt;
  binary = false;
  for (char d : digits) {
    int v;
    if (d >= '0' && d <= '9')
      v = d - '0';
    else if (d >= 'A' && d <= 'F')
      v = d - 'A' + 10;
    else
      return std::nullopt;
    for (int b = 3; b >= 0; --b) bits += ((v >> b) & 1) ? '1' : '0';
  }
  return bits;
}

// Decodes the chips of coded bits from chips[at]; false when they are not the bits' chips.
bool Decodes(const std::string& chips, std::size_t& at, const std::string& bits, int coding,
             const PwmChips& pwm) {
  for (char bit : bits) {
    const bool one = bit == '1';
    std::string want;
    switch (coding) {
      case 0:
        want = one ? "10" : "01";
        break;
      case 1:
        want = one ? "01" : "10";
        break;
      case 2:
        // A 1 keeps its level for the whole bit, a 0 changes in the middle; every bit after the
        // first starts with a change.
        if (at + 2 > chips.size()) return false;
        if ((chips[at] == chips[at + 1]) != one) return false;
        if (at > 0 && chips[at] == chips[at - 1]) return false;
        want = chips.substr(at, 2);
        break;
      case 3:
        want = one ? pwm.one : pwm.zero;
        break;
      default:
        return true;  // no coding gives no chips
    }
    if (chips.compare(at, want.size(), want) != 0) return false;
    at += want.size();
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int coding = data[0] % 5;  // 4: no coding at all
  const std::vector<std::string> lines = fuzz::Lines(fuzz::Text(data + 1, size - 1), 3);
  PwmChips pwm;
  if (lines.size() == 3) pwm = {lines[0], lines[1]};
  const std::string text = lines.empty() ? "" : lines.back();
  const std::string chips = EncodeFrameText(text, coding, pwm);
  EncodeFrameText(text, coding);

  // Only a text of plain tokens is decoded: another token may stop the encoder with its error.
  struct Token {
    std::string text;
    std::string bits;
    bool binary = false;
  };
  std::vector<Token> tokens;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view token(text.data() + pos, end - pos);
    pos = end + 1;
    while (!token.empty() && static_cast<unsigned char>(token.front()) <= ' ')
      token.remove_prefix(1);
    while (!token.empty() && static_cast<unsigned char>(token.back()) <= ' ')
      token.remove_suffix(1);
    if (token.empty()) continue;
    bool binary = false;
    const std::optional<std::string> bits = TokenBits(token, binary);
    if (!bits) return 0;
    tokens.push_back({std::string(token), *bits, binary});
  }
  std::size_t at = 0;
  for (const Token& t : tokens) {
    if (t.binary) {
      FUZZ_CHECK(chips.compare(at, t.bits.size(), t.bits) == 0, "binary token " + t.text);
      at += t.bits.size();
    } else {
      FUZZ_CHECK(Decodes(chips, at, t.bits, coding, pwm), "token " + t.text + ": " + chips);
    }
  }
  FUZZ_CHECK(at == chips.size(), "chips beyond the tokens: " + chips);
  return 0;
}
