#include "app/password_file.h"

#include <crypt.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// The protected form is a yescrypt line, which begins with "$y$". An older-form line never
// begins with '$' with the default shift: only a control character (0x14), which no edit
// accepts, would become one.
constexpr std::string_view kProtectedPrefix = "$y$";

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// The settings field of a protected line: "j9T" of "$y$j9T$salt$hash" (flavour, N and r).
std::string_view SettingsField(std::string_view line) {
  const std::string_view rest = line.substr(kProtectedPrefix.size());
  const std::size_t end = rest.find('$');
  return end == std::string_view::npos ? std::string_view() : rest.substr(0, end);
}

// The settings fields of the costs this program accepts: its own, every lower one and
// kPasswordCostMargin steps above it. Taken from the hashing library, so they follow its default.
const std::set<std::string, std::less<>>& AcceptedSettings() {
  static const std::set<std::string, std::less<>> accepted = [] {
    constexpr int kHighestCount = 11;  // the library's highest yescrypt cost
    auto field = [](int count) {
      char salt[CRYPT_GENSALT_OUTPUT_SIZE];
      if (!crypt_gensalt_rn("$y$", static_cast<unsigned long>(count), nullptr, 0, salt,
                            sizeof salt))
        return std::string();
      return std::string(SettingsField(salt));
    };
    const std::string own = field(0);
    int ownCount = 0;
    for (int c = 1; c <= kHighestCount; ++c)
      if (field(c) == own) ownCount = c;
    std::set<std::string, std::less<>> fields{own};
    for (int c = 1; ownCount > 0 && c <= ownCount + kPasswordCostMargin && c <= kHighestCount; ++c)
      fields.insert(field(c));
    fields.erase(std::string());
    return fields;
  }();
  return accepted;
}

}  // namespace

bool PasswordLineDamaged(std::string_view storedLine) {
  if (storedLine.substr(0, kProtectedPrefix.size()) != kProtectedPrefix) return false;
  const std::string_view settings = SettingsField(storedLine);
  // What follows is the salt, '$' and the hash, neither empty.
  const std::string_view rest = storedLine.substr(kProtectedPrefix.size() + settings.size());
  const std::size_t dollar = rest.find('$', 1);
  const bool shaped = rest.size() > 1 && dollar != std::string_view::npos && dollar > 1 &&
                      dollar + 1 < rest.size() &&
                      rest.find('$', dollar + 1) == std::string_view::npos;
  return !shaped || AcceptedSettings().count(settings) == 0;
}

std::optional<std::string> ProtectPassword(std::string_view password) {
  char salt[CRYPT_GENSALT_OUTPUT_SIZE];
  if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt)) return std::nullopt;
  crypt_data data;
  std::memset(&data, 0, sizeof data);
  const std::string phrase(password);
  const char* hash = crypt_rn(phrase.c_str(), salt, &data, sizeof data);
  if (!hash || hash[0] == '*') return std::nullopt;
  return std::string(hash);
}

std::string OlderFormOf(std::string_view password, int olderShift) {
  std::string out(password);
  for (char& c : out) c = static_cast<char>(static_cast<unsigned char>(c) + olderShift);
  return out;
}

bool PasswordMatches(std::string_view typed, std::string_view storedLine, int olderShift) {
  if (typed.empty() || storedLine.empty()) return false;
  if (storedLine.substr(0, kProtectedPrefix.size()) == kProtectedPrefix) {
    // The cost comes from the file: a hostile one would take gigabytes and seconds per check.
    if (PasswordLineDamaged(storedLine)) return false;
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const std::string phrase(typed), setting(storedLine);
    const char* hash = crypt_rn(phrase.c_str(), setting.c_str(), &data, sizeof data);
    return hash && hash[0] != '*' && ConstantTimeEqual(hash, storedLine);
  }
  return ConstantTimeEqual(OlderFormOf(typed, olderShift), storedLine);
}
