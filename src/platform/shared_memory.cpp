/*
 * Creates or opens a POSIX shared memory object and maps it whole, then reads and writes it only
 * inside Guarded. A page lost when another process shrinks the object then makes that access fail
 * instead of ending the process. Guarded records the mapping's range in a thread-local Guard and
 * sets a jump point. The SIGBUS handler, installed once, jumps back there when the fault lies in
 * that range; otherwise it passes the signal to the disposition it replaced. Create owns the name
 * and unlinks it in Release, while Open maps only an object of this user, closed to others and
 * large enough.
 */
#include "platform/shared_memory.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

namespace platform {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string Reason(const std::string& what) {
  // Reads errno as the call just before left it.
  return what + ": " + std::strerror(errno);
}

void* MapWhole(int fd, std::size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// A guarded access of this thread: the mapping it may touch and where it resumes when a page of
// it has gone. Another process may shrink the object at any moment, and no check of its size
// before an access can close that window: the touch itself must be able to fail.
struct Guard {
  sigjmp_buf resume;
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};
// Null outside a guarded access; being thread-local, it lets a fault on one thread find only that
// thread's own guard.
thread_local Guard* t_guard = nullptr;
// The disposition found at installation, which receives faults outside any guard.
struct sigaction g_previousBusError {};

void OnBusError(int sig, siginfo_t* info, void* context) {
  Guard* guard = t_guard;
  const auto at = reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr);
  // A fault at begin + 8 of a guarded mapping returns to its sigsetjmp; a fault at end or beyond
  // is treated as unguarded.
  if (guard && at >= guard->begin && at < guard->end) siglongjmp(guard->resume, 1);
  // Not a guarded access: what the handler before this one would have done.
  const struct sigaction& previous = g_previousBusError;
  // A previous SA_SIGINFO handler gets all three arguments, a plain one only the signal number.
  if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
    previous.sa_sigaction(sig, info, context);
  } else if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL &&
             previous.sa_handler != SIG_IGN) {
    previous.sa_handler(sig);
  } else {
    // The default action: the process ends by the signal once the handler returns.
    signal(sig, SIG_DFL);
    // A previous SIG_IGN also reaches this branch: the default is restored and raise ends the
    // process by SIGBUS once the handler returns.
    raise(sig);
  }
}

void InstallBusErrorHandler() {
  static std::once_flag once;
  // call_once installs the handler once per process, so g_previousBusError keeps the first
  // disposition and never this handler itself.
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    // SA_ONSTACK runs the handler on the thread's alternate signal stack where one is set.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_previousBusError);
  });
}

using Access = void (*)(void* context);

// Runs access with the mapping [base, base + size) guarded. The jump out of a fault skips only
// access and the copy it calls, which own nothing: plain copies and atomic byte accesses.
__attribute__((noinline)) bool Guarded(const void* base, std::size_t size, Access access,
                                       void* context) {
  InstallBusErrorHandler();
  Guard guard;
  guard.begin = reinterpret_cast<std::uintptr_t>(base);
  guard.end = guard.begin + size;
  // The 1 saves the signal mask, so the jump back also unblocks SIGBUS, which is blocked while the
  // handler runs.
  if (sigsetjmp(guard.resume, 1) != 0) {
    // After the jump, t_guard is cleared here, because the clearing after access never ran.
    t_guard = nullptr;
    return false;
  }
  t_guard = &guard;
  // The fences keep the compiler from moving the t_guard stores across the access that the handler
  // may interrupt.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  access(context);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  t_guard = nullptr;
  return true;
}

struct Copy {
  void* to;
  const void* from;
  std::size_t n;
};
void CopyBytes(void* context) {
  const Copy& c = *static_cast<Copy*>(context);
  std::memcpy(c.to, c.from, c.n);
}

struct Byte {
  std::uint8_t* at;
  std::uint8_t value;
};
void LoadAcquire(void* context) {
  Byte& b = *static_cast<Byte*>(context);
  b.value = std::atomic_ref<std::uint8_t>(*b.at).load(std::memory_order_acquire);
}
void StoreRelease(void* context) {
  Byte& b = *static_cast<Byte*>(context);
  std::atomic_ref<std::uint8_t>(*b.at).store(b.value, std::memory_order_release);
}
struct Exchange {
  std::uint8_t* at;
  std::uint8_t expected;
  std::uint8_t desired;
  bool done;
};
void ExchangeIfStill(void* context) {
  Exchange& e = *static_cast<Exchange*>(context);
  std::uint8_t seen = e.expected;
  // compare_exchange_strong does not fail spuriously, so false means the byte held another value,
  // which it keeps.
  e.done = std::atomic_ref<std::uint8_t>(*e.at).compare_exchange_strong(
      seen, e.desired, std::memory_order_acq_rel, std::memory_order_acquire);
}

}  // namespace

