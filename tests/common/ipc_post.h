// Posting one command into an IPC block as a peer does: inputs, the word, then Status with
// release ordering; the answer is Status read with acquire ordering once it is no longer 'c'.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/ipc_block.h"

namespace ipctest {

// Fills the inputs of one command (the word is written after it).
using Inputs = std::function<void(IpcBlock&)>;

inline void PostOnly(IpcBlock& b, const std::string& word, const Inputs& inputs = {}) {
  if (inputs) inputs(b);
  ipc::WriteText(b.Command, word);
  ipc::StoreStatus(b, ipc::kPosted);
}

// Waits for the answer; wait() runs between polls (the server's loop when it is in this
// process, a short sleep when it is another). Nothing when the time-out passed first.
inline std::optional<std::uint8_t> AwaitAnswer(IpcBlock& b, std::chrono::milliseconds timeout,
                                               const std::function<void()>& wait) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::uint8_t status = ipc::LoadStatus(b);
    if (status != ipc::kPosted) return status;
    if (std::chrono::steady_clock::now() > end) return std::nullopt;
    wait();
  }
}

inline void Sleep() {
  std::this_thread::sleep_for(std::chrono::microseconds(50));
}

}  // namespace ipctest
