// The expression calculator: operators, literals, functions, result texts and errors.
#include "calc/calculator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks Evaluate, which takes a formula text and rewrites it in place with either the result,
// written to at most 10 significant digits, or an "ER ..." message. Each table case pairs a
// formula with the exact text expected back. Result and ExpectResults run the cases, with an
// optional variable table. The tests cover operator order, literal suffixes, functions, number
// notation, negative intermediate values and which error is reported. The last test also compares
// the returned value with the text.
struct Case {
  const char* formula;
  const char* result;
};

// Copies the formula because Evaluate overwrites its argument, then hands back the rewritten copy
// so it can be compared as a string.
std::string Result(const std::string& formula, const Variables& variables = Variables{}) {
  std::string text = formula;
  Evaluate(text, variables);
  return text;
}

// Streams the formula on failure, so a failing row in a long table names itself.
void ExpectResults(const std::vector<Case>& cases, const Variables& variables = Variables{}) {
  for (const Case& c : cases) EXPECT_EQ(Result(c.formula, variables), c.result) << c.formula;
}

// Operators are applied pass by pass, left to right within a pass: "2^3^2" is (2^3)^2 = 64, and in
// "4*2&3" the and goes first, 2&3 = 2, then 4*2 = 8.
TEST(Calculator, SystemCases) {
  ExpectResults({
      {"1+2*3", "7"},
      {"2*(3+4)", "14"},
      {"2^3^2", "64"},
      {"7%3", "1"},
      {"8/2/2", "2"},
      {"2-5-1", "-4"},
      {"1/3*3", "0.9999999999"},  // each step keeps 10 significant digits
      {"4*2&3", "8"},             // the bitwise and remainder passes come before the product
      {"2*7%4", "6"},
      {"1-(2+3)", "-4"},
      {"7%3%2", "ER calc"},  // '%' does not end the right operand of '%'
      {"5--3", "ER parameter"},
      {"2^-1", "ER power"},
      {"1/0", "ER divisor"},
      {"5%0", "ER divisor"},
      {"(1+2", "ER ( or )"},
      {"()", "ER empty"},
      {"FFh", "255"},
      {"ffh", "255"},
      {"101b", "5"},
      {"12b", "ER binary"},
      {"17o", "15"},
      {"5k", "5000"},
      {"3m", "0.003"},
      {"2M", "2000000"},
      {"sin(0)", "0"},
      {"SQR(16)", "4"},
      {"LN(0)", "ER logarithme"},
      {"LOG(-1)", "ER logarithme"},
      {"SQR(-4)", "ER square root"},
      {"COTAN(-1)", "ER cotangente"},
      {"2(3)", "23"},  // a parenthesis becomes its value in place, no product implied
      {"2SIN(0)", "20"},
      {"1E-5*2", "0.00002"},
      {"1E20", "1E20"},
      {"HMS(3930)",
       "\xA7"
       "1h05mn30"},
      {"HMS(3930)+(1)", "3931"},  // the later parenthesis clears the time text
      {"SEC(1h05mn30)", "3930"},
  });
}

// Table slots are filled from index 1, and Count gives the last slot in use.
TEST(Calculator, VariablesOfTheTable) {
  Variables v;
  v.Count = 2;
  v.Name[1] = "x";
  v.Value[1] = 2.5;
  v.Name[2] = "F1";
  // 0x1234 is 4660: F1&FFh keeps 0x34 = 52, and (4660-4)/2 = 2328.
  v.Value[2] = 0x1234;
  ExpectResults({{"x*2", "5"},
                 {"-x", "-2.5"},
                 {"y", "ER calc"},
                 {"X", "ER calc"},  // names are case-sensitive
                 {"F1&FFh", "52"},
                 {"(F1-4)/2", "2328"}},
                v);

  // Without a table no name is a variable.
  std::string text = "x+1";
  // The overload without a table is the same as an empty one.
  Evaluate(text);
  EXPECT_EQ(text, "ER calc");
}

// Count is limited to the table's real size before it is read, and a negative Count means no
// variables.
TEST(Calculator, SlotsOutsideTheTableAreNeverRead) {
  Variables v;
  v.Count = 99;  // a caller's mistake: only slots 1..20 exist
  v.Name[20] = "last";
  v.Value[20] = 7;
  EXPECT_EQ(Result("last", v), "7");
  // A lone "~" is not a number, and it is not matched to any slot, filled or unfilled.
  EXPECT_EQ(Result("~", v), "ER calc");  // an empty name matches no empty slot
  v.Count = -3;
  EXPECT_EQ(Result("last", v), "ER calc");
}

