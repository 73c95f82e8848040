// Reading and writing a configuration of 300 LF frames and 300 RF descriptions.
#include <benchmark/benchmark.h>

#include <string>

#include "toolkit/core/ini_file.h"

namespace {

// Three hundred items of two name:value pairs each, written twice: under LFCONF and under RFFRAME,
// both with the count key NbFrames.
std::string BigConfiguration() {
  toolkit::IniFile ini;
  std::vector<std::string> items;
  for (int i = 0; i < 300; ++i)
    items.push_back("Name:Frame" + std::to_string(i) + "\xAC" + "Content:0123456789ABCDEF\xAC");
  toolkit::WriteIniList(ini, "LFCONF", "NbFrames", items);
  toolkit::WriteIniList(ini, "RFFRAME", "NbFrames", items);
  return ini.Text();
}

// Each pass parses the whole text into a fresh IniFile, then reads the key L299 of the second
// list.
void BM_IniParse(benchmark::State& state) {
  const std::string text = BigConfiguration();
  for (auto _ : state) {
    toolkit::IniFile ini;
    ini.SetText(text);
    benchmark::DoNotOptimize(ini.ReadString("RFFRAME", "L299", ""));
  }
}
BENCHMARK(BM_IniParse);

// Rewrites the same 300 items over a list that already holds them, then serialises the whole file
// each pass.
void BM_IniWriteList(benchmark::State& state) {
  const std::string text = BigConfiguration();
  toolkit::IniFile ini;
  ini.SetText(text);
  const auto items = toolkit::ReadIniList(ini, "LFCONF", "NbFrames");
  for (auto _ : state) {
    toolkit::WriteIniList(ini, "LFCONF", "NbFrames", items);
    benchmark::DoNotOptimize(ini.Text());
  }
}
BENCHMARK(BM_IniWriteList);

}  // namespace
