// Loading a hostile configuration of 6 MB: thousands of sections before the real ones, and
// lists whose counts claim 65536 items. A load reads every list up to its count, so each key
// lookup must cost the same however big the file is.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "toolkit/core/ini_file.h"

namespace {

std::string HostileConfiguration() {
  std::string text;
  for (int i = 0; i < 50000; ++i) text += "[Junk" + std::to_string(i) + "]\r\nk=v\r\n";
  const std::string padding(100, 'x');
  auto list = [&](const std::string& section, const std::string& countKey,
                  const std::string& prefix) {
    text += "[" + section + "]\r\n" + countKey + "=65536\r\n";
    for (int i = 0; i < 7000; ++i) text += prefix + std::to_string(i) + "=" + padding + "\r\n";
  };
  list("LFCONF", "NbFrames", "L");
  list("LFSCRIPT", "NbScript", "L");
  list("RFFRAME", "NbFrames", "L");
  for (int k = 1; k <= 4; ++k)
    list("RUNCONF", "NbDescription" + std::to_string(k), "L" + std::to_string(k) + "_");
  return text;
}

// The reads of a configuration load that go by list count.
std::size_t ReadLists(const toolkit::IniFile& ini) {
  std::size_t items = toolkit::ReadIniList(ini, "LFCONF", "NbFrames").size();
  items += toolkit::ReadIniList(ini, "LFSCRIPT", "NbScript").size();
  items += toolkit::ReadIniList(ini, "RFFRAME", "NbFrames").size();
  for (int k = 1; k <= 4; ++k) {
    const std::string n = std::to_string(k);
    const int count = ini.ReadInteger("RUNCONF", "NbDescription" + n, 0);
    for (int j = 0; j < count; ++j)
      items += ini.ReadString("RUNCONF", "L" + n + "_" + std::to_string(j), "").size() > 0;
  }
  return items;
}

void BM_IniHostileLoad(benchmark::State& state) {
  std::string folder = (std::filesystem::temp_directory_path() / "tellavix-bench-XXXXXX").string();
  if (!::mkdtemp(folder.data())) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = folder + "/hostile.cfg";
  const std::string text = HostileConfiguration();
  std::ofstream(path, std::ios::binary) << text;
  for (auto _ : state) {
    toolkit::IniFile ini;
    ini.LoadFromFile(path);
    benchmark::DoNotOptimize(ReadLists(ini));
  }
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  std::filesystem::remove_all(folder);
}
// Before the index, one load of this file took half a minute and more.
BENCHMARK(BM_IniHostileLoad)->Unit(benchmark::kMillisecond);

}  // namespace
