/*
 * ProgramFolder takes TELLAVIX_HOME without trailing slashes, or else the directory of
 * /proc/self/exe, or else ".". ProgramFile appends a name to that folder, and FileExists accepts
 * only regular files.
 */
#include "platform/program_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform {

std::string ProgramFolder() {
  if (const char* home = std::getenv("TELLAVIX_HOME"); home && *home) {
    std::string folder(home);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
  }
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string exe(buf, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  // Example: /opt/t/bin/app gives /opt/t/bin, /app gives /, and a path without a slash gives ".".
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : exe.substr(0, slash));
}

std::string ProgramFile(std::string_view name) {
  std::string folder = ProgramFolder();
  if (folder.empty() || folder.back() != '/') folder += '/';
  folder += name;
  return folder;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
