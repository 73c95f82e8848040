// The IPC command block shared with a peer process and the handshake on Status, for the
// program's own code. The layout is the public C header's (include/tellavix/ipc_block.h, which
// peers build against); docs/ipc.md is its reference.
//
// There is one command slot, so one peer drives the block at a time: two peers posting at once
// read each other's answers. Peers that must share one program agree on a claim outside the
// block, held from before the wait for a free Status to after the outputs are read (an
// exclusive flock on a lock file of their own, for example); the layout has no room for one and
// the server takes no part in it. The block keeps its size: the server ends IPC mode when it
// finds the size changed, or when a page of it went under one of its accesses.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "include/tellavix/ipc_block.h"

static_assert(alignof(IpcBlock) == 1);

namespace ipc {

inline constexpr const char* kBlockName = TELLAVIX_IPC_DEFAULT_NAME;
inline constexpr std::uint8_t kPosted = TELLAVIX_IPC_POSTED;
inline constexpr std::uint8_t kClear = TELLAVIX_IPC_CLEAR;
inline constexpr std::uint8_t kDone = TELLAVIX_IPC_DONE;
inline constexpr std::uint8_t kUnknownCommand = TELLAVIX_IPC_UNKNOWN_COMMAND;
inline constexpr std::uint8_t kFailed = TELLAVIX_IPC_FAILED;

inline std::uint8_t LoadStatus(IpcBlock& block) {
  return std::atomic_ref<std::uint8_t>(block.Status).load(std::memory_order_acquire);
}
inline void StoreStatus(IpcBlock& block, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(block.Status).store(value, std::memory_order_release);
}

// The text of a field up to its NUL, never past the field (a peer may leave no NUL).
template <std::size_t N>
std::string ReadText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}
// At most N-1 characters and a NUL.
template <std::size_t N>
void WriteText(char (&field)[N], std::string_view text) {
  const std::size_t n = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

}  // namespace ipc
