// The program as a peer or a script meets it: `tellavix` in a process of its own (on the peer's
// block with "+IPC"), against the box simulator running in this process; the main road through
// the example peers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "common/box_fixture.h"
#include "common/example_process.h"
#include "common/ipc_peer.h"
#include "common/lf_frame_item.h"
#include "common/telegram_chips.h"
#include "common/tpms_on_channel.h"
#include "common/xml_rows.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/prompts.h"
#include "toolkit/signal_bridge.h"

namespace {

using namespace std::chrono_literals;

constexpr int k433 = 200;        // the ADC reading of the 433.92 MHz receiver type
constexpr int kChipSamples = 5;  // 9600 bauds at 10 us a sample
constexpr int kIdle = 300;       // samples of silence before each telegram

// Sets (or, with null, removes) variables of the environment the program inherits, for a scope.
using Env = std::vector<std::pair<std::string, const char*>>;
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const Env& values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
      if (value)
        setenv(name.c_str(), value, 1);
      else
        unsetenv(name.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class IpcPeerTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    box_->Tx().SetChannelLevel(1, k433);
    for (int ch : {0, 2, 3}) box_->Tx().SetChannelLevel(ch, 0);
  }
  // A configuration saved by the program itself: one FSK description with an 8-bit ID on the
  // 433.92 MHz receiver, and these LF frames.
  std::string SaveConfiguration(const std::vector<std::string>& lfFrames = {
                                    LfFrame("Wake", "A5h", true)}) {
    StartProgram("");
    TpmsOnChannel1(*frmRFConf, *frmRunConf, "FSK");
    toolkit::SetListItems(frmLFConf->lstFrames, lfFrames);
    const std::string path = Home("Peer.cfg");
    EXPECT_TRUE(frmMain->ConfigurationFile(path, 1));
    StopProgram();
    return path;
  }
  // The rows the program has written to its Full files; each goes into the read lists in the
  // same step, so a peer that sees them there can read them.
  int RowsWritten() const {
    int rows = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(home_, ec)) {
      if (e.path().filename().string().find("_Full#") == std::string::npos) continue;
      std::ifstream in(e.path(), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), {});
      for (auto at = text.find("<ROW "); at != std::string::npos; at = text.find("<ROW ", at + 1))
        ++rows;
    }
    return rows;
  }
  // Telegrams with these IDs, streamed; returns once the program has written their rows.
  void Stream(const std::vector<int>& ids) {
    for (int id : ids)
      box_->Rx().QueueTelegram(1, Manchester("101010101010" + ByteBits(id)), kChipSamples, kIdle);
    rows_ += static_cast<int>(ids.size());
    testwait::Eventually([this] { return RowsWritten() >= rows_; },
                         [] { std::this_thread::sleep_for(20ms); });
    ASSERT_EQ(RowsWritten(), rows_);
  }
  int rows_ = 0;
};

// The inputs of SENDF and FEXISTS: a frame name, a count of 1 and an interframe of 5 ms.
ipctest::Inputs Frame(const char* name) {
  return [name](IpcBlock& b) {
    ipc::WriteText(b.StringIn1, name);
    b.ByteIn1 = 1;
    b.ByteIn2 = 5;
    b.ByteIn3 = b.ByteIn4 = 0;
  };
}
ipctest::Inputs Text1(const std::string& text) {
  return [text](IpcBlock& b) { ipc::WriteText(b.StringIn1, text); };
}

// The peers of examples/ (ipc_peer.c, ipc_peer.py) as a station runs them: they make the block,
// start the program on it and take their commands as lines. What they print is checked, and the
// block itself, mapped here beside them.
struct ExamplePeer {
  const char* name;
  std::vector<std::string> command;  // the peer, before the program's path
};

void PrintTo(const ExamplePeer& peer, std::ostream* out) {
  *out << peer.name;
}

std::vector<ExamplePeer> ExamplePeers() {
  std::vector<ExamplePeer> peers = {{"C", {EXAMPLE_IPC_PEER}}};
  const std::string python = PYTHON3_PROGRAM;
  if (!python.empty()) peers.push_back({"Python", {python, EXAMPLE_IPC_PEER_PY}});
  return peers;
}

