// The Admin password check on any stored line and typed text: it never accepts an empty text or
// line, always accepts the older form of the typed text, and survives any hash setting: a
// protected line it takes for damaged (a cost far above its own, a broken shape) it never accepts.
//
// Input: the older form's shift byte, the typed text up to LF, then the stored line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/password_file.h"
#include "common/fuzz_support.h"
#include "common/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int shift = data[0];
  const std::string_view rest = fuzz::Text(data + 1, size - 1);
  const std::size_t eol = rest.find('\n');
  if (eol == std::string_view::npos) return 0;
  const std::string typed(rest.substr(0, eol));
  const std::string stored(rest.substr(eol + 1));

  const bool match = PasswordMatches(typed, stored, shift);
  FUZZ_CHECK(!match || (!typed.empty() && !stored.empty()), "an empty text or line accepted");
  FUZZ_CHECK(!match || !PasswordLineDamaged(stored), "a damaged line accepted");
  const std::string older = OlderFormOf(typed, shift);
  FUZZ_CHECK(older.size() == typed.size(), "the older form's length");
  if (!typed.empty() && older.rfind("$y$", 0) != 0)
    FUZZ_CHECK(PasswordMatches(typed, older, shift), "the older form refused");
  return 0;
}
