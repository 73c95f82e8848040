// Every configuration file of the project, loaded and saved, gives the bytes it gave before:
// the files in configurations/ are the saves that a load of each source file must reproduce.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "app/start_up.h"
#include "app/tfrm_main.h"
#include "common/program_fixture.h"

namespace {

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
  const char* source;  // relative to the project
  const char* saved;   // in tests/app/configurations
};

const Case kCases[] = {
    {"samples/Sample.cfg", "Sample.saved.cfg"},
    {"tests/apidll/host.cfg", "host.saved.cfg"},
    {"tests/app/configurations/varied.cfg", "varied.saved.cfg"},
};

class ConfigurationFileTest : public ProgramTest {};

TEST_F(ConfigurationFileTest, EveryFileLoadsAndSavesToTheSameBytes) {
  const std::string root = TELLAVIX_SOURCE_DIR;
  // TELLAVIX_WRITE_SAVES=1 writes the expected saves anew (only when a change of the file
  // format is meant).
  const bool write = std::getenv("TELLAVIX_WRITE_SAVES") != nullptr;
  StartProgram("");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.source);
    const std::string expected = root + "/tests/app/configurations/" + c.saved;
    ASSERT_TRUE(frmMain->ConfigurationFile(root + "/" + c.source, 2));
    ASSERT_TRUE(frmMain->ConfigurationFile(Home("out.cfg"), 1));
    if (write) {
      std::ofstream(expected, std::ios::binary) << Bytes(Home("out.cfg"));
      continue;
    }
    const std::string saved = Bytes(Home("out.cfg"));
    EXPECT_EQ(saved, Bytes(expected));
    // A save read back saves the same again.
    ASSERT_TRUE(frmMain->ConfigurationFile(expected, 2));
    ASSERT_TRUE(frmMain->ConfigurationFile(Home("again.cfg"), 1));
    EXPECT_EQ(Bytes(Home("again.cfg")), saved);
  }
}

}  // namespace
