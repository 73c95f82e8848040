// The library hosts of examples/ (api_host.c, api_host.py) as a station runs them: a process of
// their own that loads libtellavix.so, against the box simulator running in this process, driven
// through their command lines. Each host: the words and refusals, the rows through the host
// function and FREAD one at a time, a frame and a carrier sent, and its end with the library
// still running a run, idle, or unloaded (the C host unloads, Python never does): status 0 and
// every result file closed whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "boxsim.h"
#include "common/example_process.h"
#include "common/hang_limit.h"
#include "common/telegram_chips.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int k433 = 200;        // the ADC reading of the 433.92 MHz receiver type
constexpr int kChipSamples = 5;  // 9600 bauds at 10 us a sample
constexpr int kIdle = 300;       // samples of silence before each telegram

struct Host {
  const char* name;
  std::vector<std::string> command;  // the host, before the library's path
  std::vector<std::string> env;      // what its process needs besides the test's
};

// The test's name shows the host alone.
void PrintTo(const Host& host, std::ostream* out) {
  *out << host.name;
}

std::vector<Host> Hosts() {
  std::vector<Host> hosts = {{"C", {EXAMPLE_API_HOST}, {}}};
  const std::string python = PYTHON3_PROGRAM;
  if (!python.empty()) {
    // Under the sanitizers their runtimes must come first in the interpreter's process, and
    // Python's own allocations are not ours to check for leaks.
    std::vector<std::string> env;
    const std::string preload = PYTHON_HOST_PRELOAD;
    if (!preload.empty()) env = {"LD_PRELOAD=" + preload, "ASAN_OPTIONS=detect_leaks=0"};
    hosts.push_back({"Python", {python, EXAMPLE_API_HOST_PY}, env});
  }
  return hosts;
}

class ApiHostExampleTest : public ::testing::TestWithParam<Host> {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/tellavix-host-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    home_ = folder;
    fs::copy_file(HOST_CONFIGURATION, cfg_ = home_ + "/Host.cfg");
    box_.Tx().SetChannelLevel(1, k433);
    for (int ch : {0, 2, 3}) box_.Tx().SetChannelLevel(ch, 0);
    std::vector<std::string> argv = GetParam().command;
    argv.push_back(TELLAVIX_LIBRARY);
    std::vector<std::string> env = GetParam().env;
    env.insert(env.end(), {"TELLAVIX_HOME=" + home_, "TELLAVIX_PORTS=" + box_.PortFolder(),
                           "TELLAVIX_UNATTENDED=1", "QT_QPA_PLATFORM=offscreen"});
    ASSERT_TRUE(host_.Start(argv, env));
    EXPECT_EQ(host_.NextLine(), "CALLBACK -> 0") << host_.Errors();
  }
  void TearDown() override {
    host_.Kill();
    std::error_code ignored;
    for (const auto& e : fs::recursive_directory_iterator(home_, ignored))
      fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(home_, ignored);
  }

  std::optional<exampletest::Answer> Command(const std::string& line) {
    return host_.Command(line, /*oneRowPerRead=*/true);
  }
  int Result(const std::string& line) {
    const auto answer = Command(line);
    return answer ? answer->result : -1;
  }
  void Telegram(int id) {
    box_.Rx().QueueTelegram(1, Manchester("101010101010" + ByteBits(id)), kChipSamples, kIdle);
  }
  // FSENT until the last sending has ended.
  bool FrameSent() {
    return testwait::Eventually(
        [this] {
          const auto a = Command("FSENT");
          return a && a->result == 0 && a->Value("ByteOut1") == "1";
        },
        [] { std::this_thread::sleep_for(5ms); });
  }
  // The Full result files under the home: how many, and how many end with their closing tag.
  std::pair<int, int> ResultFiles() const {
    int files = 0, closed = 0;
    for (const auto& e : fs::recursive_directory_iterator(home_)) {
      if (e.path().filename().string().find("_Full#") == std::string::npos) continue;
      ++files;
      const std::string text = FileText(e.path());
      const std::string footer = "</ROWDATA>\r\n";
      closed += text.size() >= footer.size() &&
                text.compare(text.size() - footer.size(), footer.size(), footer) == 0;
    }
    return {files, closed};
  }
  // The host ended of itself once its input ended, with status 0.
  void ExpectNormalEnd() {
    host_.CloseInput();
    const std::optional<int> status = host_.ExitStatus();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status << "\n"
                                                                 << host_.Errors();
  }

  boxsim::Box box_;
  std::string home_, cfg_;
  exampletest::ExampleProcess host_;
};