class IpcPeerExampleTest : public IpcPeerTest, public ::testing::WithParamInterface<ExamplePeer> {
 protected:
  // The peer makes the block of this test's name itself: the fixture's goes first.
  bool StartPeer() {
    ipc_ = platform::SharedMemory();
    std::vector<std::string> argv = GetParam().command;
    argv.push_back(TELLAVIX_PROGRAM);
    return peer_.Start(argv, {"TELLAVIX_UNATTENDED=1"});
  }
  // Maps the peer's block here too, once the program has answered on it.
  bool MapPeersBlock() {
    return ipc_.Open(ipcName_, sizeof(IpcBlock)) == platform::SharedMemory::Outcome::Mapped;
  }
  std::optional<exampletest::Answer> Command(const std::string& line) {
    return peer_.Command(line, /*oneRowPerRead=*/false);
  }
  int Result(const std::string& line) {
    const auto answer = Command(line);
    return answer ? answer->result : -1;
  }
  exampletest::ExampleProcess peer_;
};

TEST_P(IpcPeerExampleTest, APeerRunsTheBoxThroughTheBlock) {
  const std::string cfg = SaveConfiguration();
  ASSERT_TRUE(StartPeer());
  ASSERT_EQ(Result("LOAD " + cfg), 0) << peer_.Errors();
  ASSERT_TRUE(MapPeersBlock());
  ASSERT_EQ(Result("RUN"), 0);
  EXPECT_TRUE(box_->Rx().Streaming());
  IpcBlock& b = Block();

  // Three rows in one FREAD: the oldest in StringOut1, the newest in slot 0; the peer prints them
  // in the order they came.
  Stream({0x11, 0x22, 0x33});
  auto a = Command("FREAD");
  ASSERT_TRUE(a && a->result == 0);
  ASSERT_EQ(b.ByteOut1, 3);
  EXPECT_NE(std::string(b.StringOut1).find("ID=\"11\""), std::string::npos) << b.StringOut1;
  EXPECT_NE(std::string(b.FReadSlots1[1]).find("ID=\"22\""), std::string::npos);
  EXPECT_NE(std::string(b.FReadSlots1[0]).find("ID=\"33\""), std::string::npos);
  EXPECT_EQ(std::string(b.FReadSlots2[0]).substr(0, 2), "33");
  EXPECT_EQ(a->Value("ByteOut1"), "3");
  const std::vector<std::string> rows = a->Values("row"), hexes = a->Values("hex");
  ASSERT_EQ(rows.size(), 3u);
  ASSERT_EQ(hexes.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string id = std::string(1, static_cast<char>('1' + k)) + static_cast<char>('1' + k);
    EXPECT_NE(rows[k].find("ID=\"" + id + "\""), std::string::npos) << rows[k];
    EXPECT_EQ(hexes[k].substr(0, 2), id);
  }

  // More than 255 rows: two reads.
  std::vector<int> many;
  for (int i = 0; i < 300; ++i) many.push_back(i & 0xFF);
  Stream(many);
  a = Command("FREAD");
  ASSERT_TRUE(a && a->result == 0);
  EXPECT_EQ(b.ByteOut1, 255);
  EXPECT_NE(std::string(b.FReadSlots1[0]).find("ID=\"FE\""), std::string::npos);
  ASSERT_EQ(a->Values("row").size(), 255u);
  EXPECT_NE(a->Values("row").front().find("ID=\"00\""), std::string::npos);
  EXPECT_NE(a->Values("row").back().find("ID=\"FE\""), std::string::npos);
  a = Command("FREAD");
  ASSERT_TRUE(a && a->result == 0);
  EXPECT_EQ(b.ByteOut1, 45);
  EXPECT_EQ(a->Values("row").size(), 45u);

  // IDREAD takes the first row and drops the one right behind it.
  Stream({0x5A, 0xC3});
  a = Command("IDREAD");
  ASSERT_TRUE(a && a->result == 0);
  EXPECT_EQ(b.ByteOut1, 1);
  EXPECT_STREQ(b.StringOut1, "5A");
  EXPECT_EQ(a->Value("StringOut1"), "5A");
  EXPECT_NE(a->Value("StringOut2").find("ID=\"5A\""), std::string::npos);
  a = Command("FREAD");
  ASSERT_TRUE(a && a->result == 0);
  EXPECT_EQ(b.ByteOut1, 0);
  EXPECT_EQ(a->Value("ByteOut1"), "0");

  box_->Tx().ClearEmissions();
  ASSERT_EQ(Result("SENDF Wake 2 5 0"), 0);
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  EXPECT_EQ(box_->Tx().Emissions()[0].count, 2);
  EXPECT_EQ(box_->Tx().Emissions()[0].interframe, 5);
  EXPECT_TRUE(testwait::Eventually(
      [&] {
        a = Command("FSENT");
        return a && a->result == 0 && a->Value("ByteOut1") == "1";
      },
      [] { std::this_thread::sleep_for(10ms); }));
  EXPECT_EQ(Result("STOPF"), 0);
  EXPECT_EQ(Result("STOP"), 0);
  // The simulator sees the stream switched off a moment after the answer.
  EXPECT_TRUE(testwait::Eventually([this] { return !box_->Rx().Streaming(); },
                                   [] { std::this_thread::sleep_for(10ms); }));
  EXPECT_EQ(Result("NOSUCH"), 2);
  // Its input ends: the peer ends the program, which ran until then, and removes the block.
  ipc_ = platform::SharedMemory();
  peer_.CloseInput();
  const std::optional<int> status = peer_.ExitStatus();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << peer_.Errors();
  EXPECT_EQ(shm_open(ipcName_.c_str(), O_RDONLY, 0), -1);
}

