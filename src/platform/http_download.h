// One HTTP or HTTPS download to a file, through libcurl: certificates verified, redirects
// bounded, time-outs, HTTP errors as failures, a no-cache request and a size ceiling.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

enum class DownloadResult { Ok, Failed, TooLarge };

// Downloads url to path. A failure leaves no file at path (a partial download is removed).
// maxBytes bounds what is accepted; more gives TooLarge.
DownloadResult DownloadUrlToFile(const std::string& url, const std::string& path,
                                 std::int64_t maxBytes);

}  // namespace platform
