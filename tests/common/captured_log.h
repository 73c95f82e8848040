// The log without its window: the lines the code under test adds, for tests without Qt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/hooks.h"

// Installed for its lifetime; a clear empties it, a show does nothing.
class CapturedLog final : public toolkit::LogSink {
 public:
  CapturedLog() { toolkit::SetLogSink(this); }
  ~CapturedLog() override { toolkit::SetLogSink(nullptr); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;
  void Add(std::string_view line) override { lines.emplace_back(line); }
  void Clear() override { lines.clear(); }
  int Show() override { return 0; }
  // The last line; empty when there is none.
  std::string Last() const { return lines.empty() ? std::string() : lines.back(); }
  std::vector<std::string> lines;
};
