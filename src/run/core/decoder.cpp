#include "run/core/decoder.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "calc/calculator.h"
#include "frames/core/verification.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/xml_text.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// More '?' than this is a nonsense field size (a capture holds at most 1024 chips); the text
// stops there rather than growing without bound.
constexpr std::int64_t kMaxMissingShown = 4096;

int NibbleOf(std::string_view group) {
  int n = 0;
  for (char c : group) {
    if (c != '0' && c != '1') return -1;
    n = n * 2 + (c - '0');
  }
  return n;
}

// The value of a text of '0' and '1' (its last 64 bits), false when it holds anything else.
bool BitsValue(std::string_view bits, std::uint64_t& value) {
  static_assert(std::endian::native == std::endian::little, "the bits are read as words");
  std::uint64_t v = 0;
  std::size_t i = 0;
  for (; i + 8 <= bits.size(); i += 8) {
    std::uint64_t chars;
    std::memcpy(&chars, bits.data() + i, sizeof chars);
    chars ^= 0x3030303030303030u;  // '0' and '1' to 0 and 1
    if (chars & 0xFEFEFEFEFEFEFEFEu) return false;
    // The eight bits gathered in the top byte, the first character the highest bit.
    v = v << 8 | (chars * 0x8040201008040201u) >> 56;
  }
  for (; i < bits.size(); ++i) {
    const unsigned bit = static_cast<unsigned char>(bits[i]) - unsigned{'0'};
    if (bit > 1) return false;
    v = v * 2 + bit;
  }
  value = v;
  return true;
}

