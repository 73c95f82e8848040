// The expression calculator of the computed fields and the data logger's formulas, and the
// variable table the callers fill before each formula.
#pragma once

#include <array>
#include <string>
#include <string_view>

// Slot 0 is never used: variables live in slots 1..20.
inline constexpr int kCalculatorSlots = 21;

struct Variables {
  int Count = 0;  // highest slot in use, 0 = none
  std::array<std::string, kCalculatorSlots> Name;
  std::array<double, kCalculatorSlots> Value{};
  // The value as the caller typed it, for its own messages; the calculator does not read it.
  std::array<std::string, kCalculatorSlots> Text;
};

// Each user owns its table: the decoder puts field k in slot k + 1, the data logger its reading
// "x" in slot 1 and its constants from slot 2.

// Evaluates the formula in text with the given variables. Afterwards text
// holds "ER " and the error's name, or 0xA7 and the time text when the last parenthesis was
// the argument of HMS, or the value with 10 significant digits ('.' as decimal separator).
// The returned value is meaningless after an error. Angles are in radians.
long double Evaluate(std::string& text, const Variables& variables);
// The same with no variable at all.
long double Evaluate(std::string& text);
// True for a name the calculator gives a meaning of its own (PI, E, a function such as SIN),
// in any case.
bool IsCalculatorName(std::string_view name);
