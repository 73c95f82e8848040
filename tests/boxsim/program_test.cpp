// The program boxsim as a child process, as a developer or another test runs it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <termios.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "port_client.h"
#include "receivers.h"
#include "scratch_folder.h"

// Declared for posix_spawn, which passes the test's environment on to the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;

const Bytes kIdentify{0xF5, 0xB8, 0x00, 0x01, 0x00, 0x00, 0x51};
const Bytes kMajor{0xF5, 0xB2, 0x00, 0x00, 0x00, 0x00, 0x58};

class Program {
 public:
  // Starts the program with BOXSIM_PROGRAM as argv[0]. The argv pointers point into args, which
  // outlives the spawn call.
  explicit Program(std::vector<std::string> args) {
    args.insert(args.begin(), BOXSIM_PROGRAM);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    // If the pipe fails, pid_ stays -1 and Started reports false.
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. dup2 clears close-on-exec on the
    // new descriptor, while both original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end so that reads see end of file once the child exits.
    close(out[1]);
    out_ = out[0];
  }
  // A program still running is killed and reaped, so no test leaves a child behind.
  ~Program() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }

  // The first line of standard output ("" when none came).
  std::string FirstLine() {
    std::string line;
    char c;
    while (true) {
      pollfd p{out_, POLLIN, 0};
      // Each byte waits up to the hang limit. A timeout or end of file returns "" and drops any
      // partial line.
      if (poll(&p, 1, testwait::kHangLimitMs) <= 0 || read(out_, &c, 1) != 1) return "";
      if (c == '\n') return line;
      line += c;
    }
  }
  // Exit status after the signal, or -1 when it did not exit normally.
  int Stop(int signal) {
    kill(pid_, signal);
    return Wait();
  }
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    // Reset so the destructor does not signal a pid already reaped.
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

TEST(Program, PrintsItsFolderServesItsPortsAndLeavesOnTerm) {
  ScratchFolder scratch;
  const fs::path folder = scratch.Path() / "ports";
  Program program({"--tx", "3", "--rx", "4", "--dead", "1,2", "--folder", folder.string()});
  ASSERT_TRUE(program.Started());
  // The first output line is the port folder, and reading it also waits until the ports can be
  // opened.
  ASSERT_EQ(program.FirstLine(), folder.string());

  PortClient tx((folder / "COM3").string());
  PortClient rx((folder / "COM4").string());
  EXPECT_EQ(tx.Ask(kIdentify, 1), Bytes{105});
  EXPECT_EQ(rx.Ask(kIdentify, 1), Bytes{150});
  EXPECT_TRUE(fs::is_symlink(folder / "COM1"));
  EXPECT_TRUE(fs::is_symlink(folder / "COM2"));
  tx.Close();
  rx.Close();

  // SIGTERM ends the program with status 0 and leaves the folder empty.
  EXPECT_EQ(program.Stop(SIGTERM), 0);
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(Program, FaultOptionsReachTheBoards) {
  ScratchFolder scratch;
  // Without --tx and --rx, the Tx board is COM1 and the Rx board COM2.
  Program program({"--tx-id", "150", "--version", "3.9.9", "--silent", "rx", "--folder",
                   scratch.Path().string()});
  ASSERT_EQ(program.FirstLine(), scratch.Path().string());
  PortClient tx((scratch.Path() / "COM1").string());
  PortClient rx((scratch.Path() / "COM2").string());
  EXPECT_EQ(tx.Ask(kIdentify, 1), Bytes{150});
  // With version 3.9.9, the version reply is F8 followed by 9 and 9.
  EXPECT_EQ(tx.Ask({0x07, 0x00}, 3), (Bytes{0xF8, 9, 9}));
  rx.Send(kIdentify);
  EXPECT_TRUE(rx.Read(1, testwait::kQuietWindow).empty());
  // SIGINT also ends the program with status 0.
  EXPECT_EQ(program.Stop(SIGINT), 0);
}

TEST(Program, RxBoardStreamsTheGivenFile) {
  ScratchFolder scratch;
  const fs::path file = scratch.Path() / "run.bin";
  const Bytes recorded{0x00, 0x01, 0x10, 0xF0, 0x0F, 0xFF, 0x5A, 0xA5};
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(recorded.data()),
             static_cast<std::streamsize>(recorded.size()));
  Program program({"--stream", file.string(), "--folder", (scratch.Path() / "ports").string()});
  ASSERT_FALSE(program.FirstLine().empty());
  PortClient rx((scratch.Path() / "ports" / "COM2").string());
  ASSERT_EQ(rx.Ask({0x04, 0x00}, 1), Bytes{0xFB});
  // The Rx board starts streaming after taking 04 00; the stream is read here at 1 Mbaud.
  ASSERT_TRUE(rx.SetSpeed(B1000000));
  Bytes expected = recorded;
  // The file's bytes come first, followed by four zero bytes.
  expected.resize(recorded.size() + 4, 0x00);
  EXPECT_EQ(rx.Read(expected.size()), expected);
  rx.Close();
  EXPECT_EQ(program.Stop(SIGTERM), 0);
}

