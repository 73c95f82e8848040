// Every section routine of the configuration on one INI text, as a load reads a configuration
// file: any text reads without fault, and what a save writes then is what a load of it reads
// again (the second load and save give the same bytes), a new configuration made over it too.
//
// Input: the text of a configuration file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fuzz_support.h"
#include "model/configuration.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"

namespace {

// The load's few log lines (a list longer than its table) are not the target's to show.
class QuietLog : public toolkit::LogSink {
 public:
  void Add(std::string_view) override {}
  void Clear() override {}
  int Show() override { return 0; }
};

// Every routine, in the order of the file; mode 1 writes, 2 reads, 3 resets.
void AllSections(model::Configuration& c, toolkit::IniFile& ini, int mode) {
  model::MainIni(c.main, &ini, mode);
  model::LFConfIni(c.lfConf, &ini, mode);
  model::RFFrameIni(c.rfFrame, &ini, mode);
  model::RunConfIni(c.runConf, &ini, mode);
  model::HardwareIni(c.hardware, &ini, mode);
  model::RunPageIni(c.run, &ini, mode);
  model::PluginsIni(c.plugins, &ini, mode);
  model::LogIni(c.log, &ini, mode);
}

std::string Saved(model::Configuration& c) {
  toolkit::IniFile ini;
  AllSections(c, ini, 1);
  return ini.Text();
}

std::string LoadedAndSaved(std::string_view text) {
  toolkit::IniFile ini;
  ini.SetText(text);
  model::Configuration c;
  AllSections(c, ini, 2);
  return Saved(c);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static QuietLog log;
  toolkit::SetLogSink(&log);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string once = LoadedAndSaved(input);
  FUZZ_CHECK(LoadedAndSaved(once) == once, "a saved configuration loads otherwise");

  // A new configuration over a loaded one (which keeps some of its values) saves the same way.
  toolkit::IniFile ini;
  ini.SetText(input);
  model::Configuration c;
  AllSections(c, ini, 2);
  AllSections(c, ini, 3);
  const std::string reset = Saved(c);
  FUZZ_CHECK(LoadedAndSaved(reset) == reset, "a new configuration loads otherwise");
  return 0;
}
