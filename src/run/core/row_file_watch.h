// Result files that cannot be written: each failing series is logged once with its file and the
// reason, its lost rows are counted, and it is logged again when it takes rows once more.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

struct FileOutcome;
struct RowFiles;

class RowFileWatch {
 public:
  explicit RowFileWatch(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

  // A series is the files of one name before its '#' number: a failure of its current file and
  // a success of the next one after a roll-over belong together.
  // Each returns true when Failing() changed. A failure counts rows lost (one row's, unless
  // told otherwise).
  bool Record(const FileOutcome& file, std::int64_t rows = 1);
  bool Record(const RowFiles& files);
  // True while a series has failed and not been written since: rows are not being saved.
  bool Failing() const { return !failing_.empty(); }
  // Rows that no file took since the start.
  std::int64_t LostRows() const { return lost_; }
  // The end of a run: every series still failing is logged with the rows it lost, then
  // forgotten (the count of lost rows stays).
  void Finish();
  // A new run: nothing failing, nothing lost.
  void Clear();

 private:
  struct Series {
    std::string Path;  // the file that failed first
    std::int64_t Lost = 0;
  };
  std::function<void(const std::string&)> log_;
  std::map<std::string, Series> failing_;
  std::int64_t lost_ = 0;
};
