/* How long a test waits on the clock. A wait for something that must happen (a reply, a row, a
 * file, a process's end) follows the program's progress and gives up only at the hang limit:
 * minutes, so that it fails a test that hangs and never one that a loaded two-core machine under
 * the sanitizers makes slow. A wait that shows that something does NOT happen is short instead
 * (kQuietWindow or a figure of its own): a slow machine can only make it pass when it should
 * fail. The C host checks (tests/apidll/api_host_checks.c) include this header too; CMake
 * (hang_limit.cmake) sets ctest's limit on each test from it. */
#ifndef TESTS_COMMON_HANG_LIMIT_H
#define TESTS_COMMON_HANG_LIMIT_H

#define TESTWAIT_HANG_LIMIT_SECONDS 120

#ifdef __cplusplus
#include <chrono>

namespace testwait {

inline constexpr std::chrono::milliseconds kHangLimit =
    std::chrono::seconds(TESTWAIT_HANG_LIMIT_SECONDS);
// The same, for the helpers that count milliseconds in an int.
inline constexpr int kHangLimitMs = static_cast<int>(kHangLimit.count());
// Long beside the simulators' periods, short beside a test's run: nothing came in it.
inline constexpr std::chrono::milliseconds kQuietWindow{300};

// Polls done() with step() between polls until it holds or the limit passed; false then.
template <class Done, class Step>
bool Eventually(Done done, Step step, std::chrono::milliseconds limit = kHangLimit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    step();
  }
  return true;
}

}  // namespace testwait
#endif

#endif
