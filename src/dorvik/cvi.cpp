#include "cvi.h"

#include <unistd.h>
#include <cerrno>
#include <string>

namespace dorvik {

void MessagePopup(const char* title, const char* message) {
  std::string line(title ? title : "");
  line.append(": ").append(message ? message : "").append("\n");
  // One write, so that lines of several threads or processes do not mix.
  for (size_t pos = 0; pos < line.size();) {
    ssize_t n = write(STDERR_FILENO, line.data() + pos, line.size() - pos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pos += static_cast<size_t>(n);
  }
}

void StringUpperCase(char* text) {
  if (!text) return;
  for (; *text; ++text) {
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

}  // namespace dorvik
