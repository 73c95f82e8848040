// The update's settings file (<program>.upd) as the start-up check reads it: its Mode gives
// daily or never, its DateVerif decides whether a check is due at a given moment (due when it is
// no date, otherwise from the calendar day after it), and its PublicKey, in base64, decodes or is
// refused whatever it holds. A date the update writes is never due the same day and always the
// next.
//
// Input: the moment of the start (years from 1970, month, day, hour and minute, a byte each),
// then the text of the settings file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "common/fuzz_support.h"
#include "maintenance/update_rules.h"
#include "platform/signature.h"
#include "toolkit/core/ini_file.h"

namespace {

constexpr const char* kSection = "PARAMETERS";

std::tm Moment(const std::uint8_t* b) {
  std::tm t{};
  t.tm_year = 70 + b[0];
  t.tm_mon = b[1] % 12;
  t.tm_mday = 1 + b[2] % 28;
  t.tm_hour = b[3] % 24;
  t.tm_min = b[4] % 60;
  return t;
}

std::tm NextDay(const std::tm& t) {
  using namespace std::chrono;
  const sys_days today = year{t.tm_year + 1900} / month{static_cast<unsigned>(t.tm_mon + 1)} /
                         day{static_cast<unsigned>(t.tm_mday)};
  const year_month_day next{today + days{1}};
  std::tm n = t;
  n.tm_year = static_cast<int>(next.year()) - 1900;
  n.tm_mon = static_cast<int>(static_cast<unsigned>(next.month())) - 1;
  n.tm_mday = static_cast<int>(static_cast<unsigned>(next.day()));
  return n;
}

bool Digits(std::string_view text, std::size_t pos, std::size_t count, unsigned& value) {
  if (text.size() < pos + count) return false;
  value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

// The rule of the header, by the calendar: a day past the end of its month counts on into the
// next one.
bool ExpectedDue(std::string_view date, int mode, const std::tm& now) {
  using namespace std::chrono;
  if (mode == 4) return false;
  unsigned y = 0, m = 0, d = 0;
  if (!Digits(date, 0, 4, y) || !Digits(date, 5, 2, m) || !Digits(date, 8, 2, d) || m < 1 ||
      m > 12 || d < 1 || d > 31)
    return true;
  const sys_days checked = sys_days{year{static_cast<int>(y)} / month{m} / 1} + days{d - 1};
  const sys_days today = year{now.tm_year + 1900} / month{static_cast<unsigned>(now.tm_mon + 1)} /
                         day{static_cast<unsigned>(now.tm_mday)};
  return today > checked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const std::tm now = Moment(data);
  const std::string_view text(reinterpret_cast<const char*>(data + 5), size - 5);

  toolkit::IniFile ini;
  ini.SetText(text);
  const int mode = ModeFromSetting(ini.ReadInteger(kSection, "Mode", 4));
  FUZZ_CHECK(mode == 1 || mode == 4, "a mode of neither kind");
  const std::string dateVerif = ini.ReadString(kSection, "DateVerif", "?");
  FUZZ_CHECK(CheckDue(dateVerif, mode, now) == ExpectedDue(dateVerif, mode, now), dateVerif);
  FUZZ_CHECK(CheckDue(dateVerif, 1, now) == ExpectedDue(dateVerif, 1, now), dateVerif);

  // What the update writes after a check.
  const std::string written = FormatUpdateDate(now);
  FUZZ_CHECK(!CheckDue(written, 1, now), "due again the same day: " + written);
  FUZZ_CHECK(CheckDue(written, 1, NextDay(now)), "not due the next day: " + written);

  // The key decodes or is refused, whatever it holds.
  const std::string key = ini.ReadString(kSection, "PublicKey", "");
  const std::string digest = ini.ReadString(kSection, "Digest", "");
  const std::string signature = ini.ReadString(kSection, "Signature", "");
  platform::VerifyEd25519(key, digest, signature);
  platform::VerifyEd25519(key, text, text);
  return 0;
}
