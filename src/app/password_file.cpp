#include "app/password_file.h"

#include <crypt.h>

#include <cstring>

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

}  // namespace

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
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const std::string phrase(typed), setting(storedLine);
    const char* hash = crypt_rn(phrase.c_str(), setting.c_str(), &data, sizeof data);
    return hash && hash[0] != '*' && ConstantTimeEqual(hash, storedLine);
  }
  return ConstantTimeEqual(OlderFormOf(typed, olderShift), storedLine);
}
