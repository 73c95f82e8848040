/*
 * Tracks result files that fail to take rows, grouped by series. The first failure of a series
 * logs its reason, later failures only add lost rows, and a written file of that series logs the
 * total and drops it.
 */
#include "run/core/row_file_watch.h"

#include <cstring>

#include "run/core/result_rows.h"

namespace {

// Everything up to the last '#', so "rows#3" and "rows#4" both give "rows"; a path without '#' is
// its own series, because rfind gives npos.
std::string SeriesOf(const std::string& path) {
  return path.substr(0, path.rfind('#'));
}

// The reason in English whatever the locale: the log is read by whoever supports the run.
std::string Reason(int error) {
  const char* text = error != 0 ? strerrordesc_np(error) : nullptr;
  return text ? text : "error " + std::to_string(error);
}

std::string RowCount(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " row" : " rows");
}

}  // namespace

bool RowFileWatch::Record(const FileOutcome& file, std::int64_t rows) {
  if (file.State == FileWrite::None) return false;
  const bool before = Failing();
  if (file.State == FileWrite::Written) {
    if (failing_.empty()) return false;  // the usual case, kept cheap
    const auto it = failing_.find(SeriesOf(file.Path));
    if (it == failing_.end()) return false;
    log_("Result rows are saved again in " + file.Path + " (" + RowCount(it->second.Lost) +
         " not saved)");
    failing_.erase(it);
  } else {
    lost_ += rows;
    // try_emplace reports a new series only once, so just the first failure logs; a repeated
    // failure only adds its rows.
    auto [it, first] = failing_.try_emplace(SeriesOf(file.Path));
    it->second.Lost += rows;
    if (first) {
      it->second.Path = file.Path;
      log_("Result rows are not saved in " + file.Path + ": " + Reason(file.Error));
    }
  }
  // A failure in a series that is already failing, or a success while other series still fail,
  // leaves Failing() as it was and returns false.
  return Failing() != before;
}

bool RowFileWatch::Record(const RowFiles& files) {
  const bool before = Failing();
  Record(files.Full);
  Record(files.Id);
  return Failing() != before;
}

void RowFileWatch::Finish() {
  for (const auto& [series, s] : failing_)
    log_("Result rows were still not saved at the stop in " + s.Path + " (" + RowCount(s.Lost) +
         " not saved)");
  failing_.clear();
}

void RowFileWatch::Clear() {
  failing_.clear();
  lost_ = 0;
}
