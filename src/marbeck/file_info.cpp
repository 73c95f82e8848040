/*
 * Wraps stat and chmod for marbeck: file size, regular-file test, and a read-only state defined by
 * the user, group and other write bits. Every call returns false when stat fails.
 */
#include "file_info.h"

#include <sys/stat.h>

namespace marbeck {

namespace {
constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;
}

bool GetFileInfo(const char* path, std::uint64_t* size) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

bool SetFileAttrs(const char* path, bool readOnly) {
  struct stat st;
  if (::stat(path, &st) != 0) return false;
  const mode_t mode = st.st_mode & 07777;
  const mode_t wanted = readOnly ? (mode & ~kWriteBits) : (mode | S_IWUSR);
  // Only the permission bits are compared; chmod is skipped when nothing changes, so an already
  // read-only file succeeds.
  return wanted == mode || ::chmod(path, wanted) == 0;
}

bool IsReadOnly(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && (st.st_mode & kWriteBits) == 0;
}

bool IsRegularFile(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace marbeck
