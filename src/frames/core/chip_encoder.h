// The chip encoder: a frame text of hexadecimal and binary tokens, symbols and parameters
// turned into the chips the box emits or the decoder expects.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// The chips of a PWM 0 and 1 bit.
struct PwmChips {
  std::string zero = "100";
  std::string one = "110";
};

// Codings: 0 Manchester standard, 1 Manchester inverted, 2 Biphase-S, 3 PWM. Returns the chip
// string, parameters (@Name, @Name(size)) kept in place between blanks; on the first faulty
// token, the error text ("Error with ", "Error hexa with ", "Error binary with ",
// "Error suffix with ") followed by that token.
std::string EncodeFrameText(std::string_view text, int coding, const PwmChips& pwm);
// The same with the PWM chips of the RF configuration.
std::string EncodeFrameText(std::string_view text, int coding);

// Where the PWM chips come from (the RF configuration window); the defaults without one.
void SetPwmChipSource(std::function<PwmChips()> source);