TEST(Program, LfFaultOptionsReachTheTxBoard) {
  ScratchFolder scratch;
  Program program({"--frame-period", "20", "--ignore-stops", "1", "--fe-before-fc", "--folder",
                   scratch.Path().string()});
  ASSERT_EQ(program.FirstLine(), scratch.Path().string());
  PortClient tx((scratch.Path() / "COM1").string());
  // A continuous frame: FE before FC, then a frame every 20 ms; the first stop goes by.
  tx.Send({0x03, 0x05, 0x09, 0x05, 0x00, 0x0A, 0x00, 0x00, 0x01, 0x01, 0x4A});
  EXPECT_EQ(tx.Read(2), (Bytes{0xFE, 0xFC}));
  tx.Send({0x00});
  EXPECT_EQ(tx.Read(3), (Bytes{0xFE, 0xFE, 0xFE}));
  tx.Send({0x00});
  Bytes last = tx.Read(1);
  while (last == Bytes{0xFE}) last = tx.Read(1);
  EXPECT_EQ(last, Bytes{0xFF});
  tx.Close();
  EXPECT_EQ(program.Stop(SIGTERM), 0);
}

TEST(Program, ReceiverReadingsReachTheConverter) {
  ScratchFolder scratch;
  Program program({"--receivers", "not connected,rf 433.92MHz,612,LSE Magnetic", "--folder",
                   scratch.Path().string()});
  ASSERT_EQ(program.FirstLine(), scratch.Path().string());
  PortClient tx((scratch.Path() / "COM1").string());
  const int ext = ReadChannelLevel(tx, 0);
  // A named type gives a reading inside a range, while a plain number gives itself exactly.
  EXPECT_TRUE(ext >= 0 && ext <= 31) << ext;
  const int antenna1 = ReadChannelLevel(tx, 1);
  EXPECT_TRUE(antenna1 >= 162 && antenna1 <= 224) << antenna1;
  EXPECT_EQ(ReadChannelLevel(tx, 2), 612);
  const int antenna3 = ReadChannelLevel(tx, 3);
  EXPECT_TRUE(antenna3 >= 664 && antenna3 <= 732) << antenna3;
  tx.Close();
  EXPECT_EQ(program.Stop(SIGTERM), 0);
}

// Every type name gives a reading inside the range that the program classifies as that type.
TEST(ReceiverLevels, NamesAndReadingsChannelByChannel) {
  struct Case {
    const char* list;
    std::array<std::pair<int, int>, 4> ranges;
  };
  // Each list with the four ranges its channels must fall in. Numbers pass unchanged, and empty
  // entries and channels the list leaves out read 0.
  const Case cases[] = {
      {"LF 125.00kHz,RF 315.00MHz,RF 433.92MHz,RF 434.42MHz",
       {{{32, 97}, {98, 161}, {162, 224}, {225, 287}}}},
      {"RF 314.82MHz,Specific1,Specific2,Specific3",
       {{{288, 356}, {357, 419}, {420, 478}, {479, 536}}}},
      {"SPECIFIC4,lse optical,LSE Magnetic,not defined",
       {{{537, 596}, {597, 663}, {664, 732}, {733, 1023}}}},
      {"0,1023", {{{0, 0}, {1023, 1023}, {0, 0}, {0, 0}}}},
      {",RF 433.92MHz,,", {{{0, 0}, {162, 224}, {0, 0}, {0, 0}}}},
      {"not connected", {{{0, 31}, {0, 0}, {0, 0}, {0, 0}}}},
  };
  for (const Case& c : cases) {
    const auto levels = boxsim::ReceiverLevels(c.list);
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_GE(levels[k], c.ranges[k].first) << c.list << ", channel " << k;
      EXPECT_LE(levels[k], c.ranges[k].second) << c.list << ", channel " << k;
    }
  }
}

TEST(Program, RefusesUnknownOptionsAndReceivers) {
  const std::vector<std::vector<std::string>> refused = {
      {"--txx", "3"},        {"--receivers", "RF 433.92"}, {"--receivers", "1024"},
      {"--receivers", "-1"}, {"--receivers", "0,0,0,0,0"}, {"--receivers"},
  };
  for (const auto& args : refused) {
    Program program(args);
    ASSERT_TRUE(program.Started());
    // Refused arguments print no folder line and exit with status 2.
    EXPECT_EQ(program.FirstLine(), "") << args.back();
    EXPECT_EQ(program.Wait(), 2) << args.back();
  }
}

TEST(Program, PlaysTheTestControllerOnItsOwnPort) {
  ScratchFolder scratch;
  // Each --controller-send text writes the carriage return as the two characters backslash and r.
  Program program({"--controller", "7", "--controller-send", "0:INIT\\r", "--controller-send",
                   "20:TRIG_1\\r", "--controller-silent", "--folder", scratch.Path().string()});
  ASSERT_EQ(program.FirstLine(), scratch.Path().string());
  PortClient controller((scratch.Path() / "COM7").string());
  // Open closes the descriptor the constructor opened and opens the port again.
  ASSERT_TRUE(controller.Open());
  // 12 bytes: the five of INIT\r and the seven of TRIG_1\r, in order.
  const Bytes script = controller.Read(12);
  EXPECT_EQ(std::string(script.begin(), script.end()), "INIT\rTRIG_1\r");
  controller.Send({'R', 'F', 'O', 'N', '\r'});
  // With --controller-silent, the controller does not answer what it is sent.
  EXPECT_TRUE(controller.Read(1, testwait::kQuietWindow).empty());
  controller.Close();
  EXPECT_EQ(program.Stop(SIGTERM), 0);
  EXPECT_TRUE(fs::is_empty(scratch.Path()));

  // The controller needs a number of its own.
  Program clash({"--tx", "3", "--controller", "3", "--folder", scratch.Path().string()});
  // A controller number already taken by a board makes the program exit with status 1.
  EXPECT_EQ(clash.Wait(), 1);
}

}  // namespace