// The bitwise operators take 32-bit patterns: "!0" gives -1 and "!5&FFh" gives 250. An operand
// that does not fit gives ER overflow, as the error cases show.
TEST(Calculator, OperatorsFunctionsAndSuffixes) {
  ExpectResults({
      {"6|3", "7"},
      {"6#3", "5"},
      {"12&10", "8"},
      {"!0", "-1"},
      {"!5&FFh", "250"},
      {"FFFFFFFFh&FFh", "255"},  // 32-bit patterns are accepted
      {"7.9%2", "1"},            // truncated toward zero
      {"0-7%2", "-1"},
      {"2^0.5", "1.414213562"},
      {"1+-2", "-1"},
      {"1-+2", "-1"},
      {"2*-3", "-6"},
      {"8/-2", "-4"},
      {"2*+3", "6"},
      {"+5", "5"},
      {"1E+3", "1000"},
      {"2.5E-3*2", "0.005"},
      {" 1 + 2 ", "3"},
      {"*3", "ER parameter"},
      {"3+", "ER parameter"},
      {"", "ER empty"},
      {"( )", "ER empty"},
      {"18o", "ER octal"},
      {"1Gh", "ER hexadecimal"},
      {"h", "ER hexadecimal"},
      {"1.5.2", "ER calc"},
      {"inf", "ER calc"},
      {"nan", "ER calc"},
      {"0x10", "ER calc"},
      {"PI", "3.141592654"},
      {"-pi", "-3.141592654"},
      {"e", "2.718281828"},
      {"LN(E)", "1"},
      {"LOG10(1000)", "3"},
      {"log(100)", "2"},
      {"EXP(0)", "1"},
      {"ABS(0-3)", "3"},
      {"COS(0)", "1"},
      {"TAN(0)", "0"},
      {"ATAN(1)*4", "3.141592654"},
      {"SINH(0)", "0"},
      {"COSH(0)", "1"},
      {"TANH(0)", "0"},
      {"ASIN(1)", "1.570796327"},
      {"ACOS(1)", "0"},
      {"COTAN(1)", "0.6420926159"},
      {"ASIN(2)", "ER arc sinus"},
      {"ACOS(0-2)", "ER arc cosinus"},
      {"COTAN(0)", "ER cotangente"},
      {"1G", "1000000000"},
      {"2T", "2E12"},
      {"4u", "4E-06"},
      {"4\xB5", "4E-06"},
      {"5n", "5E-09"},
      {"1p", "1E-12"},
      {"3f", "3E-15"},
      {"SEC(2h00)", "7200"},
      {"HMS(59)",
       "\xA7"
       "0h00mn59"},
      {"HMS(360000)",
       "\xA7"
       "100h00mn00"},
  });
}

// Ten significant digits are kept. A value that needs more, or one below 1E-05, is written in E
// notation, and rounding happens before the notation is chosen.
TEST(Calculator, NumberTexts) {
  ExpectResults({
      {"1234567890", "1234567890"},
      {"12345678901", "1.23456789E10"},
      {"9999999999.9", "1E10"},  // rounding decides the notation
      {"0.00001", "0.00001"},
      {"0.000001", "1E-06"},
      {"1E100", "1E100"},
      {"0-1E-100", "-1E-100"},
      {"2.50", "2.5"},
      {"0-0", "0"},
      {"1/3", "0.3333333333"},
      {"2/3", "0.6666666667"},
  });
}

// A negative value written back into the formula keeps its sign as a number, not an operator.
TEST(Calculator, NegativeIntermediateResults) {
  ExpectResults({
      {"2-(1-3)", "4"},
      {"10-(2-5)*2", "16"},
      {"2+(0-1)", "1"},
      {"(0-2)^2", "4"},
      {"2^(0-1)", "ER power"},
      {"2-COS(PI)", "3"},
      {"1E-6*(0-1)", "-1E-06"},
      {"(1E-6-1)*1", "-0.999999"},
      {"0.000002*(0-0.5)", "-1E-06"},
      {"(0-0.000002)/2-1", "-1.000001"},
  });
}

// Once an error occurs, it stays in the text even when later functions such as SEC or HMS would
// replace their own parentheses.
TEST(Calculator, ErrorsAreNeverHiddenOrLost) {
  ExpectResults({
      {"(1/0)+SEC(1h05mn30)", "ER divisor"},
      {"(1/0)+HMS(5)", "ER divisor"},
      {"LOG(1/0)", "ER divisor"},  // the first error is the one reported
      {"HMS(abc)", "ER calc"},
      {"SEC(3930)", "ER calc"},  // not a time text
      {"SEC(1h5mn3)", "ER calc"},
      {"SEC(1h05mn30+1)", "ER calc"},
      {"SEC(h05)", "ER calc"},
      {")(", "ER ( or )"},
      {"(1))(", "ER ( or )"},
      {"((((", "ER ( or )"},
      {"(0-8)^0.5", "ER power"},
      {"10^5000", "ER overflow"},
      {"1E4000*1E4000", "ER overflow"},
      {"1E5000", "ER overflow"},
      {"EXP(100000)", "ER overflow"},
      {"SINH(100000)", "ER overflow"},
      {"1E10&1", "ER overflow"},
      {"100000000h|0", "ER overflow"},
      {"!1E10", "ER overflow"},
      {"1E19%2", "ER overflow"},
      {"HMS(1E19)", "ER overflow"},
  });

  // Variable values are checked as they are read: a NaN reports ER calc, and an infinite value
  // reports ER overflow.
  Variables v;
  v.Count = 2;
  v.Name[1] = "n";
  v.Value[1] = std::nan("");
  v.Name[2] = "i";
  v.Value[2] = HUGE_VAL;
  ExpectResults({{"n", "ER calc"}, {"n+1", "ER calc"}, {"i", "ER overflow"}}, v);
}

// The returned value is the rounded one, 0.9999999999 rather than 1, so it agrees with the text.
TEST(Calculator, ValueMatchesItsText) {
  std::string text = "1/3*3";
  const long double value = Evaluate(text);
  EXPECT_EQ(text, "0.9999999999");
  EXPECT_NEAR(static_cast<double>(value), 0.9999999999, 1e-15);

  // Without a parenthesis after HMS, the time text stays in the formula, while the returned value
  // is the sum, 3930+1 = 3931.
  text = "HMS(3930)+1";
  EXPECT_EQ(static_cast<double>(Evaluate(text)), 3931);
  EXPECT_EQ(text,
            "\xA7"
            "1h05mn30");
}

}  // namespace
