// Locale-free number texts.
#include "toolkit/core/number_text.h"

#include <gtest/gtest.h>

namespace {

// Up to 15 significant digits with a dot and no trailing zeros. E form is used below 1E-5 or at 15
// digits before the point, with no plus sign or leading zeros in the exponent. Rounding to 15
// digits turns 0.1 + 0.2 into 0.3.
TEST(NumberText, GeneralFormOfNumbers) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.5, "1.5"},
      {0.001, "0.001"},
      {100, "100"},
      {-2.5, "-2.5"},
      {0, "0"},
      {0.00001, "0.00001"},
      {0.000001, "1E-6"},
      {-1.5e-7, "-1.5E-7"},
      {1e20, "1E20"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1.23456789012346E15"},
      {0.1 + 0.2, "0.3"},
      {2.0 / 3.0, "0.666666666666667"},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::FormatFloatGeneral(c.value), c.text) << c.text;
}

// Spaces around the number, a sign, a leading dot and an exponent are accepted; a comma, inf, nan,
// hex, trailing text and overflow such as 1e999 give nothing.
TEST(NumberText, ParseAcceptsOnlyDotDecimals) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"1.50", 1.5},    {"1e-3", 0.001}, {" 2 ", 2.0}, {"+3", 3.0},   {".5", 0.5},
      {"-0.25", -0.25}, {"1,5", {}},     {"", {}},     {"1e", {}},    {"inf", {}},
      {"nan", {}},      {"0x10", {}},    {"1.5x", {}}, {"1e999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(toolkit::ParseFloat(c.text), c.value) << c.text;
}

}  // namespace
