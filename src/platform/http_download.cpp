#include "platform/http_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {

struct Sink {
  std::FILE* file = nullptr;
  std::int64_t written = 0;
  std::int64_t maxBytes = 0;
  bool tooLarge = false;
};

std::size_t WriteChunk(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  if (sink->written + static_cast<std::int64_t>(n) > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;  // makes curl stop with a write error
  }
  if (std::fwrite(data, 1, n, sink->file) != n) return 0;
  sink->written += static_cast<std::int64_t>(n);
  return n;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The transfer through the multi interface, the caller's idle work and its cancel between short
// waits; *cancelled tells whether it was the cancel that ended it.
CURLcode Perform(CURL* curl, const DownloadOptions& options, bool* cancelled) {
  if (!options.idle && !options.cancelled) return curl_easy_perform(curl);
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  CURLcode rc = CURLE_FAILED_INIT;
  if (curl_multi_add_handle(multi, curl) == CURLM_OK) {
    int running = 1;
    while (running > 0) {
      if (curl_multi_perform(multi, &running) != CURLM_OK) break;
      if (running > 0) {
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        if (options.idle) options.idle();
        if (options.cancelled && options.cancelled()) {
          *cancelled = true;
          break;
        }
      }
    }
    int left = 0;
    while (const CURLMsg* m = curl_multi_info_read(multi, &left))
      if (m->msg == CURLMSG_DONE && m->easy_handle == curl) rc = m->data.result;
    curl_multi_remove_handle(multi, curl);
  }
  curl_multi_cleanup(multi);
  return rc;
}

}  // namespace

DownloadResult DownloadUrlToFile(const std::string& url, const std::string& path,
                                 std::int64_t maxBytes, const DownloadOptions& options) {
  GlobalInit();
  Sink sink;
  sink.maxBytes = maxBytes;
  sink.file = std::fopen(path.c_str(), "wb");
  if (!sink.file) return DownloadResult::Failed;

  // What is left of a shared bound; none left is a time-out before anything is asked.
  long timeoutMs = 600000;
  if (options.deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          *options.deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      std::fclose(sink.file);
      std::remove(path.c_str());
      return DownloadResult::TimedOut;
    }
    timeoutMs = std::min<long>(timeoutMs, static_cast<long>(left));
  }
  CURL* curl = curl_easy_init();
  CURLcode rc = CURLE_FAILED_INIT;
  bool cancelled = false;
  bool connected = false;
  curl_slist* headers = nullptr;
  if (curl) {
    // The server's files change in place: no cached copy may answer for them.
    headers = curl_slist_append(headers, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, std::min(15000L, timeoutMs));
    // A stalled or trickling transfer ends early; the whole one after 10 minutes, or when the
    // caller's bound comes.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, options.lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, options.lowSpeedSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteChunk);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    rc = Perform(curl, options, &cancelled);
    // Connected and the request sent: the server was found.
    curl_off_t sent = 0;
    connected = curl_easy_getinfo(curl, CURLINFO_PRETRANSFER_TIME_T, &sent) == CURLE_OK && sent > 0;
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
  }
  const bool closed = std::fclose(sink.file) == 0;
  if (rc == CURLE_OK && closed && !cancelled) return DownloadResult::Ok;
  std::remove(path.c_str());
  if (cancelled) return DownloadResult::Cancelled;
  if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) return DownloadResult::TooLarge;
  if (rc == CURLE_OPERATION_TIMEDOUT && connected) return DownloadResult::TimedOut;
  return DownloadResult::Failed;
}

}  // namespace platform
