/*
 * Evaluates a formula text in place. Parentheses are reduced innermost first, each replaced by its
 * value, after applying a function whose name ends just before it. The remaining text is then
 * reduced one operator at a time in a fixed order. Each intermediate result is written back as
 * text, with its minus signs turned into a '~' mark so the operator passes do not split it. The
 * first error stops everything and turns the caller's text into "ER " plus its name; otherwise the
 * text becomes the formatted result, or a time text after HMS.
 */
#include "calc/calculator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "toolkit/core/byte_string.h"
#include "toolkit/core/number_text.h"

namespace {

// Longest first: a function is the longest name that ends the text before its parenthesis.
constexpr std::string_view kNames[] = {"LOG10", "COTAN", "SINH", "COSH", "TANH", "ASIN",
                                       "ACOS",  "ATAN",  "LOG",  "SIN",  "COS",  "TAN",
                                       "SQR",   "EXP",   "ABS",  "SEC",  "HMS",  "LN"};

// The codes index kErrorNames, so both lists must keep the same order; codes 2 and 3 share the
// name "parameter".
enum ErrorCode {
  kNoError = 0,
  kCalc = 1,
  kNoLeftOperand = 2,
  kNoRightOperand = 3,
  kPower = 4,
  kDivisor = 5,
  kParentheses = 6,
  kLogarithm = 7,
  kSquareRoot = 8,
  kEmpty = 9,
  kBinary = 10,
  kOctal = 11,
  kHexadecimal = 12,
  kArcSinus = 13,
  kArcCosinus = 14,
  kCotangent = 15,
  kOverflow = 16,  // a value no number can hold: infinite, or beyond an integer conversion
};

constexpr const char* kErrorNames[] = {
    "",           "calc",    "parameter",   "parameter",   "power",
    "divisor",    "( or )",  "logarithme",  "square root", "empty",
    "binary",     "octal",   "hexadecimal", "arc sinus",   "arc cosinus",
    "cotangente", "overflow"};

constexpr long double kPi = 3.14159265358979L;
constexpr long double kE = 2.71828182845905L;

// The calculator's own mark of a negative number, so that its sign is no operator.
constexpr char kMinus = '~';

// '~' is not an operator, so when a pass scans for operand bounds, a negation mark stays with its
// number.
bool IsOperator(char c) {
  switch (c) {
    case '+':
    case '-':
    case '/':
    case '*':
    case '^':
    case '!':
    case '&':
    case '|':
    case '#':
      return true;
    default:
      return false;
  }
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Each replacement may make a new occurrence before it ("++--"), so the search starts over.
void ReplaceAll(std::string& text, std::string_view old, std::string_view with) {
  for (std::size_t at = text.find(old); at != std::string::npos; at = text.find(old))
    text.replace(at, old.size(), with);
}

void ReplaceChar(std::string& text, char old, char with) {
  std::replace(text.begin(), text.end(), old, with);
}

// General format with 10 significant digits: fixed from 0.00001 up to 10 digits before the
// point, otherwise d.dddE-xx with at least two exponent digits.
std::string FormatNumber(long double value) {
  if (value == 0 || !std::isfinite(value)) return "0";
  const toolkit::SignificantDigits d = toolkit::RoundToSignificant(value, 10);
  return (d.exponent >= -5 && d.exponent <= 9) ? toolkit::FixedNotation(d)
                                               : toolkit::ScientificNotation(d, 2);
}

// A value written back into the formula: its minus signs (number and exponent) become the
// negation mark, so the operator passes do not take them for a difference.
std::string WriteBack(long double value) {
  std::string text = FormatNumber(value);
  // For example, -2.5 becomes "~2.5". A later '-' pass then leaves it whole instead of reading it
  // as a difference.
  ReplaceChar(text, '-', kMinus);
  return text;
}

// The digits of a literal in the given base; nullopt for a digit outside it or no digit.
std::optional<long double> ParseLiteral(std::string_view digits, int base) {
  if (digits.empty()) return std::nullopt;
  long double value = 0;
  for (char c : digits) {
    int d;
    if (IsDigit(c))
      d = c - '0';
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return std::nullopt;
    // For example, "12" in base 2 fails at the digit 2; "1F" in base 16 gives 31.
    if (d >= base) return std::nullopt;
    value = value * base + d;
  }
  return value;
}

// A plain decimal number: digits, '.', an exponent; no "inf", "nan" or hexadecimal floats.
std::optional<long double> ParseDecimal(std::string_view text, bool& outOfRange) {
  if (text.empty()) return std::nullopt;
  // Letters other than e or E are refused here, so from_chars never reads "inf" or "nan". '-' is
  // allowed because ParseOperand turns exponent negation marks back into '-' before calling this.
  for (char c : text)
    if (!IsDigit(c) && c != '.' && c != 'e' && c != 'E' && c != '-') return std::nullopt;
  long double value = 0;
  const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text that from_chars stops short of, such as "1.2.3", is refused instead of read in part.
  if (ptr != text.data() + text.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    outOfRange = true;
    return std::nullopt;
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// "H..hMM" or "H..hMMmnSS", as SecondsToTimeText writes it.
std::optional<std::int64_t> TimeTextToSeconds(std::string_view text) {
  const std::size_t h = text.find('h');
  // The hours take 1 to 12 characters before 'h'. The minutes are not limited to 0..59, so "1h75"
  // gives 3600 + 4500 = 8100.
  if (h == std::string_view::npos || h == 0 || h > 12) return std::nullopt;
  auto number = [](std::string_view digits) -> std::optional<std::int64_t> {
    std::int64_t v = 0;
    for (char c : digits) {
      if (!IsDigit(c)) return std::nullopt;
      v = v * 10 + (c - '0');
    }
    return v;
  };
  const auto hours = number(text.substr(0, h));
  const std::string_view rest = text.substr(h + 1);
  if (!hours || (rest.size() != 2 && rest.size() != 6)) return std::nullopt;
  const auto minutes = number(rest.substr(0, 2));
  if (!minutes) return std::nullopt;
  std::int64_t seconds = 0;
  if (rest.size() == 6) {
    if (rest.substr(2, 2) != "mn") return std::nullopt;
    const auto s = number(rest.substr(4));
    if (!s) return std::nullopt;
    seconds = *s;
  }
  // For example, "1h30mn05" gives 3600 + 1800 + 5 = 5405.
  return *hours * 3600 + *minutes * 60 + seconds;
}

std::string SecondsToTimeText(std::int64_t s) {
  std::string out;
  if (s < 0) {
    out += '-';
    s = -s;
  }
  auto two = [](std::int64_t v) { return (v < 10 ? "0" : "") + toolkit::IntToText(v); };
  out += toolkit::IntToText(s / 3600);
  out += 'h';
  out += two(s % 3600 / 60);
  out += "mn";
  // For example, -3725 gives "-1h02mn05": 3725 / 3600 = 1, the remaining 125 s make 2 min and 5 s.
  out += two(s % 60);
  return out;
}

class Calculator {
 public:
  explicit Calculator(const Variables& variables) : vars_(variables) {}

  // text is both input and output: it arrives as the formula and leaves as the result text or the
  // error text.
  long double Evaluate(std::string& text) {
    const auto opens = std::count(text.begin(), text.end(), '(');
    const auto closes = std::count(text.begin(), text.end(), ')');
    long double value = 0;
    // With unequal counts the loop below does not run, so no parenthesis is reduced.
    if (opens != closes) Fail(kParentheses);
    // Innermost parentheses first; each is replaced by its value. An error ends the formula:
    // nothing after it can change its result.
    while (error_ == kNoError) {
      const std::size_t close = text.find(')');
      if (close == std::string::npos) break;
      // A ')' at position 0 has no '(' before it.
      const std::size_t open = close == 0 ? std::string::npos : text.rfind('(', close - 1);
      if (open == std::string::npos) {
        Fail(kParentheses);  // a ')' before any '(': ")("
        break;
      }
      std::string inner = text.substr(open + 1, close - open - 1);
      if (inner.empty()) {
        Fail(kEmpty);
        break;
      }
      NormalizeExpression(inner);
      value = error_ == kNoError ? ReduceExpression(inner) : 0;
      // Kept after its reduction so that SEC can read the time text it failed on.
      lastOperand_ = inner;
      text.erase(open, close - open + 1);

      // Up to five characters before the '(' are taken, because LOG10 and COTAN are the longest
      // names. They are uppercased, so function names match in any case. For example,
      // "2+asin(0.5)" gives the candidate "+ASIN"; its last four characters match ASIN, which wins
      // over SIN.
      const std::size_t from = open >= 5 ? open - 5 : 0;
      std::string candidate = text.substr(from, open - from);
      for (char& c : candidate)
        c = static_cast<char>(toolkit::UpperByte(static_cast<unsigned char>(c)));
      std::size_t nameLength = 0;
      std::size_t at = open;
      if (ApplyFunction(candidate, value, nameLength)) {
        at -= nameLength;
        text.erase(at, nameLength);
      }
      // The value replaces the parenthesis and any function name, so the next search finds the
      // next innermost pair.
      text.insert(at, WriteBack(value));
    }
    if (error_ == kNoError) {
      NormalizeExpression(text);
      if (error_ == kNoError) value = ReduceExpression(text);
    }
    // The time text is shown only when the last reduced parenthesis was an HMS call, because
    // ApplyFunction clears it for every pair.
    if (error_ != kNoError)
      text = std::string("ER ") + kErrorNames[error_];
    else if (!timeText_.empty())
      text = "\xA7" + timeText_;
    else
      text = FormatNumber(value);
    return value;
  }

 private:
  // The first error is the one reported.
  void Fail(int code) {
    // Later steps still run after a failure and may call this again; only the first code is kept.
    if (error_ == kNoError) error_ = code;
  }

  // A result no number can hold ends the formula.
  long double Checked(long double value, int nanCode = kCalc) {
    if (std::isnan(value)) {
      Fail(nanCode);
      return 0;
    }
    if (std::isinf(value)) {
      Fail(kOverflow);
      return 0;
    }
    return value;
  }

  std::int32_t ToInt32(long double value) {
    const long double t = std::trunc(value);
    // Bit patterns up to FFFFFFFFh are accepted and read as 32-bit integers.
    if (t < -2147483648.0L || t > 4294967295.0L) {
      Fail(kOverflow);
      return 0;
    }
    // For example, 4294967295 goes through FFFFFFFFh and comes out as -1; 2147483648 comes out as
    // -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(t)));
  }

  std::int64_t ToInt64(long double value) {
    const long double t = std::trunc(value);
    // The range is open at both ends, because 2^63 is the first value past int64 and -2^63 is left
    // out with it.
    if (!(t > -9223372036854775808.0L && t < 9223372036854775808.0L)) {
      Fail(kOverflow);
      return 0;
    }
    return static_cast<std::int64_t>(t);
  }

  void NormalizeExpression(std::string& text) {
    // Every byte up to space is dropped, so blanks and control characters never split or join
    // operands.
    text.erase(std::remove_if(text.begin(), text.end(),
                              [](char c) { return static_cast<unsigned char>(c) <= 0x20; }),
               text.end());
    // These run before the leading sign is handled. For example, "5+-2" becomes "5-2", and "3*-2"
    // becomes "3*~2", so the '-' after an operator is read as a sign.
    ReplaceAll(text, "+-", "-");
    ReplaceAll(text, "-+", "-");
    ReplaceAll(text, "*-", "*~");
    ReplaceAll(text, "^-", "^~");
    ReplaceAll(text, "^+", "^");
    ReplaceAll(text, "*+", "*");
    ReplaceAll(text, "/-", "/~");
    ReplaceAll(text, "/+", "/");
    if (text.empty()) {
      Fail(kEmpty);
      return;
    }
    // A leading '-' is a sign, not a difference, so it becomes the mark; a leading '+' is dropped.
    if (text.front() == '-')
      text.front() = kMinus;
    else if (text.front() == '+')
      text.erase(0, 1);
    // Exponents of decimal numbers: 1E+5, 1E-5.
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
      if ((text[i] != 'E' && text[i] != 'e') || !IsDigit(text[i - 1])) continue;
      if (text[i + 1] == '+')
        text.erase(i + 1, 1);
      else if (text[i + 1] == '-')
        text[i + 1] = kMinus;
    }
  }

  long double ReduceExpression(std::string& text) {
    // Fixed order: powers before bitwise operations, divisions before products, differences
    // before sums; each result is written back with 10 significant digits.
    static constexpr char kPasses[] = {'!', '^', '&', '|', '#', '%', '/', '*', '-', '+'};
    // Each operator is searched again from the start after every replacement, until none of it is
    // left.
    for (char op : kPasses) {
      for (std::size_t at = text.find(op); at != std::string::npos && error_ == kNoError;
           at = text.find(op)) {
        std::size_t left = at;
        // '!' takes only a right operand, so its left bound stays at the operator.
        if (op != '!')
          while (left > 0 && !IsOperator(text[left - 1])) --left;
        std::size_t right = at + 1;
        while (right < text.size() && !IsOperator(text[right])) ++right;
        if (op != '!' && left == at) {
          Fail(kNoLeftOperand);
          break;
        }
        if (right == at + 1) {
          Fail(kNoRightOperand);
          break;
        }
        // For example, "2*~3" gives a = 2 and b = -3; the product -6 is written back as "~6".
        const long double a = op == '!' ? 0 : ParseOperand(text.substr(left, at - left));
        const long double b = ParseOperand(text.substr(at + 1, right - at - 1));
        if (error_ != kNoError) break;
        const long double r = Operate(op, a, b);
        if (error_ != kNoError) break;
        // A negative difference such as 1-3 is written back as "~2", so the '-' pass does not find
        // it again.
        text.replace(left, right - left, WriteBack(r));
      }
      if (error_ != kNoError) return 0;
    }
    // The text now holds a single operand, whose marks become ordinary minus signs for
    // ParseOperand.
    ReplaceChar(text, kMinus, '-');
    return ParseOperand(text);
  }

  long double Operate(char op, long double a, long double b) {
    switch (op) {
      case '!':
        // For example, !0 gives ~0 = -1.
        return ~ToInt32(b);
      case '^':
        if (b < 0) {
          Fail(kPower);
          return 0;
        }
        return Checked(std::pow(a, b), kPower);  // a negative base with a fractional exponent
      case '&':
        // The operands go through ToInt32, so values above 2^31 - 1 take part as their 32-bit
        // pattern.
        return ToInt32(a) & ToInt32(b);
      case '|':
        return ToInt32(a) | ToInt32(b);
      case '#':
        return ToInt32(a) ^ ToInt32(b);
      case '%': {
        const std::int64_t l = ToInt64(a);
        const std::int64_t r = ToInt64(b);
        if (error_ != kNoError) return 0;
        if (r == 0) {
          Fail(kDivisor);
          return 0;
        }
        // The remainder takes the sign of the left operand: -7 % 3 gives -1.
        return static_cast<long double>(l % r);
      }
      case '/':
        if (b == 0) {
          Fail(kDivisor);
          return 0;
        }
        return Checked(a / b);
      case '*':
        return Checked(a * b);
      case '-':
        return Checked(a - b);
      default:
        return Checked(a + b);
    }
  }

  // An operand is tried, in this order, as a variable, as PI or E, as a literal with a base
  // suffix, and then as a decimal number with an optional unit prefix.
  long double ParseOperand(std::string text) {
    long double sign = 1;
    if (!text.empty() && (text.front() == '-' || text.front() == kMinus)) {
      sign = -1;
      text.erase(0, 1);
    }
    if (!text.empty()) {
      // Only slots 1 through Count are searched, and Count is clamped to the slot range; slot 0 is
      // never read. Names must match exactly, including case.
      const int count = std::clamp(vars_.Count, 0, kCalculatorSlots - 1);
      for (int k = 1; k <= count; ++k)
        if (vars_.Name[static_cast<std::size_t>(k)] == text)
          return Checked(sign * vars_.Value[static_cast<std::size_t>(k)]);
    }
    if (toolkit::SameTextCI(text, "PI")) return sign * kPi;
    if (toolkit::SameTextCI(text, "E")) return sign * kE;

    if (!text.empty()) {
      const char suffix = text.back();
      // Only the lowercase suffixes b, o and h select a base. These are checked before the unit
      // prefixes, so a number ending in one of them is never scaled.
      const int base = suffix == 'b' ? 2 : suffix == 'o' ? 8 : suffix == 'h' ? 16 : 0;
      if (base != 0) {
        const auto v = ParseLiteral(std::string_view(text).substr(0, text.size() - 1), base);
        if (!v) {
          Fail(base == 2 ? kBinary : base == 8 ? kOctal : kHexadecimal);
          return 0;
        }
        return Checked(sign * *v);
      }
    }

    long double scale = 1;
    if (!text.empty()) {
      // For example, "4.7k" gives 4700, and "1.5u" gives 1.5E-6.
      switch (static_cast<unsigned char>(text.back())) {
        case 'G':
          scale = 1E9L;
          break;
        case 'M':
          scale = 1E6L;
          break;
        case 'T':
          scale = 1E12L;
          break;
        case 'k':
          scale = 1E3L;
          break;
        case 'm':
          scale = 1E-3L;
          break;
        case 'u':
        case 0xB5:  // micro sign
          scale = 1E-6L;
          break;
        case 'n':
          scale = 1E-9L;
          break;
        case 'p':
          scale = 1E-12L;
          break;
        case 'f':
          scale = 1E-15L;
          break;
        default:
          break;
      }
      if (scale != 1) text.pop_back();
    }
    ReplaceChar(text, kMinus, '-');
    bool outOfRange = false;
    const auto v = ParseDecimal(text, outOfRange);
    if (!v) {
      Fail(outOfRange ? kOverflow : kCalc);
      return 0;
    }
    return Checked(sign * *v * scale);
  }

  // Applies the function whose name ends candidate (longest name first).
  bool ApplyFunction(std::string_view candidate, long double& value, std::size_t& length) {
    timeText_.clear();
    // Longer names are tried first, so "COSH" is found before "COS" and "LOG10" before "LOG".
    for (std::size_t n = 5; n >= 2; --n) {
      if (candidate.size() < n) continue;
      const std::string_view tail = candidate.substr(candidate.size() - n);
      for (std::string_view name : kNames) {
        if (name != tail) continue;
        length = n;
        value = Function(name, value);
        return true;
      }
    }
    return false;
  }

  long double Function(std::string_view name, long double v) {
    // LOG and LOG10 both give the base-10 logarithm; only LN gives the natural one.
    if (name == "LOG10" || name == "LOG" || name == "LN") {
      if (v <= 0) {
        Fail(kLogarithm);
        return 0;
      }
      return name == "LN" ? std::log(v) : std::log10(v);
    }
    if (name == "COTAN") {
      if (v <= 0) {
        Fail(kCotangent);
        return 0;
      }
      return Checked(1 / std::tan(v));
    }
    if (name == "SINH") return Checked(std::sinh(v));
    if (name == "COSH") return Checked(std::cosh(v));
    if (name == "TANH") return std::tanh(v);
    if (name == "ASIN" || name == "ACOS") {
      if (v < -1 || v > 1) {
        Fail(name == "ASIN" ? kArcSinus : kArcCosinus);
        return 0;
      }
      return name == "ASIN" ? std::asin(v) : std::acos(v);
    }
    if (name == "ATAN") return std::atan(v);
    if (name == "SIN") return std::sin(v);
    if (name == "COS") return std::cos(v);
    if (name == "TAN") return Checked(std::tan(v));
    if (name == "SQR") {
      if (v < 0) {
        Fail(kSquareRoot);
        return 0;
      }
      return std::sqrt(v);
    }
    if (name == "EXP") return Checked(std::exp(v));
    if (name == "ABS") return std::fabs(v);
    if (name == "SEC") {
      // The time text is no number, so its reduction failed: that failure, and only that one,
      // is taken back when the text reads as a time.
      const auto seconds = TimeTextToSeconds(lastOperand_);
      if (!seconds) {
        Fail(kCalc);
        return 0;
      }
      error_ = kNoError;
      return static_cast<long double>(*seconds);
    }
    // HMS: its argument is a number, so an error of the argument stays.
    if (error_ != kNoError) return 0;
    const std::int64_t seconds = ToInt64(v);
    if (error_ != kNoError) return 0;
    // For example, HMS(3725) sets the time text to "1h02mn05". The number itself passes on
    // unchanged, so the formula can go on using it.
    timeText_ = SecondsToTimeText(seconds);
    return v;
  }

  // The calculator keeps only a reference, so the variables must outlive it; Evaluate keeps them
  // alive for the whole call.
  const Variables& vars_;
  int error_ = kNoError;
  std::string lastOperand_;  // the innermost parenthesis as its reduction left it (SEC)
  std::string timeText_;     // written by HMS
};

}  // namespace

long double Evaluate(std::string& text, const Variables& variables) {
  // A new calculator for each call, so the error and time text of one formula never carry over to
  // the next.
  Calculator calculator(variables);
  return calculator.Evaluate(text);
}

long double Evaluate(std::string& text) {
  // A shared default-constructed Variables stands in when the caller gives none.
  static const Variables none;
  return Evaluate(text, none);
}

bool IsCalculatorName(std::string_view name) {
  // The comparison is case-insensitive, like the function lookup in Evaluate; variable names
  // themselves match only exactly.
  if (toolkit::SameTextCI(name, "PI") || toolkit::SameTextCI(name, "E")) return true;
  for (std::string_view f : kNames)
    if (toolkit::SameTextCI(name, f)) return true;
  return false;
}
