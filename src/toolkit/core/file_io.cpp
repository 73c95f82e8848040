#include "toolkit/core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <system_error>

namespace toolkit {
namespace {

constexpr const char* kNotRegular = "not a regular file";

std::string SystemReason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Opens path (flags as for open) and keeps it only when it is a regular file. The open itself
// does not wait: O_NONBLOCK is set for it and cleared afterwards.
int OpenRegular(const std::string& path, int flags, mode_t mode, FileReadResult& result) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    result.missing = errno == ENOENT;
    result.error = SystemReason(errno);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    result.notRegular = true;
    result.error = kNotRegular;
    return -1;
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    result.error = SystemReason(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, std::string_view bytes, off_t offset) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::pwrite(fd, p, left, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that path finally names: its symbolic links followed as an open would follow them.
// A link whose file does not exist yet names that file.
bool ResolveLinks(const std::string& path, std::string& out) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      out = p;
      return true;
    }
    std::string target(static_cast<std::size_t>(st.st_size) + 256, '\0');
    const ssize_t n = ::readlink(p.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) return false;
    target.resize(static_cast<std::size_t>(n));
    if (target.empty()) return false;
    p = target.front() == '/' ? target : FolderOf(p) + "/" + target;
  }
  return false;  // a loop of links
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string s(8, ' ');
  for (char& c : s) c = kChars[pick(random)];
  return s;
}

// Gives the unnamed file behind fd the name name.
bool LinkDescriptor(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  // Without /proc; this form needs a privilege most users lack.
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

enum class Outcome { Saved, Failed, NoTemporaryFile };

// An unnamed file vanishes with the process that writes it: a save killed half way leaves
// nothing. linkat cannot replace a name, so the complete file gets a fresh hidden name first
// and is then renamed over the target.
Outcome SaveThroughUnnamedFile(const std::string& target, mode_t mode, std::string_view bytes) {
  const std::string folder = FolderOf(target);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return Outcome::NoTemporaryFile;
  if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes, 0) || ::fsync(fd) != 0) {
    ::close(fd);
    return Outcome::Failed;
  }
  std::string hidden;
  bool linked = false;
  for (int attempt = 0; attempt < 16 && !linked; ++attempt) {
    hidden = folder + "/." + NameOf(target) + "." + RandomSuffix();
    linked = LinkDescriptor(fd, hidden);
    if (!linked && errno != EEXIST) break;
  }
  ::close(fd);
  if (!linked) return Outcome::NoTemporaryFile;
  if (::rename(hidden.c_str(), target.c_str()) != 0) {
    ::unlink(hidden.c_str());
    return Outcome::Failed;
  }
  return Outcome::Saved;
}

Outcome SaveThroughNamedFile(const std::string& target, mode_t mode, std::string_view bytes) {
  std::string tmp = target + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Outcome::NoTemporaryFile;
  bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes, 0) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok ? Outcome::Saved : Outcome::Failed;
}

// The last way, for a folder the user may not create files in: room is reserved first, so that
// a full disk fails before the first byte has changed.
bool SaveInPlace(const std::string& target, mode_t mode, std::string_view bytes) {
  FileReadResult opened;
  const int fd = OpenRegular(target, O_WRONLY | O_CREAT, mode, opened);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  const auto size = static_cast<off_t>(bytes.size());
  if (ok && size > st.st_size && ::fallocate(fd, 0, 0, size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    // A failed reservation may have grown the file: cut it back to what it held.
    const int cut = ::ftruncate(fd, st.st_size);
    static_cast<void>(cut);
    ok = false;
  }
  ok = ok && WriteAll(fd, bytes, 0) && ::ftruncate(fd, size) == 0 && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  return ok;
}

// Reads at most maxBytes; with refuseAbove, a file of more than maxBytes is refused instead.
FileReadResult ReadFile(const std::string& path, std::string& out, std::size_t maxBytes,
                        bool refuseAbove) {
  out.clear();
  FileReadResult result;
  const int fd = OpenRegularFile(path, result);
  if (fd < 0) return result;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (refuseAbove && size > maxBytes) {
      ::close(fd);
      result.tooLarge = true;
      result.error = TooLargeText(size, maxBytes);
      return result;
    }
    out.reserve(std::min(static_cast<std::size_t>(st.st_size), maxBytes));
  }
  // A file that grows while it is read is judged by what it holds then: one byte past the limit
  // tells.
  const std::size_t limit = maxBytes;
  if (refuseAbove) ++maxBytes;
  char buf[65536];
  result.ok = true;
  while (out.size() < maxBytes) {
    const std::size_t want = std::min(sizeof buf, maxBytes - out.size());
    const ssize_t n = ::read(fd, buf, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.ok = false;
      result.error = SystemReason(errno);
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (result.ok && refuseAbove && out.size() > limit) {
    result.ok = false;
    result.tooLarge = true;
    result.error = TooLargeText(out.size(), limit);
  }
  if (!result.ok) out.clear();
  return result;
}

}  // namespace

int OpenRegularFile(const std::string& path, FileReadResult& result) {
  result = {};
  if (path.empty()) {
    result.missing = true;
    result.error = SystemReason(ENOENT);
    return -1;
  }
  return OpenRegular(path, O_RDONLY, 0, result);
}

FileReadResult ReadRegularFile(const std::string& path, std::string& out, std::size_t maxBytes) {
  return ReadFile(path, out, maxBytes, false);
}

FileReadResult ReadRegularFileUpTo(const std::string& path, std::string& out, std::size_t limit) {
  return ReadFile(path, out, std::min(limit, std::string::npos - 1), true);
}

std::string TooLargeText(std::uint64_t size, std::uint64_t limit) {
  return "the file is too large (" + std::to_string(size) + " bytes, at most " +
         std::to_string(limit) + ")";
}

bool IsReadOnlyFile(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  std::string target;
  if (path.empty() || !ResolveLinks(path, target)) return false;
  mode_t mode;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    // A rename would replace a read-only file, a FIFO or a device; refuse them as an ordinary
    // open for writing would (root would otherwise write anything).
    if (!S_ISREG(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return false;
    mode = st.st_mode & 07777;
  } else {
    if (errno != ENOENT) return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  Outcome outcome = SaveThroughUnnamedFile(target, mode, bytes);
  if (outcome == Outcome::NoTemporaryFile) outcome = SaveThroughNamedFile(target, mode, bytes);
  if (outcome == Outcome::NoTemporaryFile) return SaveInPlace(target, mode, bytes);
  return outcome == Outcome::Saved;
}

}  // namespace toolkit
