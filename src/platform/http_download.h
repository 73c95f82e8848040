// One HTTP or HTTPS download to a file, through libcurl: certificates verified, redirects
// bounded, time-outs and a low-speed limit, HTTP errors as failures, a no-cache request, a size
// ceiling, and the caller's windows kept alive while it runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// TimedOut: the server answered the connection, then was too slow (the low-speed limit, or the
// deadline came); a server that could not be reached in time is Failed.
enum class DownloadResult { Ok, Failed, TooLarge, TimedOut, Cancelled };

struct DownloadOptions {
  // Called about every 50 ms while the transfer runs, so that the caller's windows paint and
  // answer (the caller guards against what it lets run meanwhile).
  std::function<void()> idle;
  // A transfer slower than lowSpeedBytes a second for lowSpeedSeconds ends as Failed: a server
  // that trickles is given up within a minute, long before the overall time-out.
  long lowSpeedBytes = 100;
  long lowSpeedSeconds = 30;
  // When set, the transfer ends by then at the latest (TimedOut): several downloads share one
  // bound.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Asked between the short waits: true ends the transfer (Cancelled).
  std::function<bool()> cancelled;
};

// Downloads url to path. A failure leaves no file at path (a partial download is removed).
// maxBytes bounds what is accepted; more gives TooLarge.
DownloadResult DownloadUrlToFile(const std::string& url, const std::string& path,
                                 std::int64_t maxBytes, const DownloadOptions& options = {});

}  // namespace platform
