#include "platform/shared_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace platform {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string Reason(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

void* MapWhole(int fd, std::size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

}  // namespace

std::string SharedMemoryPath(const std::string& name) {
  const char* env = std::getenv("TELLAVIX_SM");
  const std::string chosen = env && *env ? env : name;
  return chosen.rfind('/', 0) == 0 ? chosen : "/" + chosen;
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)),
      objectSize_(std::exchange(other.objectSize_, 0)),
      owned_name_(std::move(other.owned_name_)) {
  other.owned_name_.clear();
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    fd_ = std::exchange(other.fd_, -1);
    objectSize_ = std::exchange(other.objectSize_, 0);
    owned_name_ = std::move(other.owned_name_);
    other.owned_name_.clear();
  }
  return *this;
}

SharedMemory::~SharedMemory() {
  Release();
}

void SharedMemory::Release() {
  if (data_) munmap(data_, size_);
  if (fd_ >= 0) close(fd_);
  if (!owned_name_.empty()) shm_unlink(owned_name_.c_str());
  data_ = nullptr;
  size_ = 0;
  fd_ = -1;
  objectSize_ = 0;
  owned_name_.clear();
}

bool SharedMemory::Create(const std::string& name, std::size_t size, std::string* error) {
  Release();
  int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0 && errno == EEXIST) {
    // Left by a crash: ours is replaced, another user's is not touched.
    const int old = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    struct stat st {};
    const bool ours = old >= 0 && fstat(old, &st) == 0 && st.st_uid == geteuid();
    if (old >= 0) close(old);
    if (!ours) {
      SetError(error, name + " exists and belongs to another user");
      return false;
    }
    shm_unlink(name.c_str());
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  }
  if (fd < 0) {
    SetError(error, Reason("shm_open " + name));
    return false;
  }
  owned_name_ = name;
  // The umask only removes bits; this makes the mode exactly 0600 whatever it is.
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    SetError(error, Reason("set-up of " + name));
    close(fd);
    Release();
    return false;
  }
  data_ = MapWhole(fd, size);
  if (!data_) {
    SetError(error, Reason("mmap " + name));
    close(fd);
    Release();
    return false;
  }
  size_ = size;
  fd_ = fd;
  objectSize_ = static_cast<long long>(size);
  return true;
}

bool SharedMemory::Intact() const {
  struct stat st {};
  return fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_size == objectSize_;
}

SharedMemory::Outcome SharedMemory::Open(const std::string& name, std::size_t size,
                                         std::string* error) {
  Release();
  const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    SetError(error, Reason("shm_open " + name));
    return errno == ENOENT ? Outcome::NotFound : Outcome::Refused;
  }
  struct stat st {};
  Outcome outcome = Outcome::Mapped;
  if (fstat(fd, &st) != 0) {
    SetError(error, Reason("fstat " + name));
    outcome = Outcome::Refused;
  } else if (st.st_uid != geteuid()) {
    SetError(error, name + " belongs to another user");
    outcome = Outcome::Refused;
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    SetError(error, name + " is open to group or others");
    outcome = Outcome::Refused;
  } else if (st.st_size < static_cast<off_t>(size)) {
    SetError(error, name + " is smaller than " + std::to_string(size) + " bytes");
    outcome = Outcome::Refused;
  } else if (!(data_ = MapWhole(fd, size))) {
    SetError(error, Reason("mmap " + name));
    outcome = Outcome::Refused;
  } else {
    size_ = size;
    fd_ = fd;
    objectSize_ = static_cast<long long>(st.st_size);
    return outcome;
  }
  close(fd);
  return outcome;
}

}  // namespace platform