std::string HexText(std::uint64_t value, int minDigits) {
  char buf[17];
  int n = 0;
  do {
    buf[n++] = kHexDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::string out(static_cast<std::size_t>(std::max(0, minDigits - n)), '0');
  while (n > 0) out += buf[--n];
  return out;
}

// A whole decimal number: sign, digits and at most one '.'. Hexadecimal texts such as "1E5"
// and table words must not be taken for values.
bool ParseDecimal(std::string_view text, double& value) {
  if (text.empty() || text.front() == '[') return false;
  std::size_t i = (text.front() == '-' || text.front() == '+') ? 1 : 0;
  bool digit = false, point = false;
  for (std::size_t k = i; k < text.size(); ++k) {
    const char c = text[k];
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  const char* first = text.data() + (text.front() == '+' ? 1 : 0);
  const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// nameU="unit" after a value with a unit.
void AppendUnit(std::string& row, const std::string& name, const std::string& unit) {
  row += name;
  row += "U=\"";
  toolkit::AppendXmlEscaped(row, unit);
  row += "\" ";
}

bool IsCheckField(const std::string& name) {
  return name == "CKS" || name == "CRC";
}

// The digits of magnitude * 10^digits rounded half up, when they fit in 64 bits. A double is
// m * 2^e exactly: for the values fields have, m * 10^digits fits in 128 bits and the rounding
// is done on integers, exact and far cheaper than printing the decimals.
bool ScaledDigits(double magnitude, int digits, std::uint64_t& scaled) {
  __extension__ using Wide = unsigned __int128;
  std::uint64_t bits;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52 & 0x7FF);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t m = biased == 0 ? fraction : fraction | std::uint64_t{1} << 52;
  const int e = (biased == 0 ? 1 : biased) - 1075;
  std::uint64_t power = 1;
  for (int i = 0; i < digits; ++i) power *= 10;
  Wide q;
  if (e >= 0) {
    if (e > 10) return false;  // m * 2^e could pass 2^64
    q = (Wide{m} << e) * power;
  } else {
    const int k = -e;
    const Wide n = Wide{m} * power;  // below 2^113
    if (k >= 128) {
      q = 0;  // below 2^-15 of a unit of the last digit
    } else {
      q = n >> k;
      if ((n & ((Wide{1} << k) - 1)) >= Wide{1} << (k - 1)) ++q;
    }
  }
  if (q > ~std::uint64_t{0}) return false;
  scaled = static_cast<std::uint64_t>(q);
  return true;
}

}  // namespace

std::string FormatFixed(double value, int digits, int width) {
  digits = std::clamp(digits, 0, 18);
  std::string out;
  std::uint64_t scaled = 0;
  if (std::isnan(value)) {
    out = "NAN";
  } else if (std::isinf(value)) {
    out = value < 0 ? "-INF" : "INF";
  } else if (ScaledDigits(std::fabs(value), digits, scaled)) {
    // The digits, with zeros in front up to one before the decimal point.
    char buf[48];
    const std::size_t least = static_cast<std::size_t>(digits) + 1;
    char* first = buf + least;
    char* const end = std::to_chars(first, buf + sizeof buf, scaled).ptr;
    if (static_cast<std::size_t>(end - first) < least) {
      first = end - least;
      std::fill(first, buf + least, '0');
    }
    const std::size_t intDigits = static_cast<std::size_t>(end - first - digits);
    out.reserve(intDigits + least + 2 + static_cast<std::size_t>(std::max(0, width)));
    // A value that rounds to zero is written without a sign.
    if (value < 0 && scaled != 0) out += '-';
    out.append(first, intDigits);
    if (digits > 0) {
      out += '.';
      out.append(first + intDigits, static_cast<std::size_t>(digits));
    }
  } else {
    // Forty digits beyond the kept ones are exact enough to tell a true tie (0.125, 2.5) from
    // a double just below or above it; the rounding is then done here, half away from zero.
    char buf[400];  // the largest double has 309 integer digits
    const int precision = digits + 40;
    const auto res =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, precision);
    // The kept digits go together in buf, the integer ones then the decimals, over the '.'.
    char* const dot = std::find(buf, res.ptr, '.');
    const std::size_t intDigits = static_cast<std::size_t>(dot - buf);
    const std::size_t kept = intDigits + static_cast<std::size_t>(digits);
    const bool up = dot[1 + digits] >= '5';
    std::memmove(dot, dot + 1, static_cast<std::size_t>(digits));
    bool carry = false;  // all nines rounded up: a '1' in front
    if (up) {
      std::size_t k = kept;
      while (k > 0 && buf[k - 1] == '9') buf[--k] = '0';
      if (k == 0)
        carry = true;
      else
        ++buf[k - 1];
    }
    out.reserve(kept + 4 + static_cast<std::size_t>(std::max(0, width)));
    // A value that rounds to zero is written without a sign.
    if (value < 0 && (carry || std::any_of(buf, buf + kept, [](char c) { return c != '0'; })))
      out += '-';
    if (carry) out += '1';
    out.append(buf, intDigits);
    if (digits > 0) {
      out += '.';
      out.append(buf + intDigits, static_cast<std::size_t>(digits));
    }
  }
  if (static_cast<int>(out.size()) < width)
    out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

void AppendAttribute(std::string& row, std::string_view name, std::string_view value) {
  row += name;
  row += "=\"";
  toolkit::AppendXmlEscaped(row, value);
  row += "\" ";
}

FrameDecoder::FrameDecoder(const TABLE_FIELD& tables, Variables& calculator)
    : Tables(&tables),
      Calculator(&calculator),
      PerformanceCounter([] {
        return static_cast<std::int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                             std::chrono::steady_clock::now().time_since_epoch())
                                             .count());
      }),
      PerformanceFrequency(1'000'000'000) {}

void FrameDecoder::DecodeSymbols(TRXREC& rec) const {
  rec.Symbols += 'X';
  std::string& bits = rec.Bits;
  bits.clear();
  const std::string& sym = rec.Symbols;
  // The bits are written through a pointer into room made beforehand: appending one character
  // at a time costs more than the decoding itself.
  if (rec.CodingIndex == 3) {
    // Groups of three chips, the last one filled with '0'.
    bits.resize((sym.size() + 2) / 3);
    char* out = bits.data();
    for (std::size_t i = 0; i < sym.size(); i += 3) {
      char group[3] = {'0', '0', '0'};
      sym.copy(group, 3, i);
      const std::string_view chip(group, 3);
      *out++ = chip == Settings.Pwm0 ? '0' : chip == Settings.Pwm1 ? '1' : 'X';
    }
  } else if (rec.CodingIndex <= 2) {
    // The bit of a pair of chips by coding, first chip and second chip ('0', '1', other); a
    // pair whose first chip is neither gives none.
    static constexpr char kPairs[3][2][3] = {
        {{'S', '0', '0'}, {'1', 'M', 'M'}},
        {{'S', '1', '1'}, {'0', 'M', 'M'}},
        {{'1', '0', '1'}, {'0', '1', '1'}},
    };
    const auto& pairs = kPairs[rec.CodingIndex];
    const std::size_t n = sym.size() & ~std::size_t{1};
    bits.resize(n / 2);
    const char* in = sym.data();
    char* const first = bits.data();
    char* out = first;
    const char plain[4] = {pairs[0][0], pairs[0][1], pairs[1][0], pairs[1][1]};
    std::size_t i = 0;
    // Eight chips at a time while they are all '0' or '1', as a capture mostly is.
    static_assert(std::endian::native == std::endian::little, "the chips are read as words");
    for (; i + 8 <= n; i += 8) {
      std::uint64_t chips;
      std::memcpy(&chips, in + i, sizeof chips);
      chips ^= 0x3030303030303030u;  // '0' and '1' to 0 and 1
      if (chips & 0xFEFEFEFEFEFEFEFEu) break;
      // 2 * first + second of each pair, in the even bytes (the first chip is the lowest).
      const std::uint64_t pair =
          (chips & 0x00FF00FF00FF00FFu) << 1 | (chips >> 8 & 0x00FF00FF00FF00FFu);
      for (int k = 0; k < 4; ++k) *out++ = plain[pair >> (16 * k) & 3];
    }
    for (; i < n; i += 2) {
      const unsigned a = static_cast<unsigned char>(in[i]) - unsigned{'0'};
      if (a > 1) continue;
      const char b = in[i + 1];
      *out++ = pairs[a][b == '0' ? 0 : b == '1' ? 1 : 2];
    }
    bits.resize(static_cast<std::size_t>(out - first));
  }

  const std::string& p = rec.ProcessingLetters;
  if (bits.size() >= 2 && p.size() >= 3 && p[0] == 'E') {
    if (p[2] == 'I') bits[0] = bits[0] == '0' ? '1' : '0';
    if (p[1] == 'G') {
      for (std::size_t i = 1; i < bits.size(); ++i) {
        if (bits[i - 1] != '1') continue;
        if (bits[i] == '0')
          bits[i] = '1';
        else if (bits[i] == '1')
          bits[i] = '0';
      }
    }
  }

  // A group of four bits is one digit, any other group stands in brackets as it is.
  std::string& hex = rec.FrameHex;
  hex.resize((bits.size() + 3) / 4 * 6);
  char* const first = hex.data();
  char* out = first;
  for (std::size_t i = 0; i < bits.size(); i += 4) {
    if (i + 4 <= bits.size()) {
      std::uint32_t g;
      std::memcpy(&g, bits.data() + i, sizeof g);
      g ^= 0x30303030u;  // '0' and '1' to 0 and 1, the first bit the lowest
      if (!(g & 0xFEFEFEFEu)) {
        *out++ = kHexDigits[(g << 3 & 8) | (g >> 6 & 4) | (g >> 15 & 2) | (g >> 24 & 1)];
        continue;
      }
    }
    const std::string_view group = std::string_view(bits).substr(i, 4);
    const int n = group.size() == 4 ? NibbleOf(group) : -1;
    if (n >= 0) {
      *out++ = kHexDigits[n];
    } else {
      *out++ = '[';
      out = std::copy(group.begin(), group.end(), out);
      *out++ = ']';
    }
  }
  hex.resize(static_cast<std::size_t>(out - first));
}

std::string FrameDecoder::FieldValue(TRXREC& rec, int field, int firstBit1Based) {
  return FieldText(rec, field, firstBit1Based);
}

std::string FrameDecoder::FieldText(TRXREC& rec, int field, std::int64_t firstBit) {
  ContentMismatch = false;
  lastFieldClean_ = false;
  if (field < 0 || field >= kMaxFields) {
    LastFieldText.clear();
    return {};
  }
  const std::int64_t size = std::max(0, rec.FieldSize[static_cast<std::size_t>(field)]);
  const std::int64_t start = std::max<std::int64_t>(0, firstBit - 1);
  std::string_view s;
  if (start < static_cast<std::int64_t>(rec.Bits.size()))
    s = std::string_view(rec.Bits).substr(static_cast<std::size_t>(start),
                                          static_cast<std::size_t>(size));

  std::string text;
  if (static_cast<std::int64_t>(s.size()) < size) {
    const std::int64_t missing =
        std::min(size - static_cast<std::int64_t>(s.size()), kMaxMissingShown);
    text = "[";
    text += s;
    text.append(static_cast<std::size_t>(missing), '?');
    text += ']';
    LastFieldText = text;
    return text;
  }

  // The value accumulates in 64 bits: a 32-bit field such as FFFFFFFF must stay positive so
  // that it never indexes a table from the end.
  std::uint64_t v = 0;
  bool clean = false;
  double wide = 0;
  bool wideValue = false;
  // Groups of four from the end: the first is filled with '0' in front.
  const std::size_t pad = (4 - s.size() % 4) % 4;
  std::uint64_t bitsValue = 0;
  if (!s.empty() && s.size() <= 64 && BitsValue(s, bitsValue)) {
    // Only bits, as nearly every field, and no more than the value holds: its digits.
    v = bitsValue;
    const std::size_t digits = (s.size() + pad) / 4;
    text.resize(digits);
    for (std::size_t k = 0; k < digits; ++k) text[digits - 1 - k] = kHexDigits[v >> (4 * k) & 0xF];
    clean = true;
  } else if (!s.empty() &&
             std::all_of(s.begin(), s.end(), [](char c) { return c == '0' || c == '1'; })) {
    // Only bits, more than the value holds (a field shown in hexadecimal, a data block under a
    // CRC): the digits are built nibble by nibble; the value keeps the last 64 bits, and the
    // calculator is given the whole as near as a double comes.
    text.resize((s.size() + pad) / 4);
    char* out = text.data();
    unsigned nibble = 0;
    std::size_t inGroup = pad;
    for (const char c : s) {
      const unsigned bit = c == '1';
      nibble = nibble * 2 + bit;
      v = v * 2 + bit;
      wide = wide * 2 + bit;
      if (++inGroup == 4) {
        *out++ = kHexDigits[nibble];
        nibble = 0;
        inGroup = 0;
      }
    }
    clean = true;
    wideValue = true;
  } else if (s.find_first_of("01") != std::string_view::npos) {
    clean = true;
    text.reserve((s.size() + pad) / 4);
    for (std::size_t i = 0; i < s.size() + pad; i += 4) {
      char groupChars[4] = {'0', '0', '0', '0'};
      const std::size_t from = i == 0 ? pad : 0;
      std::copy_n(s.data() + i + from - pad, 4 - from, groupChars + from);
      const std::string_view group(groupChars, 4);
      const int n = NibbleOf(group);
      if (n >= 0) {
        v = v * 16 + static_cast<std::uint64_t>(n);
        text += kHexDigits[n];
      } else {
        text += '[';
        text += group;
        text += ']';
        v = 0;
        clean = false;
      }
    }
  } else {
    text = s;
  }

  const std::size_t f = static_cast<std::size_t>(field);
  double value = wideValue ? wide : static_cast<double>(v);
  // A field that holds marker bits has no value: scaling or looking up the partial value would
  // show a plausible number for a broken frame, so its raw text stays.
  if (clean) {
    const int table = rec.FieldTable[f];
    if (table >= 0) {
      const std::vector<std::string>* lines =
          table < kMaxTableFiles ? &Tables->Lists[static_cast<std::size_t>(table)] : nullptr;
      if (lines && v < lines->size())
        text = (*lines)[static_cast<std::size_t>(v)];
      else
        text = "{" + text + "}";
    } else if (!rec.FieldUnit[f].empty()) {
      value = value * rec.FieldResolution[f] + rec.FieldOffset[f];
      text = FormatFixed(value, Settings.DisplayedDigits);
    }
  }
  lastFieldClean_ = clean;
  LastFieldRaw = v;
  LastFieldValue = value;
  LastFieldText = text;

  if (Settings.RejectBadContent && rec.HasContentFilter && !rec.FieldContent[f].empty() &&
      rec.FieldContent[f] != text)
    ContentMismatch = true;
  return text;
}

std::string FrameDecoder::ComputedValue(TRXREC& rec, int k) {
  if (k < 0 || k >= kMaxComputedFields) return "ERROR";
  const std::size_t c = static_cast<std::size_t>(k);
  std::string text = rec.ComputedFormula[c];
  Evaluate(text, *Calculator);
  if (text.empty() || text.starts_with("ER")) return "ERROR";
  if (rec.HasComputedContent && !rec.ComputedContent[c].empty() && rec.ComputedContent[c] != text)
    return {};
  return text;
}

bool FrameDecoder::IDInFilterList(const std::string& id) const {
  return std::find(Settings.IdFilterList.begin(), Settings.IdFilterList.end(), id) !=
         Settings.IdFilterList.end();
}

bool FrameDecoder::CheckValue(const TRXREC& rec, int& value) {
  std::string& mask = checkMask_;
  mask.assign(rec.PreambleMask).append(rec.DataMask);
  std::string& data = checkHex_;
  data.assign(rec.PreambleHex).append(rec.FrameHex);
  const bool masked = rec.Cks2Bits ? verification::ApplyMask2Bits(mask, data, checkData_)
                                   : verification::ApplyMask(mask, data, checkData_);
  if (!masked) return false;
  switch (rec.CksMethod) {
    case 0:
      value = verification::ChecksumXor(checkData_, rec.CksNot);
      return true;
    case 1:
      value = verification::ChecksumAdd(checkData_, rec.CksNot) & (rec.Cks2Bits ? 0x3 : 0xFF);
      return true;
    case 2:
      if (rec.CrcSize == 8) {
        if (crc8Poly_ != rec.CrcPoly)
          verification::BuildCrc8Table(crc8Poly_ = rec.CrcPoly, crc8Table_);
        value = verification::Crc8FromTable(checkData_, rec.CrcB, rec.CrcInit, rec.CrcXorOut,
                                            crc8Table_);
      } else {
        if (crc16Poly_ != rec.CrcPoly)
          verification::BuildCrc16Table(crc16Poly_ = rec.CrcPoly, crc16Table_);
        value = verification::Crc16FromTable(checkData_, rec.CrcB, rec.CrcInit, rec.CrcXorOut,
                                             crc16Table_);
      }
      return true;
    default:
      return false;
  }
}

bool FrameDecoder::DecodeFrame(TRXREC& rec, int channel) {
  std::string& row = rec.RowText;
  // The record's room is kept from frame to frame: a row of a dozen fields grows once.
  row.clear();
  row.reserve(512);
  if (TimePrefix) row += TimePrefix(&rec);

  // Channel="E-name" or "<n>-name".
  row += "Channel=\"";
  if (channel == 0) {
    row += 'E';
  } else {
    char digits[12];
    row.append(digits, std::to_chars(digits, digits + sizeof digits, channel).ptr);
  }
  row += '-';
  if (channel >= 0 && channel < 4)
    toolkit::AppendXmlEscaped(row, Settings.ReceiverNames[static_cast<std::size_t>(channel)]);
  row += "\" ";
  AppendAttribute(row, "Desc", rec.DescriptionName);
  if (rec.DescriptionName == "ContentFrame") {
    const std::int64_t now = PerformanceCounter ? PerformanceCounter() : 0;
    const std::int64_t d = now - ContentFrameCounter;
    const std::int64_t f = PerformanceFrequency;
    // Split so that the product by 1000 cannot overflow on a large counter.
    const std::int64_t ms = f > 0 ? d / f * 1000 + d % f * 1000 / f : 0;
    ContentFrameCounter = now;
    row += " <" + std::to_string(ms) + "> ";
  }
  AppendAttribute(row, "Hex", rec.FrameHex);
  rec.RowPrefixLength = static_cast<int>(row.size());

  TAlertState* alert = AlertState && AlertState->Active ? AlertState : nullptr;
  bool warningNow = false, alertNow = false, watchSeen = false;
  std::string valueText;
  std::string expected;
  bool checkFieldSeen = false;
  std::string localId;
  rec.DisplayText.clear();
  rec.PendingIdSet = false;
  rec.PendingIdText.clear();
  rec.PendingWatchSeen = false;
  rec.PendingLastId.clear();
  rec.PendingWarning = false;
  rec.PendingAlert = false;
  rec.PendingValueText.clear();
  if (AlertState) AlertState->WarningNow = AlertState->AlertNow = false;
  TFrameGraphic& graphic = CurrentCandidate >= 0 && CurrentCandidate < kFrameGraphics
                               ? FrameGraphics[static_cast<std::size_t>(CurrentCandidate)]
                               : spareGraphic_;
  graphic.ExtraCount = 0;
  graphic.Shown.fill(false);

  int check = 0;
  const bool checkKnown = rec.CksEnabled && CheckValue(rec, check);

  const auto show = [&](const std::string& name, const std::string& text, const std::string& unit,
                        char display) {
    if (display != 'P' && display != 'Y') return;
    // The value and its unit go in piece by piece: the texts keep their room between frames.
    std::string& shown = rec.DisplayText;
    shown += name;
    shown += "=\"";
    shown += text;
    shown += unit;
    shown += "\" ";
    std::string* value = nullptr;
    if (display == 'P') {
      graphic.FieldNames[0] = name;
      value = &graphic.FieldValues[0];
      graphic.PlotValue = text;
      graphic.Shown[0] = true;
    } else if (graphic.ExtraCount < 3) {
      const std::size_t e = static_cast<std::size_t>(++graphic.ExtraCount);
      graphic.FieldNames[e] = name;
      value = &graphic.FieldValues[e];
      graphic.Shown[e] = true;
    }
    if (value) value->assign(text).append(unit);
  };
  const auto watch = [&](const std::string& name, const std::string& text,
                         const std::string& unit) {
    if (!alert || (name != alert->Field1 && name != alert->Field2)) return;
    watchSeen = true;
    double v = 0;
    if (!ParseDecimal(text, v)) return;
    if ((alert->WarnAbove && v > alert->WarnThreshold) ||
        (alert->WarnBelow && v < alert->WarnThreshold)) {
      warningNow = true;
      valueText = text + unit;
    }
    if ((alert->AlertAbove && v > alert->AlertThreshold) ||
        (alert->AlertBelow && v < alert->AlertThreshold)) {
      alertNow = true;
      valueText = text + unit;
    }
  };

  if (rec.HasComputed) Calculator->Count = 0;
  const int fieldCount = std::clamp(rec.FieldCount, 0, kMaxFields);
  std::int64_t position = 1;
  for (int i = 0; i < fieldCount; ++i) {
    const std::size_t f = static_cast<std::size_t>(i);
    const std::string text = FieldText(rec, i, position);
    position += std::max(0, rec.FieldSize[f]);
    if (ContentMismatch) return false;
    const std::string& name = rec.FieldName[f];
    const std::string& unit = rec.FieldUnit[f];
    if (rec.HasComputed && i + 1 < kCalculatorSlots) {
      // A field without a value of its own must not lend a formula the previous field's value:
      // nameless, it makes a formula that uses it fail.
      Calculator->Name[f + 1] = lastFieldClean_ ? name : std::string();
      Calculator->Value[f + 1] = LastFieldValue;
      Calculator->Count = i + 1;
    }
    AppendAttribute(row, name, text);
    rec.FieldText[f] = text;
    if (!unit.empty()) AppendUnit(row, name, unit);
    if (IsCheckField(name)) {
      expected = text;
      checkFieldSeen = true;
      CksFieldSize = rec.FieldSize[f];
    }
    show(name, text, unit, rec.FieldDisplay[f]);
    if (name == "ID") {
      localId = text;
      rec.PendingIdSet = true;
      rec.PendingIdText = text;
    }
    watch(name, text, unit);
  }

  if (rec.HasComputed) {
    const int computedCount = std::clamp(rec.ComputedCount, 0, kMaxComputedFields);
    for (int k = 0; k < computedCount; ++k) {
      const std::size_t c = static_cast<std::size_t>(k);
      const std::string text = ComputedValue(rec, k);
      if (text.empty()) return false;
      const std::string& name = rec.ComputedName[c];
      const std::string& unit = rec.ComputedUnit[c];
      AppendAttribute(row, name, text);
      if (!unit.empty()) AppendUnit(row, name, unit);
      show(name, text, unit, rec.ComputedDisplay[c]);
      watch(name, text, unit);
    }
  }

  rec.CksGood = true;
  if (rec.CksEnabled) {
    std::string calc;
    if (checkKnown) {
      const int size = CksFieldSize;
      // 64 bits: a field of 32 bits or more keeps every bit of the value.
      const std::uint64_t mask =
          size <= 0 || size >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
      const std::uint64_t masked = static_cast<std::uint64_t>(check) & mask;
      calc = HexText(masked, size <= 4 ? 1 : size <= 8 ? 2 : size <= 12 ? 3 : 4);
    } else {
      // The frame's digits could not be read under the mask: nothing to compare with.
      calc = "ERROR";
    }
    AppendAttribute(row, "CKSCalc", calc);
    if (checkFieldSeen) {
      rec.CksGood = checkKnown && expected == calc;
      AppendAttribute(row, "CKSGood", rec.CksGood ? "1" : "0");
    }
  }

  if (Settings.LsePresent) {
    const bool optical = Settings.LseSensor == 'O';
    if (optical || Settings.LseSensor == 'M') {
      AppendAttribute(row, "CAngle", FormatFixed(rec.LseCAngle, 1, 3));
      AppendAttribute(row, "CAngleU", "deg");
      if (optical) {
        AppendAttribute(row, "CSpeed", FormatFixed(rec.LseCSpeed, 1, 3));
        AppendAttribute(row, "CSpeedU", "rpm");
      }
      AppendAttribute(row, "ASpeed", FormatFixed(rec.LseASpeed, 1, 3));
      AppendAttribute(row, "ASpeedU", "rpm");
      if (optical) AppendAttribute(row, "Rotation", rec.LseRotation ? "+" : "-");
    }
  }

  bool accepted = false;
  if (Settings.IdFilter == 0)
    accepted = true;
  else if (Settings.IdFilter == 1)
    accepted = !localId.empty() && IDInFilterList(localId);

  if (AlertState) {
    AlertState->WarningNow = warningNow;
    AlertState->AlertNow = alertNow;
  }
  if (alert && accepted && rec.CksGood) {
    rec.PendingWatchSeen = watchSeen;
    rec.PendingLastId = localId;
    rec.PendingWarning = warningNow;
    rec.PendingAlert = alertNow;
    if (warningNow || alertNow) rec.PendingValueText = valueText;
    if (warningNow) AppendAttribute(row, "Alert", alertNow ? "A" : "W");
  }
  return accepted;
}

void FrameDecoder::CommitRow(TRXREC& rec) {
  if (rec.PendingIdSet) rec.IdText = rec.PendingIdText;
  if (AlertState) {
    if (rec.PendingWatchSeen) {
      AlertState->FrameSeen = true;
      AlertState->TimeOutTicks = 0;
      AlertState->LastId = rec.PendingLastId;
    }
    if (rec.PendingWarning) AlertState->WarningLatched = true;
    if (rec.PendingAlert) AlertState->AlertLatched = true;
    if (rec.PendingWarning || rec.PendingAlert) AlertState->ValueText = rec.PendingValueText;
  }
  rec.PendingIdSet = false;
  rec.PendingWatchSeen = false;
  rec.PendingWarning = false;
  rec.PendingAlert = false;
}