INSTANTIATE_TEST_SUITE_P(Example, IpcPeerExampleTest, ::testing::ValuesIn(ExamplePeers()),
                         [](const auto& info) { return std::string(info.param.name); });

// Frames are found by their exact name, and only a manual run that is active sends them: a
// stopped one answers 3 after the sender's wait. An Admin's LFPWR above the authorised level
// is in force at once, with no window to answer.
TEST_F(IpcPeerTest, FramesGoOutByTheirExactNameAtTheLevelAskedForWhileARunIsActive) {
  const std::string cfg =
      SaveConfiguration({LfFrame("Wake", "A5h", true), LfFrame("WAKE", "5Ah", true)});
  ipctest::ProgramPeer peer(Block());
  ASSERT_TRUE(peer.Start("+IPC"));
  IpcBlock& b = Block();
  ASSERT_EQ(peer.Post("FSENT", {}, testwait::kHangLimit), 0);
  EXPECT_EQ(b.ByteOut1, 0);  // no frame was ever sent

  ASSERT_EQ(peer.Post("LOAD", Text1(cfg), testwait::kHangLimit), 0);
  ASSERT_EQ(peer.Post("RUN"), 0);
  box_->Tx().ClearEmissions();
  // Admin mode (no password), LevelMax 6 (15 %): 100 % is index 18, code 0x3F.
  ASSERT_EQ(peer.Post("LFPWR", [](IpcBlock& in) { in.ByteIn1 = 100; }), 0);
  ASSERT_EQ(peer.Post("SENDF", Frame("WAKE")), 0);
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  EXPECT_EQ(box_->Tx().Emissions()[0].chips, Manchester(ByteBits(0x5A)));
  EXPECT_EQ(box_->Tx().Emissions()[0].levelCode, 0x3F);
  bool sent = false;
  for (int i = 0; i < 1000 && !sent; ++i) {
    ASSERT_EQ(peer.Post("FSENT"), 0);
    sent = b.ByteOut1 == 1;
    if (!sent) std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(sent);
  struct Case {
    const char* name;
    int known;
  };
  for (const Case& c : {Case{"wake", 0}, Case{"Wake", 1}, Case{"WAKE", 1}, Case{"WAKEUP", 0}}) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(peer.Post("FEXISTS", Frame(c.name)), 0);
    EXPECT_EQ(b.ByteOut1, c.known);
  }

  ASSERT_EQ(peer.Post("STOP"), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(peer.Post("SENDF", Frame("Wake")), 3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);  // the sender's wait
  EXPECT_EQ(peer.Post("FEXISTS", Frame("Wake")), 3);
  EXPECT_EQ(box_->Tx().Emissions().size(), 1u);
  EXPECT_TRUE(peer.Alive());
}

// READLSE without a sensor: at rest before any run (the sense of rotation unset), then as every
// run start leaves it (angle 0, tooth 0, the sense "+"), which the stop keeps.
TEST_F(IpcPeerTest, ReadLseGivesTheSensorAtRestBeforeAnyRunAndAsTheRunStartSetsIt) {
  const std::string cfg = SaveConfiguration();
  ipctest::ProgramPeer peer(Block());
  ASSERT_TRUE(peer.Start("+IPC"));
  IpcBlock& b = Block();
  struct Case {
    const char* when;
    std::vector<std::string> commands;  // before READLSE
    int direction;
  };
  const Case cases[] = {
      {"before any run", {}, 0}, {"in a run", {"LOAD", "RUN"}, 1}, {"after it", {"STOP"}, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    for (const std::string& command : c.commands) {
      ASSERT_EQ(peer.Post(command, command == "LOAD" ? Text1(cfg) : ipctest::Inputs()), 0)
          << command;
    }
    // Outputs the command must write.
    ipc::WriteText(b.StringOut1, "?");
    ipc::WriteText(b.StringOut2, "?");
    b.ByteOut1 = b.ByteOut2 = 0xEE;
    ASSERT_EQ(peer.Post("READLSE"), 0);
    EXPECT_STREQ(b.StringOut1, "0.00");
    EXPECT_STREQ(b.StringOut2, "0.00");
    EXPECT_EQ(b.ByteOut1, c.direction);
    EXPECT_EQ(b.ByteOut2, 0);
  }
  EXPECT_TRUE(peer.Alive());
}

TEST_F(IpcPeerTest, APeerThatDiesInTheMiddleOfACommandLeavesTheServerServing) {
  ipctest::ProgramPeer peer(Block());
  ASSERT_TRUE(peer.Start("+IPC"));
  ASSERT_EQ(peer.Post("FSENT"), 0);
  // The first peer posts a command that waits (no run: SENDF gives up after about 2 s) and dies.
  const pid_t first = fork();
  if (first == 0) {
    ipctest::PostOnly(Block(), "SENDF", [](IpcBlock& b) { ipc::WriteText(b.StringIn1, "Wake"); });
    _exit(0);
  }
  ASSERT_GT(first, 0);
  waitpid(first, nullptr, 0);
  // The next peer waits for the block to be free, and is served.
  EXPECT_EQ(peer.Post("FSENT"), 0);
  EXPECT_EQ(peer.Post("NOSUCH"), 2);
  EXPECT_TRUE(peer.Alive());
}

// A block the program cannot use: its message, and an exit status that tells the script that
// started it.
TEST_F(IpcPeerTest, TheProgramRefusesABlockOthersCouldDriveAndEndsWithStatusOne) {
  ScopedEnvironment env(Env{{"TELLAVIX_UNATTENDED", "1"}});
  const std::string mapping = "IPC mode request\r\nClose Program\r\n- Mapping error";
  struct Case {
    const char* what;
    void (*spoil)(int fd);  // null: no block at all
    std::string message;
  };
  for (const Case& c :
       {Case{"missing", nullptr, "IPC mode request\r\nShared Memory not found"},
        Case{"small", [](int fd) { ASSERT_EQ(ftruncate(fd, 4096), 0); }, mapping},
        Case{"group-writable", [](int fd) { fchmod(fd, 0620); }, mapping},
        Case{"another user's", [](int fd) { ASSERT_EQ(fchown(fd, 4242, 4242), 0); }, mapping}}) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "another user's" && geteuid() != 0) continue;
    ipc_ = platform::SharedMemory();
    shm_unlink(ipcName_.c_str());
    if (c.spoil) {
      ASSERT_TRUE(ipc_.Create(ipcName_, sizeof(IpcBlock)));
      ipc::StoreStatus(Block(), 0x55);
      const int fd = shm_open(ipcName_.c_str(), O_RDWR, 0);
      c.spoil(fd);
      close(fd);
    }
    // Without a block the peer posts nothing: one of its own stands in.
    const auto none = std::make_unique<IpcBlock>();
    ipctest::ProgramPeer peer(c.spoil ? Block() : *none);
    ASSERT_TRUE(peer.Start("+IPC"));
    const std::optional<int> status = peer.ExitStatus(testwait::kHangLimit);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string err = peer.ErrorOutputWith(c.message, 0ms);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // Untouched (the shrunk block cannot be read past its end here either).
    if (c.spoil && std::string(c.what) != "small") {
      EXPECT_EQ(ipc::LoadStatus(Block()), 0x55);
    }
  }
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

bool BlockExists(const std::string& name) {
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// The rows of the Full files under folder; every result file there must open whole with the
// strict XML reader.
int WholeResultRows(const std::string& folder) {
  int rows = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (e.path().extension() != ".xml") continue;
    const XmlRows read = ReadXmlRows(e.path().string());
    EXPECT_EQ(read.error, "") << e.path();
    if (e.path().filename().string().find("_Full#") != std::string::npos)
      rows += static_cast<int>(read.rows.size());
  }
  return rows;
}

// SIGINT and SIGTERM in the middle of a live run, in every mode: the run stops as STOP stops it
// (its result files whole), nothing is written over the configuration, the block the program
// made goes while the peer's stays, and the program ends normally.
TEST_F(IpcPeerTest, SignalsEndTheProgramInEveryModeWithItsResultFilesWhole) {
  const std::string cfg = SaveConfiguration();
  struct Case {
    const char* argument;
    int sig;
  };
  const Case cases[] = {{"+NRZ", SIGINT},  {"+NRZ", SIGTERM},     {"+IPC", SIGINT},
                        {"+IPC", SIGTERM}, {"+IPC+SIMU", SIGINT}, {"+IPC+SIMU", SIGTERM}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string argument = c.argument;
    SCOPED_TRACE(argument + ", " + strsignal(c.sig));
    const bool windows = argument == "+NRZ", simu = argument == "+IPC+SIMU";
    const std::string folder = Home("end" + std::to_string(++n));
    std::filesystem::create_directory(folder);
    // The program's own block has a name of its own: the peer's stays as it is.
    const std::string own = ipcName_ + "-own" + std::to_string(n);
    // A refusal answers the peer and shows on standard error, not in a box nobody closes.
    ScopedEnvironment env(Env{{"TELLAVIX_HOME", folder.c_str()},
                              {"TELLAVIX_SM", (simu ? own : ipcName_).c_str()},
                              {"TELLAVIX_UNATTENDED", "1"}});
    if (windows) std::ofstream(folder + "/LastConfiguration.dat", std::ios::binary) << cfg;

    ipctest::ProgramPeer peer(Block());
    ASSERT_TRUE(peer.Start(argument));
    platform::SharedMemory ownBlock;
    if (simu) {
      ASSERT_TRUE(testwait::Eventually(
          [&] {
            return ownBlock.Open(own, sizeof(IpcBlock)) == platform::SharedMemory::Outcome::Mapped;
          },
          [] { std::this_thread::sleep_for(10ms); }));
      peer.UseBlock(*static_cast<IpcBlock*>(ownBlock.Data()));
    }
    if (windows) {
      // "+NRZ" starts the run a second after the start.
      ASSERT_TRUE(testwait::Eventually([this] { return box_->Rx().Streaming(); },
                                       [] { std::this_thread::sleep_for(10ms); }));
    } else {
      // What the program said, and whether it still runs, when a command goes unanswered.
      const auto said = [&peer] {
        peer.Drain();
        return std::string(peer.Alive() ? "running" : "gone") + ", standard error:\n" +
               peer.ErrorOutputWith("", 0ms);
      };
      ASSERT_EQ(peer.Post("LOAD", Text1(cfg)), 0) << said();
      ASSERT_EQ(peer.Post("RUN"), 0) << said();
    }
    const int before = rows_;
    Stream({0x11, 0x22, 0x33});
    // As the run start saved it.
    const std::string saved = FileBytes(cfg);

    ASSERT_TRUE(peer.Signal(c.sig));
    const std::optional<int> status = peer.ExitStatus(testwait::kHangLimit);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << peer.ErrorOutputWith("", 0ms);
    EXPECT_EQ(WholeResultRows(folder), rows_ - before);
    EXPECT_TRUE(FileBytes(cfg) == saved) << "the configuration was written at the end";
    if (simu) {
      EXPECT_FALSE(BlockExists(own));
    }
    EXPECT_TRUE(BlockExists(ipcName_));
  }
}

// A station with nobody at it: each prompt goes to standard error and is answered there, so a
// command that would have shown a box fails and the next one is served.
TEST_F(IpcPeerTest, UnattendedProgramAnswersItsPromptsAndServesTheNextCommand) {
  struct Case {
    const char* what;
    Env env;
  };
  for (const Case& c : {Case{"TELLAVIX_UNATTENDED", Env{{"TELLAVIX_UNATTENDED", "1"}}},
                        Case{"no display", Env{{"QT_QPA_PLATFORM", nullptr},
                                               {"DISPLAY", nullptr},
                                               {"WAYLAND_DISPLAY", nullptr}}}}) {
    SCOPED_TRACE(c.what);
    ScopedEnvironment env(c.env);
    ipctest::ProgramPeer peer(Block());
    ASSERT_TRUE(peer.Start("+IPC"));
    EXPECT_EQ(peer.Post("RUN"), 3);  // nothing loaded: the run start refuses
    EXPECT_EQ(peer.Post("FSENT"), 0);
    EXPECT_EQ(peer.Post("NOSUCH"), 2);
    const std::string line =
        "Tellavix message [Tellavix v1604.30]: You must load a configuration or create one new\n";
    const std::string err = peer.ErrorOutputWith(line, testwait::kHangLimit);
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_TRUE(peer.Alive());
  }
}

TEST_F(IpcPeerTest, WithADisplayAndNoVariableTheBoxWaitsForItsUser) {
  ScopedEnvironment env(Env{{"TELLAVIX_UNATTENDED", nullptr}});
  ipctest::ProgramPeer peer(Block());
  ASSERT_TRUE(peer.Start("+IPC"));
  ASSERT_EQ(peer.Post("FSENT"), 0);
  // The refusal box stands (offscreen here, on a screen at a station): RUN stays unanswered.
  // Nothing proves it never is; a slow machine could only make this pass when it should fail.
  EXPECT_EQ(peer.Post("RUN", {}, 2s), std::nullopt);
  EXPECT_EQ(peer.ErrorOutputWith("Tellavix message", 0ms).find("Tellavix message"),
            std::string::npos);
}

// The program ended IPC mode for a block that shrank: a normal exit, the mapping-error message
// on standard error; what it wrote there.
std::string ExpectMappingErrorExit(ipctest::ProgramPeer& peer) {
  const std::optional<int> status = peer.ExitStatus(testwait::kHangLimit);
  EXPECT_TRUE(status.has_value());
  if (!status) return {};
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  const std::string err = peer.ErrorOutputWith("Mapping error", 0ms);
  EXPECT_NE(err.find("IPC mode request\r\nClose Program\r\n- Mapping error"), std::string::npos)
      << err;
  return err;
}

TEST_F(IpcPeerTest, APeerThatShrinksTheBlockEndsIpcModeWithTheMappingMessage) {
  ScopedEnvironment env(Env{{"TELLAVIX_UNATTENDED", "1"}});
  ipctest::ProgramPeer peer(Block());
  ASSERT_TRUE(peer.Start("+IPC"));
  ASSERT_EQ(peer.Post("FSENT"), 0);
  const int fd = shm_open(ipcName_.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  close(fd);
  // From here on only the block's first page may be touched, here as in the program.
  const std::string err = ExpectMappingErrorExit(peer);
  EXPECT_NE(err.find("]: IPC mode request / Close Program / - Mapping error\n"), std::string::npos)
      << err;
}

// A peer that shrinks the block while SENDF waits for the sender: once the wait ends the
// program touches nothing past the block's new end, ends IPC mode and exits normally.
TEST_F(IpcPeerTest, AShrinkWhileSendfWaitsEndsIpcModeWithTheMappingMessage) {
  ScopedEnvironment env(Env{{"TELLAVIX_UNATTENDED", "1"}});
  const std::string cfg = SaveConfiguration();
  ipctest::ProgramPeer peer(Block());
  ASSERT_TRUE(peer.Start("+IPC"));
  ASSERT_EQ(peer.Post("LOAD", Text1(cfg), testwait::kHangLimit), 0);
  ASSERT_EQ(peer.Post("RUN"), 0);
  // The first frame keeps the sender busy for a while; the second SENDF waits for it.
  box_->Tx().SetFramePeriod(1800ms);
  ASSERT_EQ(peer.Post("SENDF", Frame("Wake")), 0);
  ipctest::PostOnly(Block(), "SENDF", Frame("Wake"));
  // A row written now shows the program's loop running inside the command's wait.
  Stream({0x11});
  const int fd = shm_open(ipcName_.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  close(fd);
  ExpectMappingErrorExit(peer);
}

// Raises a signal in this process once a message box shows, from inside the box's own loop. A
// box that nothing closes is closed at the hang limit, so that the test fails instead of hanging.
class SignalWhenABoxShows final : public QObject {
 public:
  explicit SignalWhenABoxShows(int sig) : sig_(sig) { qApp->installEventFilter(this); }
  ~SignalWhenABoxShows() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* box = qobject_cast<QMessageBox*>(watched);
    if (event->type() == QEvent::Show && box && !raised_) {
      raised_ = true;
      QTimer::singleShot(testwait::kHangLimit, box, [this, box] {
        leftOpen = true;
        box->reject();
      });
      raise(sig_);
    }
    return false;
  }
  bool leftOpen = false;

 private:
  int sig_;
  bool raised_ = false;
};

// A signal while a message box waits for somebody at the station: the box closes unanswered,
// the live run stops at once, and the windows close without the save question; the modified
// configuration stays on disk as it was.
TEST_F(IpcPeerTest, ASignalClosesTheBoxThatWaitsAndEndsWithoutAsking) {
  const std::string cfg = SaveConfiguration();
  std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << cfg;
  StartProgram("");
  ASSERT_EQ(frmRun->StartRun(), 0);
  box_->Rx().QueueTelegram(1, Manchester("101010101010" + ByteBits(0x11)), kChipSamples, kIdle);
  ASSERT_TRUE(PumpUntil([this] { return RowsWritten() == 1; }));
  const std::string saved = FileBytes(cfg);
  frmMain->SetModified();

  // Nobody scripts the prompts: the boxes are the real ones.
  toolkit::SetPromptResponder(nullptr);
  const toolkit::SignalBridge bridge({SIGTERM}, [this](int) { frmMain->EndOnSignal(); });
  SignalWhenABoxShows signal(SIGTERM);
  bool returned = false;
  // A handler of the loop that opens the save question and waits in it.
  QTimer::singleShot(0, frmMain, [this, &returned] {
    frmMain->mnuNewConfigurationClick();
    returned = true;
  });
  const bool closed = PumpUntil([this] { return frmMain->Closed; });
  toolkit::SetPromptResponder(&prompts_);
  ASSERT_TRUE(closed);
  EXPECT_FALSE(signal.leftOpen);
  EXPECT_TRUE(returned);
  EXPECT_TRUE(FileBytes(cfg) == saved) << "the configuration was written at the end";
  EXPECT_EQ(WholeResultRows(home_), 1);
  EXPECT_TRUE(testwait::Eventually([this] { return !box_->Rx().Streaming(); },
                                   [] { std::this_thread::sleep_for(10ms); }));
}

}  // namespace
