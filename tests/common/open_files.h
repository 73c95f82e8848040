// The files of a folder that this process holds open, read from /proc/self/fd.
#pragma once

#include <filesystem>
#include <set>
#include <string>

inline std::set<std::string> OpenFilesIn(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  const fs::path dir = fs::weakly_canonical(folder);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc/self/fd", ec)) {
    std::error_code link;
    const fs::path target = fs::read_symlink(e.path(), link);
    if (!link && target.parent_path() == dir) names.insert(target.filename().string());
  }
  return names;
}
