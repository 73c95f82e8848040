#include "profile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "cvi.h"
#include "ini_text.h"
#include "numbers.h"
#include "whole_file.h"

namespace dorvik {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);  // also releases the flock
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Opens path and keeps it only when it is a regular file; the open itself never waits on a
// FIFO or a device (O_NONBLOCK, cleared afterwards). What is refused is said on the console, the
// call then reads its default or fails. The program has the same helper; this library links
// nothing of it.
int OpenRegular(const char* path, int flags, mode_t mode = 0) {
  const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    MessagePopup("Dorvik", (std::string("'") + path + "' is not a regular file").c_str());
    errno = EINVAL;
    return -1;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Lock(int fd, int how) {
  while (flock(fd, how) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char chunk[8192];
  off_t offset = 0;
  for (;;) {
    ssize_t n = pread(fd, chunk, sizeof chunk, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(chunk, static_cast<size_t>(n));
    offset += n;
  }
}

// Writes only from the first changed byte on. Room for a longer text is reserved first, so a
// full disk fails before any byte has changed.
bool WriteChanges(int fd, const std::string& old_text, const std::string& new_text) {
  size_t common = std::min(old_text.size(), new_text.size());
  size_t from = static_cast<size_t>(
      std::mismatch(old_text.begin(), old_text.begin() + static_cast<std::ptrdiff_t>(common),
                    new_text.begin())
          .first -
      old_text.begin());
  if (from == common && old_text.size() == new_text.size()) return true;
  if (new_text.size() > old_text.size()) {
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(old_text.size()),
                  static_cast<off_t>(new_text.size() - old_text.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
      return false;
  }
  for (size_t pos = from; pos < new_text.size();) {
    ssize_t n = pwrite(fd, new_text.data() + pos, new_text.size() - pos, static_cast<off_t>(pos));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    pos += static_cast<size_t>(n);
  }
  if (new_text.size() < old_text.size() && ftruncate(fd, static_cast<off_t>(new_text.size())) != 0)
    return false;
  return true;
}

// The process's umask, read without setting it: umask() would change it for the host's other
// threads meanwhile.
mode_t CurrentUmask() {
  std::optional<std::string> status;
  {
    FileDescriptor fd(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (fd.get() >= 0) status = ReadAll(fd.get());
  }
  const std::size_t at = status ? status->find("\nUmask:") : std::string::npos;
  if (at == std::string::npos) return 022;
  return static_cast<mode_t>(std::strtoul(status->c_str() + at + 7, nullptr, 8) & 0777);
}

std::string_view WithoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

}  // namespace

std::unique_lock<std::mutex> SerialiseCalls() {
  static std::mutex calls;
  return std::unique_lock<std::mutex>(calls);
}

std::optional<std::string> LoadIniFile(const char* path) {
  FileDescriptor fd(OpenRegular(path, O_RDONLY));
  if (fd.get() < 0) return std::nullopt;
  if (!Lock(fd.get(), LOCK_SH)) return std::nullopt;
  return ReadAll(fd.get());
}

bool UpdateIniFile(const char* path, const IniEdit& edit) {
  // A link keeps pointing at its file, which gets the new text.
  std::string target;
  if (!ResolveLinks(path, target)) return false;
  // A writer that renamed its file into place while this one waited for the lock leaves this one
  // holding the replaced file: it starts again on the new one.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    FileDescriptor fd(OpenRegular(target.c_str(), O_RDWR));
    if (fd.get() < 0) {
      if (errno != ENOENT) return false;
      // A new file appears complete, or not at all.
      std::optional<std::string> text = edit(std::string());
      if (!text) return false;
      const Replaced created = ReplaceWhole(target, 0666 & ~CurrentUmask(), *text, /*create=*/true);
      if (created == Replaced::Exists) continue;
      return created == Replaced::Done;
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0 || (st.st_mode & S_IWUSR) == 0) return false;
    if (!Lock(fd.get(), LOCK_EX)) return false;
    struct stat now;
    if (stat(target.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
      continue;
    // Read after the lock: another process may have changed the file while we waited.
    std::optional<std::string> old_text = ReadAll(fd.get());
    if (!old_text) return false;
    std::optional<std::string> new_text = edit(*old_text);
    if (!new_text) return false;
    if (*new_text == *old_text) return true;
    const Replaced replaced = ReplaceWhole(target, st.st_mode & 07777, *new_text, false);
    // In a folder that takes no new file, the file is written in place as the last way.
    if (replaced == Replaced::NoTemporaryFile) return WriteChanges(fd.get(), *old_text, *new_text);
    return replaced == Replaced::Done;
  }
  return false;
}

std::optional<std::string> ProfileLookup(const char* section, const char* key, const char* path) {
  if (!section || !key || !path) return std::nullopt;
  std::optional<std::string> text = LoadIniFile(path);
  if (!text) return std::nullopt;
  std::optional<std::string> value = IniRawValue(*text, section, key);
  if (value && value->size() >= 2) {
    char q = value->front();
    if ((q == '"' || q == '\'') && value->back() == q) *value = value->substr(1, value->size() - 2);
  }
  return value;
}

size_t ProfileGetString(const char* section, const char* key, const char* dflt, char* out,
                        size_t size, const char* path) {
  if (size == 0) return 0;
  // The default is taken first: it may be the caller's output buffer itself.
  std::string value;
  if (std::optional<std::string> found = ProfileLookup(section, key, path))
    value = std::move(*found);
  else
    value = WithoutTrailingBlanks(dflt ? dflt : "");
  size_t n = std::min(value.size(), size - 1);
  std::memcpy(out, value.data(), n);
  out[n] = '\0';
  return n;
}

std::uint32_t ProfileGetInt(const char* section, const char* key, int dflt, const char* path) {
  std::optional<std::string> value = ProfileLookup(section, key, path);
  if (!value || value->empty()) return static_cast<std::uint32_t>(dflt);
  return LeadingInteger(*value);
}

std::string ProfileGetSection(const char* section, const char* path) {
  if (!section || !path) return std::string();
  std::optional<std::string> text = LoadIniFile(path);
  if (!text) return std::string();
  return IniSectionBuffer(*text, section);
}

bool ProfileWriteString(const char* section, const char* key, const char* value, const char* path) {
  if (!section || !key || !value || !path) return false;
  if (!IsWritableSectionName(section) || !IsWritableKey(key) || !IsWritableValue(value))
    return false;
  return UpdateIniFile(path, [&](const std::string& text) -> std::optional<std::string> {
    return WithIniValue(text, section, key, value);
  });
}

}  // namespace dorvik
