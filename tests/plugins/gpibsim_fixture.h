// The instrument simulator for tests: its configuration file and call log in a folder of the
// test's own, and TELLAVIX_GPIB_LIBRARY pointing at it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class GpibSim {
 public:
  GpibSim() {
    char tmpl[] = "/tmp/tellavix-gpib-XXXXXX";
    dir_ = mkdtemp(tmpl);
    setenv("TELLAVIX_GPIB_LIBRARY", GPIBSIM_PATH, 1);
    setenv("GPIBSIM_CONFIG", (dir_ + "/gpibsim.conf").c_str(), 1);
    setenv("GPIBSIM_LOG", (dir_ + "/gpibsim.log").c_str(), 1);
    Configure("");
  }
  ~GpibSim() {
    unsetenv("TELLAVIX_GPIB_LIBRARY");
    unsetenv("GPIBSIM_CONFIG");
    unsetenv("GPIBSIM_LOG");
    std::filesystem::remove_all(dir_);
  }
  // Read at the next load of the library.
  void Configure(const std::string& text) const { std::ofstream(dir_ + "/gpibsim.conf") << text; }
  // Every line logged so far, load and unload included.
  std::vector<std::string> Log() const {
    std::vector<std::string> lines;
    std::ifstream in(dir_ + "/gpibsim.log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The calls only.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    for (const std::string& l : Log())
      if (l != "load" && l != "unload") out.push_back(l);
    return out;
  }
  void ClearLog() const { std::filesystem::remove(dir_ + "/gpibsim.log"); }

 private:
  std::string dir_;
};
