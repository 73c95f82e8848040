// The data-logger file through the configuration file's INI engine.
#include "plugins/core/dtlg_file.h"

#include <sys/stat.h>

#include "toolkit/core/ini_file.h"

namespace dtlg {

namespace {

constexpr const char* kConstants = "CONSTANTS";
constexpr const char* kCommands = "COMMANDS";

std::string Key(int k, const char* what) {
  return "C" + std::to_string(k + 1) + what;
}

// Why a file is too large to be read, empty when it is not.
std::string SizeFault(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= kDtlgFileMax)
    return {};
  return "the file is too large (" + std::to_string(st.st_size) + " bytes, at most " +
         std::to_string(kDtlgFileMax) + ")";
}

}  // namespace

DtlgFile DefaultDtlgFile() {
  DtlgFile file;
  for (int k = 0; k < kConstantCount; ++k)
    file.Constants[k] = {std::string(1, static_cast<char>('A' + k)), "0"};
  return file;
}

LoadResult LoadDtlgFile(const std::string& path, DtlgFile& file, std::string* error) {
  if (const std::string fault = SizeFault(path); !fault.empty()) {
    if (error) *error = fault;
    return LoadResult::Unreadable;
  }
  toolkit::IniFile ini;
  toolkit::FileReadResult read;
  if (!ini.LoadFromFile(path, &read)) {
    if (error) *error = read.missing ? "file not found" : read.error;
    return read.missing ? LoadResult::Missing : LoadResult::Unreadable;
  }
  const DtlgFile defaults = DefaultDtlgFile();
  for (int k = 0; k < kConstantCount; ++k) {
    file.Constants[k].Name = ini.ReadString(kConstants, Key(k, "Name"), defaults.Constants[k].Name);
    file.Constants[k].Value =
        ini.ReadString(kConstants, Key(k, "Value"), defaults.Constants[k].Value);
  }
  file.Commands = toolkit::ReadIniList(ini, kCommands, "Nbr");
  return LoadResult::Loaded;
}

bool SaveDtlgFile(const std::string& path, const DtlgFile& file) {
  toolkit::IniFile ini;
  toolkit::FileReadResult read;
  // A file that is there but cannot be read would lose its other keys: refused.
  if (!SizeFault(path).empty()) return false;
  if (!ini.LoadFromFile(path, &read) && !read.missing) return false;
  for (int k = 0; k < kConstantCount; ++k) {
    ini.WriteString(kConstants, Key(k, "Name"), file.Constants[k].Name);
    ini.WriteString(kConstants, Key(k, "Value"), file.Constants[k].Value);
  }
  toolkit::WriteIniList(ini, kCommands, "Nbr", file.Commands);
  return ini.SaveToFile(path);
}

}  // namespace dtlg
