#include "whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

namespace dorvik {
namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  off_t offset = 0;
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

// The complete file, its mode set and on disk before it gets a name.
bool Fill(int fd, mode_t mode, std::string_view bytes) {
  return ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
  std::string s(8, ' ');
  for (char& c : s) c = kChars[pick(random)];
  return s;
}

// Gives the unnamed file behind fd the name name; fails with EEXIST when the name is taken.
bool LinkDescriptor(int fd, const std::string& name) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  // Without /proc; this form needs a privilege most users lack.
  return ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0;
}

// An unnamed file vanishes with the process that writes it: a write killed half way leaves
// nothing. linkat cannot replace a name, so a file that replaces another gets a fresh hidden
// name first and is then renamed over the target; a new file is linked to its name directly.
Replaced ThroughUnnamedFile(const std::string& target, mode_t mode, std::string_view bytes,
                            bool create) {
  const std::string folder = FolderOf(target);
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (fd < 0) return Replaced::NoTemporaryFile;
  if (!Fill(fd, mode, bytes)) {
    ::close(fd);
    return Replaced::Failed;
  }
  if (create) {
    const bool linked = LinkDescriptor(fd, target);
    const int error = errno;
    ::close(fd);
    if (linked) return Replaced::Done;
    return error == EEXIST ? Replaced::Exists : Replaced::NoTemporaryFile;
  }
  std::string hidden;
  bool linked = false;
  for (int attempt = 0; attempt < 16 && !linked; ++attempt) {
    hidden = folder + "/." + NameOf(target) + "." + RandomSuffix();
    linked = LinkDescriptor(fd, hidden);
    if (!linked && errno != EEXIST) break;
  }
  ::close(fd);
  if (!linked) return Replaced::NoTemporaryFile;
  if (::rename(hidden.c_str(), target.c_str()) != 0) {
    ::unlink(hidden.c_str());
    return Replaced::Failed;
  }
  return Replaced::Done;
}

Replaced ThroughNamedFile(const std::string& target, mode_t mode, std::string_view bytes,
                          bool create) {
  std::string tmp = target + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return Replaced::NoTemporaryFile;
  bool ok = Fill(fd, mode, bytes);
  ok = (::close(fd) == 0) && ok;
  Replaced result = ok ? Replaced::Done : Replaced::Failed;
  if (ok && create) {
    // link, unlike rename, does not replace a file that appeared meanwhile.
    if (::link(tmp.c_str(), target.c_str()) != 0)
      result = errno == EEXIST ? Replaced::Exists : Replaced::Failed;
    ::unlink(tmp.c_str());
    return result;
  }
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) result = Replaced::Failed;
  if (result != Replaced::Done) ::unlink(tmp.c_str());
  return result;
}

}  // namespace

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

Replaced ReplaceWhole(const std::string& target, mode_t mode, std::string_view bytes, bool create) {
  const Replaced unnamed = ThroughUnnamedFile(target, mode, bytes, create);
  if (unnamed != Replaced::NoTemporaryFile) return unnamed;
  return ThroughNamedFile(target, mode, bytes, create);
}

}  // namespace dorvik