std::string SharedMemoryPath(const std::string& name) {
  const char* env = std::getenv("TELLAVIX_SM");
  const std::string chosen = env && *env ? env : name;
  // Example: the name "block" becomes "/block"; a non-empty TELLAVIX_SM takes the place of name.
  return chosen.rfind('/', 0) == 0 ? chosen : "/" + chosen;
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      fd_(std::exchange(other.fd_, -1)),
      objectSize_(std::exchange(other.objectSize_, 0)),
      owned_name_(std::move(other.owned_name_)) {
  // A moved-from string has a valid but unspecified value; clearing it keeps the source from
  // unlinking the name.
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
  // The fields are reset after unmap, close and unlink, so a second Release, or one on a
  // moved-from object, does nothing.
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
    // Ownership is judged by the object's uid against the effective uid; an object that cannot be
    // opened counts as another user's.
    const bool ours = old >= 0 && fstat(old, &st) == 0 && st.st_uid == geteuid();
    if (old >= 0) close(old);
    if (!ours) {
      SetError(error, name + " exists and belongs to another user");
      return false;
    }
    shm_unlink(name.c_str());
    // The second O_EXCL open fails if another process created the name in between; that failure is
    // reported below.
    fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
  }
  if (fd < 0) {
    SetError(error, Reason("shm_open " + name));
    return false;
  }
  // From here the name is owned, so each failure path below unlinks it through Release.
  owned_name_ = name;
  // The umask only removes bits; this makes the mode exactly 0600 whatever it is.
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
    SetError(error, Reason("set-up of " + name));
    // fd_ is not set yet, so fd is closed here and Release only unlinks.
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
  // A peer that resizes the object in either direction makes this false.
  return fd_ >= 0 && fstat(fd_, &st) == 0 && st.st_size == objectSize_;
}

bool SharedMemory::Read(std::size_t offset, void* to, std::size_t n) const {
  // offset is checked first, so size_ - offset cannot wrap. Example: size 64, offset 60, n 8 is
  // refused.
  if (!data_ || offset > size_ || n > size_ - offset) return false;
  Copy copy{to, static_cast<const char*>(data_) + offset, n};
  return Guarded(data_, size_, CopyBytes, &copy);
}

bool SharedMemory::Write(std::size_t offset, const void* from, std::size_t n) const {
  if (!data_ || offset > size_ || n > size_ - offset) return false;
  Copy copy{static_cast<char*>(data_) + offset, from, n};
  return Guarded(data_, size_, CopyBytes, &copy);
}

std::optional<std::uint8_t> SharedMemory::LoadByte(std::size_t offset) const {
  if (!data_ || offset >= size_) return std::nullopt;
  Byte byte{static_cast<std::uint8_t*>(data_) + offset, 0};
  if (!Guarded(data_, size_, LoadAcquire, &byte)) return std::nullopt;
  return byte.value;
}

bool SharedMemory::StoreByte(std::size_t offset, std::uint8_t value) const {
  if (!data_ || offset >= size_) return false;
  Byte byte{static_cast<std::uint8_t*>(data_) + offset, value};
  return Guarded(data_, size_, StoreRelease, &byte);
}

std::optional<bool> SharedMemory::ExchangeByte(std::size_t offset, std::uint8_t expected,
                                               std::uint8_t desired) const {
  if (!data_ || offset >= size_) return std::nullopt;
  Exchange exchange{static_cast<std::uint8_t*>(data_) + offset, expected, desired, false};
  // Three results: nullopt when the page is gone, false when the byte differed, and true when it
  // was exchanged.
  if (!Guarded(data_, size_, ExchangeIfStill, &exchange)) return std::nullopt;
  return exchange.done;
}

SharedMemory::Outcome SharedMemory::Open(const std::string& name, std::size_t size,
                                         std::string* error) {
  Release();
  const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) {
    SetError(error, Reason("shm_open " + name));
    // Only a missing name is NotFound; any other failure, permission included, is Refused.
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
  // Each refusal ends here with fd closed; data_ stays null unless mmap succeeded.
  close(fd);
  return outcome;
}

}  // namespace platform
