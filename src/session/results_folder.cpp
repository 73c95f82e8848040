// The results folder of a run: made at its start, named after the clock and the configuration,
// with a copy of the configuration and of the plug-ins' settings the run works from.
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/program_folder.h"
#include "run/core/result_rows.h"
#include "session/run_host.h"
#include "session/run_plugin.h"
#include "session/run_session.h"
#include "toolkit/core/hooks.h"

bool RunSession::MakeResultsDirectory() {
  namespace fs = std::filesystem;
  const std::time_t now = Clock(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &t);
  const fs::path configuration(host_.ConfigurationName());
  const std::string stem = configuration.stem().string();
  const std::string base = platform::ProgramFile(std::string(stamp) + "_" + stem);
  // Two starts within one second get folders of their own: a run never writes into another's.
  std::string folder = base;
  std::error_code ec;
  // A name the file system refuses (too long) is told by the creation below.
  for (int n = 2; fs::exists(folder, ec); ++n) folder = base + "_" + std::to_string(n);
  if (!fs::create_directory(folder, ec)) {
    LogAdd("The results folder " + folder + " could not be created: " + ec.message());
    LogShow();
    return false;
  }
  // The save's message boxes let a stop run: then this start is over, and so is its folder.
  const unsigned generation = RunGeneration;
  try {
    host_.SaveConfiguration();
  } catch (...) {
    fs::remove(folder, ec);  // the start is abandoned: no empty folder stays behind
    throw;
  }
  if (RunGeneration != generation) {
    fs::remove(folder, ec);
    return false;
  }
  ResultsFolder = folder;
  Tell([&folder](RunObserver& o) { o.ResultsFolderMade(folder); });
  const std::string copy = folder + "/" + configuration.filename().string();
  if (!fs::exists(configuration, ec)) {
    // Never saved (the save above was refused): there is nothing to copy.
    LogAdd("The configuration " + configuration.string() +
           " is not on disk: the results folder holds no copy of it");
  } else {
    fs::copy_file(configuration, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      // Results without their configuration beside them cannot be told apart later.
      std::error_code ignored;
      fs::remove(copy, ignored);
      fs::remove(folder, ignored);
      LogAdd("The configuration could not be copied to " + copy + ": " + ec.message());
      LogShow();
      return false;
    }
    ::chmod(copy.c_str(), 0444);
  }
  // Beside it, the files of the plug-ins' own settings the run works from (the data logger's
  // commands and conversions): the results are read with them.
  for (const RunPlugin* plugin : host_.Plugins()) {
    const std::string file = plugin->ResultsFile();
    if (file.empty()) continue;
    const std::string target = folder + "/" + fs::path(file).filename().string();
    fs::copy_file(file, target, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
      LogAdd("The file " + file + " could not be copied to " + target + ": " + ec.message());
      LogShow();
      return false;
    }
  }
  ResultsBase = folder + "/" + stem;
  return true;
}

int RunSession::SaveLastAcquisitions() {
  return ::SaveLastAcquisitions(host_.LastAcquisitionsFile(), ReceiveRing);
}
