// A named POSIX shared-memory object mapped whole, private to the user who runs the program.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// The object's name: "/" and the given name, or TELLAVIX_SM when it is set (so that programs
// run side by side, tests among them, each have their own).
std::string SharedMemoryPath(const std::string& name);

class SharedMemory {
 public:
  enum class Outcome { Mapped, NotFound, Refused };

  SharedMemory() = default;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  SharedMemory(SharedMemory&& other) noexcept;
  SharedMemory& operator=(SharedMemory&& other) noexcept;
  // Unmaps; removes the name too when this object created it.
  ~SharedMemory();

  // Creates the object with mode 0600 and maps it; a stale object of the same name left by this
  // user is replaced, one of another user is refused. The error says why when it fails.
  bool Create(const std::string& name, std::size_t size, std::string* error = nullptr);
  // Maps an existing object. Refused when it is smaller than size, owned by another user or open
  // to group or others: anyone else who could write it could drive this program.
  Outcome Open(const std::string& name, std::size_t size, std::string* error = nullptr);

  void* Data() const { return data_; }
  std::size_t Size() const { return size_; }
  // False once the object's size is no longer the one it had when it was mapped: another
  // process shrank (or grew) it, and touching a page past the new end would kill this one.
  // One fstat of the descriptor kept open for this.
  bool Intact() const;

 private:
  void Release();
  void* data_ = nullptr;
  std::size_t size_ = 0;
  int fd_ = -1;
  long long objectSize_ = 0;  // the object's size when it was mapped
  std::string owned_name_;    // set when Create made it
};

}  // namespace platform