TEST_P(ApiHostExampleTest, DrivesTheBoxThroughApi) {
  // Words are compared exactly.
  EXPECT_EQ(Result("run"), 2);
  EXPECT_EQ(Result("Run"), 2);
  // Nothing is loaded yet: the refusal goes to standard error, answered.
  EXPECT_EQ(Result("RUN"), 3);
  EXPECT_TRUE(testwait::Eventually(
      [this] {
        return host_.Errors().find("You must load a configuration or create one new") !=
               std::string::npos;
      },
      [] { std::this_thread::sleep_for(10ms); }))
      << host_.Errors();

  ASSERT_EQ(Result("LOAD " + cfg_), 0);
  ASSERT_EQ(Result("RUN"), 0);
  EXPECT_EQ(Result("RUN"), 3);  // a run is active
  for (int id : {0x11, 0x22, 0x33}) Telegram(id);
  ASSERT_TRUE(host_.AwaitRows(3));
  // One row a FREAD, the oldest first, its frame's hex beside it.
  for (const char* id : {"11", "22", "33"}) {
    SCOPED_TRACE(id);
    const auto a = Command("FREAD");
    ASSERT_TRUE(a && a->result == 0);
    EXPECT_EQ(a->Value("ByteOut1"), std::to_string(3 - (id[0] - '1')));
    EXPECT_NE(a->Value("row").find(std::string("ID=\"") + id + "\""), std::string::npos)
        << a->Value("row");
    EXPECT_EQ(a->Value("hex").substr(0, 2), id);
  }
  auto a = Command("FREAD");
  ASSERT_TRUE(a && a->result == 0);
  EXPECT_EQ(a->Value("ByteOut1"), "0");
  EXPECT_EQ(host_.Rows(), 3);

  a = Command("FSENT");
  ASSERT_TRUE(a && a->result == 0);
  EXPECT_EQ(a->Value("ByteOut1"), "0");  // no frame was ever sent
  box_.Tx().ClearEmissions();
  ASSERT_EQ(Result("SENDF Wake 2 5"), 0);
  EXPECT_TRUE(FrameSent());
  ASSERT_TRUE(box_.Tx().WaitEmissions(1, testwait::kHangLimit));
  EXPECT_EQ(box_.Tx().Emissions()[0].count, 2);
  EXPECT_EQ(box_.Tx().Emissions()[0].interframe, 5);
  // A carrier, for the duration a new configuration gives the manual panel (1000 ms).
  ASSERT_EQ(Result("SENDF Cw 1 0"), 0);
  EXPECT_TRUE(FrameSent());
  ASSERT_EQ(Result("STOP"), 0);
  EXPECT_TRUE(testwait::Eventually([this] { return !box_.Rx().Streaming(); },
                                   [] { std::this_thread::sleep_for(10ms); }));
  ExpectNormalEnd();
  EXPECT_EQ(ResultFiles(), std::make_pair(1, 1));
}

// The C host unloads the library in the middle of the run, the Python one ends with it loaded:
// either way the run is stopped first and its file closed whole.
TEST_P(ApiHostExampleTest, EndsInTheMiddleOfARunWithItsFilesClosed) {
  ASSERT_EQ(Result("LOAD " + cfg_), 0);
  ASSERT_EQ(Result("RUN"), 0);
  Telegram(0x55);
  ASSERT_TRUE(host_.AwaitRows(1));
  const auto a = Command("FREAD");
  ASSERT_TRUE(a && a->result == 0);
  EXPECT_EQ(a->Value("ByteOut1"), "1");
  EXPECT_NE(a->Value("row").find("ID=\"55\""), std::string::npos) << a->Value("row");
  ExpectNormalEnd();
  EXPECT_EQ(ResultFiles(), std::make_pair(1, 1));
  EXPECT_TRUE(testwait::Eventually([this] { return !box_.Rx().Streaming(); },
                                   [] { std::this_thread::sleep_for(10ms); }));
}

TEST_P(ApiHostExampleTest, EndsIdleWithNothingWritten) {
  ASSERT_EQ(Result("LOAD " + cfg_), 0);
  ExpectNormalEnd();
  EXPECT_EQ(ResultFiles(), std::make_pair(0, 0));
}

INSTANTIATE_TEST_SUITE_P(Example, ApiHostExampleTest, ::testing::ValuesIn(Hosts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
