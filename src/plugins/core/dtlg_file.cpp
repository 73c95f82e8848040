// The data-logger file through the configuration file's INI engine.
#include "plugins/core/dtlg_file.h"

#include "toolkit/core/ini_file.h"

namespace dtlg {

namespace {

constexpr const char* kConstants = "CONSTANTS";
constexpr const char* kCommands = "COMMANDS";

// k counts from 0, so k = 0 with "Name" gives "C1Name", matching the file's C1 to C6 keys.
std::string Key(int k, const char* what) {
  return "C" + std::to_string(k + 1) + what;
}

constexpr auto kLimit = static_cast<std::size_t>(kDtlgFileMax);

}  // namespace

DtlgFile DefaultDtlgFile() {
  DtlgFile file;
  // Names are 'A' + k, giving A to F, and each value is "0".
  for (int k = 0; k < kConstantCount; ++k)
    file.Constants[k] = {std::string(1, static_cast<char>('A' + k)), "0"};
  return file;
}

LoadResult LoadDtlgFile(const std::string& path, DtlgFile& file, std::string* error) {
  toolkit::IniFile ini;
  toolkit::FileReadResult read;
  // The size limit makes a file over kDtlgFileMax fail the load. It is then reported as Unreadable
  // rather than Missing.
  if (!ini.LoadFromFile(path, &read, kLimit)) {
    if (error) *error = read.missing ? "file not found" : read.error;
    return read.missing ? LoadResult::Missing : LoadResult::Unreadable;
  }
  // A missing key takes its default value, not what the caller's file held before. Commands is
  // replaced whole.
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
  if (!ini.LoadFromFile(path, &read, kLimit) && !read.missing) return false;
  for (int k = 0; k < kConstantCount; ++k) {
    ini.WriteString(kConstants, Key(k, "Name"), file.Constants[k].Name);
    ini.WriteString(kConstants, Key(k, "Value"), file.Constants[k].Value);
  }
  toolkit::WriteIniList(ini, kCommands, "Nbr", file.Commands);
  return ini.SaveToFile(path);
}

}  // namespace dtlg
