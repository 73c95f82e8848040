// The IPC server inside the program, driven through its block: the command table's edge cases,
// the read lists, the LF sender and the block the simulator window creates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/tfrm_debug.h"
#include "common/box_fixture.h"
#include "common/fifo_rescue.h"
#include "common/ipc_post.h"
#include "common/lf_frame_item.h"
#include "common/log_lines.h"
#include "common/tpms_on_channel.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using namespace std::chrono_literals;
using toolkit::FromQ;
using toolkit::ToQ;

class IpcServerTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    StartProgram("+IPC");
    ASSERT_NE(frmMain->SharedMemory, nullptr);
  }
  IpcBlock& B() { return *frmMain->SharedMemory; }
  // The peer shrinks the block to its first page.
  void ShrinkBlock() {
    const int fd = shm_open(ipcName_.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 4096), 0);
    close(fd);
  }
  // Posts and runs the program's loop until the answer; 0xFF when none came in time.
  int Post(const std::string& word, const ipctest::Inputs& inputs = {},
           std::chrono::milliseconds timeout = testwait::kHangLimit) {
    ipctest::PostOnly(B(), word, inputs);
    const auto answer = ipctest::AwaitAnswer(
        B(), timeout, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
    return answer ? *answer : 0xFF;
  }
  static ipctest::Inputs Text1(const std::string& text) {
    return [text](IpcBlock& b) { ipc::WriteText(b.StringIn1, text); };
  }
  std::vector<std::string>& List1() { return frmRun->Session().Engine->Rows.ReadList1; }
  std::vector<std::string>& List2() { return frmRun->Session().Engine->Rows.ReadList2; }
  void AddRows(int n, std::size_t length = 0) {
    for (int i = 0; i < n; ++i) {
      std::string row = "ID=\"" + std::to_string(i) + "\"";
      if (length) row.resize(length, 'x');
      List1().push_back(row);
      List2().push_back("H" + std::to_string(i));
    }
  }
  // The manual sender ready, as a manual run leaves it between frames.
  void ManualReady() {
    toolkit::SetListItems(frmLFConf->lstFrames,
                          {LfFrame("Wake", "A5h", true), LfFrame("Cw", "", false)});
    std::vector<std::string> log;
    ASSERT_TRUE(frmLFConf->LFFrameTable.LFConfig(
        {LfFrame("Wake", "A5h", true), LfFrame("Cw", "", false)}, DefaultLFChoices(), log));
    ASSERT_TRUE(Boards().ConnectTx());
    frmRun->Session().Running = true;
    frmRun->Session().iStateLF = 1;
    box_->Tx().ClearReceived();
  }
  void TearDown() override {
    if (frmRun) {
      frmRun->Session().Running = false;
      frmRun->Session().State = RunSession::RunState::Idle;
    }
    BoxProgramTest::TearDown();
  }
};

TEST_F(IpcServerTest, CommandWordsAreComparedExactly) {
  std::ofstream(Home("a.cfg")) << "";
  const std::string before = frmMain->ConfigurationName;
  struct Case {
    const char* word;
    std::string path;
    int result;
  };
  for (const Case& c :
       {Case{"", Home("a.cfg"), 2}, Case{"load", Home("a.cfg"), 2}, Case{"LOAD ", Home("a.cfg"), 2},
        Case{"LOAD", Home("missing.cfg"), 3}, Case{"LOAD", home_, 3}, Case{"RUNX", "", 2}}) {
    SCOPED_TRACE(std::string("'") + c.word + "' " + c.path);
    EXPECT_EQ(Post(c.word, Text1(c.path)), c.result);
    EXPECT_EQ(frmMain->ConfigurationName, before);
    EXPECT_TRUE(frmMain->NoConfiguration);
  }
  EXPECT_EQ(Post("LOAD", Text1(Home("a.cfg"))), 0);
  EXPECT_EQ(frmMain->ConfigurationName, Home("a.cfg"));
  EXPECT_FALSE(frmMain->NoConfiguration);
}

// A file there that cannot be loaded fails as the menu's load refuses it: with its message, the
// configuration in use kept.
TEST_F(IpcServerTest, LoadOfAFileThatIsNoConfigurationToLoadFails) {
  std::ofstream(Home("a.cfg")) << "[LOG]\r\nTop=40\r\n";
  ASSERT_EQ(Post("LOAD", Text1(Home("a.cfg"))), 0);
  std::ofstream(Home("README.md")) << "# Bench notes\n";
  ASSERT_EQ(::mkfifo(Home("Fifo.cfg").c_str(), 0644), 0);
  const std::string cannot = " cannot be read: ";
  struct Case {
    std::string path;
    std::string message;  // or its beginning
  };
  for (const Case& c :
       {Case{Home("README.md"), "The file " + Home("README.md") + " is not a configuration file"},
        Case{Home("Fifo.cfg"),
             "The configuration file " + Home("Fifo.cfg") + cannot + "not a regular file"},
        Case{home_, "The configuration file " + home_ + cannot + "not a regular file"},
        Case{home_ + "/" + std::string(300, 'n'), "The configuration file " + home_ + "/" +
                                                      std::string(300, 'n') + cannot +
                                                      "File name too long"},
        Case{"/dev/tty", "The configuration file /dev/tty" + cannot}}) {
    SCOPED_TRACE(c.path);
    FifoRescue rescue(c.path);
    prompts_.Clear();
    EXPECT_EQ(Post("LOAD", Text1(c.path)), 3);
    const std::vector<std::string> messages = prompts_.MessageTexts();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].rfind(c.message, 0), 0u) << messages[0];
    EXPECT_EQ(frmMain->ConfigurationName, Home("a.cfg"));
    EXPECT_EQ(frmMain->Config().log.Top, 40);
    EXPECT_FALSE(rescue.Rescued());
  }
}

TEST_F(IpcServerTest, ClearSetsStatusWithoutRunningTheWord) {
  ipc::WriteText(B().Command, "DLLTRACES");
  ipc::StoreStatus(B(), ipc::kClear);
  // The clear mark is itself no 'c': wait for the status the server sets.
  EXPECT_TRUE(testwait::Eventually([this] { return ipc::LoadStatus(B()) == 0; },
                                   [] { QCoreApplication::processEvents(); }));
  EXPECT_TRUE(frmRun->panDLLTraces->isHidden());
  // Any other value is the peer's own: left alone.
  ipc::StoreStatus(B(), 0x55);
  for (int i = 0; i < 50; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  EXPECT_EQ(ipc::LoadStatus(B()), 0x55);
}

TEST_F(IpcServerTest, RunWithoutConfigurationFailsAfterTheRefusalIsAnswered) {
  EXPECT_EQ(Post("RUN"), 3);
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"You must load a configuration or create one new"});
}

TEST_F(IpcServerTest, NothingChangesUnderABusyRun) {
  std::ofstream(Home("a.cfg")) << "";
  frmRunConf->rdbLFManual->setChecked(true);
  for (auto state : {RunSession::RunState::Starting, RunSession::RunState::Running,
                     RunSession::RunState::Stopping}) {
    frmRun->Session().State = state;
    frmRun->Session().Running = state != RunSession::RunState::Stopping;
    for (const char* word : {"RUN", "RUN_SCRIPT", "RUN_BROADCAST", "RUN_INDIVIDUAL", "RUN_EMC",
                             "RUN_TSTLF", "RUN_CFG", "RUN_MANUAL"}) {
      SCOPED_TRACE(word);
      EXPECT_EQ(Post(word), 3);
      EXPECT_TRUE(frmRunConf->rdbLFManual->isChecked());
    }
    EXPECT_EQ(Post("LOAD", Text1(Home("a.cfg"))), 3);
    EXPECT_EQ(frmMain->ConfigurationName, "");
  }
  EXPECT_TRUE(prompts_.records.empty());
}

TEST_F(IpcServerTest, IdFilterTakesTheTextAsSent) {
  // The ID edit's key filter is for typing: the peer's IDs are kept as they come.
  for (const char* ids : {"c3d4, Left", "XYZ"}) {
    SCOPED_TRACE(ids);
    EXPECT_EQ(Post("IDFILTER", Text1(ids)), 0);
    EXPECT_EQ(frmMain->Config().runConf.ids, ids);
    EXPECT_EQ(FromQ(frmRunConf->txtID->text()), ids);
    EXPECT_TRUE(frmRunConf->rdbIDManual->isChecked());
  }
  EXPECT_EQ(Post("IDFILTER", Text1("")), 0);
  EXPECT_EQ(FromQ(frmRunConf->txtID->text()), "");
  EXPECT_TRUE(frmRunConf->rdbIDAll->isChecked());
}

TEST_F(IpcServerTest, TextsAreReadWithinTheirField) {
  // A peer that fills StringIn1 to the brim with no NUL: the next field is not part of it.
  const auto full = [](IpcBlock& b) {
    std::memset(b.StringIn1, '1', sizeof b.StringIn1);
    ipc::WriteText(b.StringIn2, "2345");
  };
  EXPECT_EQ(Post("IDFILTER", full), 0);
  EXPECT_EQ(FromQ(frmRunConf->txtID->text()), std::string(1024, '1'));
  // A command word with no NUL is unknown, whatever follows it.
  const auto word = [](IpcBlock& b) { std::memset(b.Command, 'X', sizeof b.Command); };
  word(B());
  ipc::StoreStatus(B(), ipc::kPosted);
  EXPECT_TRUE(
      ipctest::AwaitAnswer(B(), testwait::kHangLimit, [] { QCoreApplication::processEvents(); }));
  EXPECT_EQ(ipc::LoadStatus(B()), 2);
}

TEST_F(IpcServerTest, FreadTakesUpTo255RowsOldestFirstNewestInSlotZero) {
  ipc::WriteText(B().StringOut2, "kept");
  EXPECT_EQ(Post("FREAD"), 0);
  EXPECT_EQ(B().ByteOut1, 0);
  EXPECT_STREQ(B().StringOut1, "");
  EXPECT_STREQ(B().StringOut2, "kept");

  AddRows(3);
  EXPECT_EQ(Post("FREAD"), 0);
  EXPECT_EQ(B().ByteOut1, 3);
  EXPECT_STREQ(B().StringOut1, "ID=\"0\"");
  EXPECT_STREQ(B().StringOut2, "H0");
  EXPECT_STREQ(B().FReadSlots1[0], "ID=\"2\"");
  EXPECT_STREQ(B().FReadSlots2[0], "H2");
  EXPECT_STREQ(B().FReadSlots1[1], "ID=\"1\"");
  EXPECT_TRUE(List1().empty() && List2().empty());

  AddRows(300);
  EXPECT_EQ(Post("FREAD"), 0);
  EXPECT_EQ(B().ByteOut1, 255);
  EXPECT_STREQ(B().FReadSlots1[0], "ID=\"254\"");
  EXPECT_STREQ(B().FReadSlots1[253], "ID=\"1\"");
  EXPECT_EQ(List1().size(), 45u);
  EXPECT_EQ(List1().front(), "ID=\"255\"");
  EXPECT_EQ(List2().size(), 45u);
  EXPECT_EQ(Post("CLRBUF"), 0);
  EXPECT_TRUE(List1().empty() && List2().empty());

  // Long rows come out cut to 1023 characters and a NUL in every field.
  AddRows(2, 2000);
  List2().back() = std::string(3000, 'h');
  EXPECT_EQ(Post("FREAD"), 0);
  EXPECT_EQ(std::string(B().StringOut1),
            List1().empty() ? std::string("ID=\"0\"").append(1017, 'x') : "");
  EXPECT_EQ(strnlen(B().FReadSlots1[0], 1024), 1023u);
  EXPECT_EQ(strnlen(B().FReadSlots2[0], 1024), 1023u);
}

TEST_F(IpcServerTest, IdReadTakesTheFirstIdAndDropsTheNext400Ms) {
  List1() = {"Channel=\"1\" XID=\"5A\" ID=\"77\"", "ID=\"B\"", "ID=\"C\""};
  List2() = {"5A", "B", "C"};
  frmRun->panDLLTraces->show();
  EXPECT_EQ(Post("IDREAD"), 0);
  EXPECT_EQ(B().ByteOut1, 1);
  EXPECT_STREQ(B().StringOut1, "5A");
  EXPECT_STREQ(B().StringOut2, "Channel=\"1\" XID=\"5A\" ID=\"77\"");
  EXPECT_EQ(FromQ(frmRun->txtParam[0]->text()), "5Ah");
  EXPECT_TRUE(List1().empty());
  EXPECT_EQ(FromQ(frmRun->lstTraces->item(0)->text()), "IDREAD");
  EXPECT_EQ(FromQ(frmRun->lstTraces->item(1)->text()), "  =0");

  List1() = {"no id here", "ID=\"D\""};
  List2() = {"x", "D"};
  EXPECT_EQ(Post("IDREAD"), 0);
  EXPECT_EQ(B().ByteOut1, 0);
  EXPECT_STREQ(B().StringOut1, "");
  EXPECT_EQ(List1().size(), 1u);
}

TEST_F(IpcServerTest, SenderCommands) {
  ManualReady();
  const auto frame = [](const char* name) {
    return [name](IpcBlock& b) {
      ipc::WriteText(b.StringIn1, name);
      b.ByteIn1 = 2;
      b.ByteIn2 = 7;
      b.ByteIn3 = 0;
      b.ByteIn4 = 0;
    };
  };
  // Unknown: nothing goes out, FEXISTS says so. Names are compared exactly.
  EXPECT_EQ(Post("SENDF", frame("Nope")), 3);
  EXPECT_EQ(Post("SENDF", frame("WAKE")), 3);
  EXPECT_EQ(Post("FEXISTS", frame("Nope")), 0);
  EXPECT_EQ(B().ByteOut1, 0);
  EXPECT_EQ(Post("FEXISTS", frame("Wake")), 0);
  EXPECT_EQ(B().ByteOut1, 1);
  EXPECT_EQ(Post("FEXISTS", frame("wake")), 0);  // names are compared exactly
  EXPECT_EQ(B().ByteOut1, 0);
  // A carrier whose duration is no number sends nothing: a failure, the sender still ready.
  frmRun->txtDuration->setText(QStringLiteral("abc"));
  EXPECT_EQ(Post("SENDF", frame("Cw")), 3);
  EXPECT_EQ(frmRun->Session().iStateLF, 1);
  EXPECT_FALSE(frmRun->Session().FrameSent);
  EXPECT_TRUE(box_->Tx().Emissions().empty());

  EXPECT_EQ(Post("SENDF", frame("Wake")), 0);
  EXPECT_EQ(frmRun->Session().iStateLF, 2);
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  EXPECT_EQ(box_->Tx().Emissions()[0].count, 2);
  EXPECT_EQ(box_->Tx().Emissions()[0].interframe, 7);
  frmRun->Session().FrameSent = true;
  EXPECT_EQ(Post("FSENT"), 0);
  EXPECT_EQ(B().ByteOut1, 1);

  // Without a ready sender both wait about 2 s, then fail.
  frmRun->Session().iStateLF = 0;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Post("SENDF", frame("Wake")), 3);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 1900ms);
  EXPECT_EQ(Post("FEXISTS", frame("Wake")), 3);
  // State 1 of another mode is no ready sender: a script's next line.
  frmRun->Session().iStateLF = 1;
  frmRun->Session().Settings.RunMode = LFMode::Script;
  EXPECT_EQ(Post("SENDF", frame("Wake")), 3);
  EXPECT_EQ(frmRun->Session().iStateLF, 1);
}

TEST_F(IpcServerTest, SimulatorPostsWithinTheFieldsAndNotOverAWaitingCommand) {
  ASSERT_NE(frmDebug, nullptr);
  frmDebug->txtCommand->setText(ToQ(std::string(3000, 'C')));
  frmDebug->txtStringIn1->setText(ToQ(std::string(2000, 's')));
  frmDebug->txtByteIn1->setText(QStringLiteral("300"));
  ipc::WriteText(B().StringIn2, "next");
  frmDebug->butExecClick();
  EXPECT_EQ(strnlen(B().Command, 1024), 1023u);
  EXPECT_EQ(strnlen(B().StringIn1, 1024), 1023u);
  EXPECT_STREQ(B().StringIn2, "next");
  EXPECT_EQ(B().ByteIn1, 300 & 0xFF);
  EXPECT_EQ(ipc::LoadStatus(B()), ipc::kPosted);
  EXPECT_TRUE(frmDebug->lblStatus->text().isEmpty());

  // While 'c' stands, a second EXEC touches nothing, and says why.
  frmDebug->txtCommand->setText(QStringLiteral("STOP"));
  frmDebug->butExecClick();
  EXPECT_EQ(B().Command[0], 'C');
  EXPECT_EQ(FromQ(frmDebug->lblStatus->text()),
            "A command is still waiting (Status 'c'): nothing was written");
  ASSERT_TRUE(
      ipctest::AwaitAnswer(B(), testwait::kHangLimit, [] { QCoreApplication::processEvents(); }));
  EXPECT_EQ(ipc::LoadStatus(B()), 2);

  // A byte that is no integer: refused, nothing written.
  frmDebug->txtByteIn2->setText(QStringLiteral("x"));
  frmDebug->butExecClick();
  EXPECT_EQ(B().Command[0], 'C');
  EXPECT_EQ(ipc::LoadStatus(B()), 2);
  EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{"'x' is not a valid integer value"});
}

TEST_F(IpcServerTest, AShrunkBlockEndsIpcModeWithTheMappingMessage) {
  ASSERT_EQ(Post("FSENT"), 0);
  ASSERT_NO_FATAL_FAILURE(ShrinkBlock());
  for (int i = 0; i < 4000 && !frmMain->Closed; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_TRUE(frmMain->Closed);
  EXPECT_EQ(frmMain->SharedMemory, nullptr);
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"IPC mode request\r\nClose Program\r\n- Mapping error"});
}

// The server sees the shrunk block inside another handler's wait, as when a run's drain yields
// to the loop: that handler still works in the windows, which close only once it has returned.
TEST_F(IpcServerTest, AShrunkBlockSeenInsideAnotherHandlersWaitClosesAfterIt) {
  ASSERT_EQ(Post("FSENT"), 0);
  ASSERT_NO_FATAL_FAILURE(ShrinkBlock());
  bool handled = false;
  QMetaObject::invokeMethod(
      frmMain,
      [&] {
        // The server's poll is due; this handler's wait lets it run.
        const auto end = std::chrono::steady_clock::now() + testwait::kHangLimit;
        while (frmMain->SharedMemory && std::chrono::steady_clock::now() < end) {
          std::this_thread::sleep_for(5ms);
          QCoreApplication::processEvents();
        }
        EXPECT_EQ(frmMain->SharedMemory, nullptr);
        EXPECT_FALSE(frmMain->Closed);
        EXPECT_NE(frmMain->Windows().frmRun, nullptr);
        handled = true;
      },
      Qt::QueuedConnection);
  for (int i = 0; i < 4000 && !frmMain->Closed; ++i)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_TRUE(handled);
  EXPECT_TRUE(frmMain->Closed);
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"IPC mode request\r\nClose Program\r\n- Mapping error"});
}

TEST_F(IpcServerTest, SensorLevelWindowAndTraceCommands) {
  LseSensor& lse = frmRun->Session().Engine->Lse;
  lse.LseAngle = 90.5;
  lse.LseAverageSpeed = 3.256;
  lse.LseDirection = true;
  lse.LseTooth = 199;
  EXPECT_EQ(Post("READLSE"), 0);
  EXPECT_STREQ(B().StringOut1, "90.50");
  EXPECT_STREQ(B().StringOut2, "3.26");
  EXPECT_EQ(B().ByteOut1, 1);
  EXPECT_EQ(B().ByteOut2, 199);

  EXPECT_EQ(Post("LFPWR", [](IpcBlock& b) { b.ByteIn1 = 0; }), 0);
  EXPECT_EQ(frmRun->Session().ShownLFLevel, 0);

  EXPECT_EQ(Post("SHOW"), 0);
  EXPECT_TRUE(frmMain->isVisible());
  EXPECT_EQ(Post("HIDE"), 0);
  EXPECT_FALSE(frmMain->isVisible());

  EXPECT_EQ(Post("DLLTRACES"), 0);
  frmRun->Session().FrameSent = false;
  EXPECT_EQ(Post("FSENT"), 0);
  EXPECT_EQ(Post("what"), 2);
  std::vector<std::string> traces;
  for (int i = 0; i < frmRun->lstTraces->count(); ++i)
    traces.push_back(FromQ(frmRun->lstTraces->item(i)->text()));
  EXPECT_EQ(traces,
            (std::vector<std::string>{"  =0", "FSENT", "  ByteOut1=0", "  =0", "what", "  =2"}));
}

TEST_F(IpcServerTest, RunScriptLeavesScriptModeForRunCfg) {
  StopProgram();
  StartProgram("+IPC+REC0302");  // the receiver types without the box
  NoBoards();
  TpmsOnChannel1(*frmRFConf, *frmRunConf, nullptr);
  frmMain->NoConfiguration = false;
  frmMain->ConfigurationName = Home("Test.cfg");  // the run saves the configuration it uses
  frmRunConf->cboNFull->setCurrentText(QStringLiteral("100"));
  frmRunConf->cboNDatas->setCurrentText(QStringLiteral("100"));
  frmRunConf->rdbLFManual->setChecked(true);

  ASSERT_EQ(Post("RUN_SCRIPT"), 0) << ::testing::PrintToString(LogLines());
  EXPECT_EQ(frmRun->Session().Settings.RunMode, LFMode::Script);
  EXPECT_EQ(Post("STOP"), 0);
  EXPECT_FALSE(frmRun->Session().Running);
  EXPECT_TRUE(frmRunConf->rdbLFScript->isChecked());
  ASSERT_EQ(Post("RUN_CFG"), 0);
  EXPECT_EQ(frmRun->Session().Settings.RunMode, LFMode::Script);
  EXPECT_EQ(Post("STOP"), 0);
  // STOP without a run is no fault.
  EXPECT_EQ(Post("STOP"), 0);
}

// ---- runs driven through the block, against the box ----------------------------------------

// Manchester chips of bits, 1 as "10"; of the bits of a byte.
std::string Chips(const std::string& bits) {
  std::string chips;
  for (char b : bits) chips += b == '1' ? "10" : "01";
  return chips;
}
std::string ByteChips(int value) {
  std::string bits;
  for (int k = 7; k >= 0; --k) bits += (value >> k) & 1 ? '1' : '0';
  return Chips(bits);
}

// The peer's frame is the session's manual request, which the manual panel shows; the sender
// sends the request, whatever the panel's controls hold.
TEST_F(IpcServerTest, APeersFrameIsTheManualRequestThePanelShows) {
  ManualReady();
  const std::vector<std::string> frames{LfFrame("Wake", "A5h", true),
                                        LfFrame("Id", "A5h @ID(8)", true)};
  toolkit::SetListItems(frmLFConf->lstFrames, frames);
  std::vector<std::string> log;
  ASSERT_TRUE(frmLFConf->LFFrameTable.LFConfig(frames, DefaultLFChoices(), log));
  const ManualFrameRequest& request = frmRun->Session().ManualFrame;

  ASSERT_EQ(Post("SENDF",
                 [](IpcBlock& b) {
                   ipc::WriteText(b.StringIn1, "Id");
                   b.ByteIn1 = 3;
                   b.ByteIn2 = 9;
                   ipc::WriteText(b.StringIn2, "5Ah");
                 }),
            0);
  EXPECT_EQ(request.Frame, "Id");
  EXPECT_EQ(request.Count, "3");
  EXPECT_EQ(request.Interframe, "9");
  EXPECT_EQ(request.Parameters[0], "5Ah");
  EXPECT_EQ(FromQ(frmRun->cboManualFrames->currentText()), "Id");
  EXPECT_EQ(FromQ(frmRun->cboNFrame->currentText()), "3");
  EXPECT_EQ(FromQ(frmRun->cboInterFrame->currentText()), "9");
  EXPECT_EQ(FromQ(frmRun->txtParam[0]->text()), "5Ah");
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  EXPECT_EQ(box_->Tx().Emissions()[0].chips, ByteChips(0xA5) + ByteChips(0x5A));

  // The request alone decides what goes out; the panel then shows what was sent.
  frmRun->Session().iStateLF = 1;
  box_->Tx().ClearEmissions();
  ManualFrameRequest& next = frmRun->Session().ManualFrame;
  next.Count = " 300 ";   // more than a count can be: the most
  next.Interframe = "x";  // no number: 1 ms
  next.Parameters[0] = "12h";
  ASSERT_TRUE(frmRun->SendManualFrame());
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  EXPECT_EQ(box_->Tx().Emissions()[0].count, 255);
  EXPECT_EQ(box_->Tx().Emissions()[0].interframe, 1);
  EXPECT_EQ(box_->Tx().Emissions()[0].chips, ByteChips(0xA5) + ByteChips(0x12));
  EXPECT_EQ(FromQ(frmRun->cboNFrame->currentText()), "255");
  EXPECT_EQ(FromQ(frmRun->cboInterFrame->currentText()), "1");
  EXPECT_EQ(FromQ(frmRun->txtParam[0]->text()), "12h");
}

class IpcRunTest : public IpcServerTest {
 protected:
  void SetUp() override {
    IpcServerTest::SetUp();
    box_->Tx().SetChannelLevel(1, 200);  // RF 433.92MHz
    for (int ch : {0, 2, 3}) box_->Tx().SetChannelLevel(ch, 0);
  }
  // The program's own configuration: one FSK description, Tpms, of these fields on the 433.92
  // MHz receiver, and these LF frames. A telegram that no description accepts leaves no row.
  void Configure(const std::string& fields, const std::vector<std::string>& lfFrames) {
    TpmsOnChannel1(*frmRFConf, *frmRunConf, nullptr, fields);
    toolkit::SetListItems(frmLFConf->lstFrames, lfFrames);
    frmRunConf->chkUncompleted->setChecked(false);
    frmRunConf->cboNFull->setCurrentText(QStringLiteral("100"));
    frmRunConf->cboNDatas->setCurrentText(QStringLiteral("100"));
    frmMain->NoConfiguration = false;
    frmMain->ConfigurationName = Home("Test.cfg");  // the run saves the configuration it uses
  }
  // A run word, with the boards' replies awaited at their start however busy the machine is.
  int Start(const std::string& word) {
    AwaitSimulatedReplies(box_.get());
    const int result = Post(word);
    platform::SetReplyWait(nullptr);
    return result;
  }
  // Telegrams of these IDs after the preamble AAAh, 9600 bauds (5 samples a chip).
  void Queue(std::initializer_list<int> ids) {
    for (int id : ids) box_->Rx().QueueTelegram(1, Chips("101010101010") + ByteChips(id), 5, 300);
  }
  // The IDs of the telegram rows FREAD gives, oldest first, until there are n (or a minute
  // has passed); with n 0, those of one FREAD.
  std::vector<std::string> ReadIds(std::size_t n) {
    std::vector<std::string> ids;
    const auto end = std::chrono::steady_clock::now() + 60s;
    do {
      if (Post("FREAD") != 0) break;
      const int count = B().ByteOut1;
      std::vector<std::string> rows;
      if (count > 0) rows.emplace_back(B().StringOut1);
      for (int j = 1; j < count; ++j) rows.emplace_back(B().FReadSlots1[count - 1 - j]);
      for (const std::string& row : rows) {
        if (row.find("Desc=\"Tpms\"") == std::string::npos) continue;
        const auto at = row.find(" ID=\"");
        ids.push_back(at == std::string::npos ? "(none)"
                                              : row.substr(at + 5, row.find('"', at + 5) - at - 5));
      }
    } while (ids.size() < n && std::chrono::steady_clock::now() < end);
    return ids;
  }
};

// IDFILTER takes the IDs as the peer sends them, also IDs that a conversion table shows.
TEST_F(IpcRunTest, IdFilterKeepsTheRowsOfTheIdsAsSent) {
  std::ofstream(Home("Sides.txt"), std::ios::binary) << "Front\nLeft\nRight\nXYZ\n";
  Configure("ID;8;;;;Y;;" + Home("Sides.txt"), {LfFrame("Wake", "A5h", true)});
  struct Case {
    const char* filter;
    std::initializer_list<int> stream;  // the last row kept comes last
    std::vector<std::string> kept;
  };
  for (const Case& c :
       {Case{"Left", {2, 1, 3, 1}, {"Left", "Left"}}, Case{"XYZ", {0, 1, 2, 3}, {"XYZ"}},
        Case{"Right, XYZ", {1, 2, 0, 3}, {"Right", "XYZ"}}}) {
    SCOPED_TRACE(c.filter);
    ASSERT_EQ(Post("IDFILTER", Text1(c.filter)), 0);
    ASSERT_EQ(Start("RUN"), 0) << ::testing::PrintToString(LogLines());
    Queue(c.stream);
    EXPECT_EQ(ReadIds(c.kept.size()), c.kept);
    ASSERT_EQ(Post("STOP"), 0);
    EXPECT_EQ(ReadIds(0), std::vector<std::string>{});
  }
}

// An EMC or TSTLF phase puts the first ID of the list into its LF frame when it starts: an
// IDFILTER between two cycles changes the next phase's frame. The decoder keeps the filter its
// run started with.
TEST_F(IpcRunTest, IdFilterBetweenTwoCyclesChangesTheNextPhasesFrameOnly) {
  Configure("ID;8;0;1;;Y;;;", {LfFrame("Wake", "A5h @ID(8)", true)});
  TfrmRunConf* r = frmRunConf;
  r->chkCalibration->setChecked(false);
  r->chkRecalibration->setChecked(false);
  r->rdbEMCCom->setChecked(false);
  r->rdbTSTLFCom->setChecked(false);
  r->chkLFPhase1->setChecked(true);
  r->cboLFPhase1->setEditText(QStringLiteral("Wake"));
  r->txtDurationPhase1->setText(QStringLiteral("1"));
  r->txtSilentPhase1->setText(QStringLiteral("0"));
  r->rdbPhase1_X->setChecked(true);
  for (QCheckBox* c : {r->chkLFPhase2, r->chkLFPhase3, r->chkLFPhase4}) c->setChecked(false);
  r->cboTSTLF->setEditText(QStringLiteral("Wake"));
  r->txtDurationTSTLF->setText(QStringLiteral("1"));
  r->txtSilentTSTLF->setText(QStringLiteral("0"));
  // The clock outlives the test: a stop in the teardown may read it.
  const auto now = std::make_shared<std::int64_t>(5'000'000);
  frmRun->Session().RunClock = [now] { return *now; };
  const auto emissions = [this] { return box_->Tx().Emissions(); };
  for (const char* run : {"RUN_EMC", "RUN_TSTLF"}) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Post("IDFILTER", Text1("12, 56")), 0);
    box_->Tx().ClearEmissions();
    ASSERT_EQ(Start(run), 0) << ::testing::PrintToString(LogLines());
    ASSERT_TRUE(PumpUntil([&] { return emissions().size() == 1; }));
    EXPECT_EQ(emissions()[0].chips, ByteChips(0xA5) + ByteChips(0x12));
    ASSERT_EQ(Post("IDFILTER", Text1("34")), 0);
    *now += 1000;  // the phase ends; the next cycle's starts
    ASSERT_TRUE(PumpUntil([&] { return emissions().size() == 2; }));
    EXPECT_EQ(emissions()[1].chips, ByteChips(0xA5) + ByteChips(0x34));
    // The decoder still filters with 12 and 56: 34 goes by.
    Queue({0x34, 0x12});
    EXPECT_EQ(ReadIds(1), std::vector<std::string>{"12"});
    ASSERT_EQ(Post("STOP"), 0);
    // The next run filters with 34.
    ASSERT_EQ(Start(run), 0);
    Queue({0x12, 0x34});
    EXPECT_EQ(ReadIds(1), std::vector<std::string>{"34"});
    ASSERT_EQ(Post("STOP"), 0);
  }
}

// The script runs the line the script editor holds at each step: the operator moves a line
// while the script waits, and the Tx board gets the frames in the new order.
TEST_F(IpcRunTest, AScriptLineMovedDuringTheRunRunsInItsNewPlace) {
  Configure("ID;8;0;1;;Y;;;", {LfFrame("One", "A5h", true), LfFrame("Two", "5Ah", true),
                               LfFrame("Three", "C3h", true)});
  const auto line = [](const char* command, std::initializer_list<const char*> p) {
    std::string text = std::string(command) + ";";
    for (const char* v : p) text += (text.back() == ';' ? "" : "\xA0") + std::string(v);
    return text;
  };
  // WAITIN holds the script until the external input goes high.
  toolkit::SetListItems(frmLFConf->lstScriptCommands,
                        {line("SENDF", {"One", "1", "0"}), line("WAITIN", {"1"}),
                         line("SENDF", {"Two", "1", "0"}), line("SENDF", {"Three", "1", "0"})});
  ASSERT_EQ(Start("RUN_SCRIPT"), 0) << ::testing::PrintToString(LogLines());
  ASSERT_TRUE(PumpUntil([this] { return !box_->Tx().Emissions().empty(); }));
  frmLFConf->lstScriptCommands->setCurrentRow(3);
  frmLFConf->butScriptHautClick();
  box_->Rx().SetIdleLevels(1);
  ASSERT_TRUE(PumpUntil([this] { return box_->Tx().Emissions().size() >= 3; }));
  const std::vector<boxsim::LfEmission> sent = box_->Tx().Emissions();
  EXPECT_EQ(sent[0].chips, ByteChips(0xA5));
  EXPECT_EQ(sent[1].chips, ByteChips(0xC3));
  EXPECT_EQ(sent[2].chips, ByteChips(0x5A));
  EXPECT_EQ(Post("STOP"), 0);
}

// ---- the block the program creates with "+IPC+SIMU" and the blocks it refuses -------------

class IpcBlockTest : public ProgramTest {
 protected:
  static bool Exists(const std::string& name) {
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd >= 0) close(fd);
    return fd >= 0;
  }
  static mode_t Mode(const std::string& name) {
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    struct stat st {};
    fstat(fd, &st);
    close(fd);
    return st.st_mode & 0777;
  }
};

TEST_F(IpcBlockTest, SimuCreatesAPrivateBlockReplacingAStaleOneAndRemovesItAtTheEnd) {
  ipc_ = platform::SharedMemory();
  // A stale block of this user, open to all and dirty.
  const int fd = shm_open(ipcName_.c_str(), O_RDWR | O_CREAT, 0666);
  ASSERT_GE(fd, 0);
  fchmod(fd, 0666);
  ASSERT_EQ(ftruncate(fd, 100), 0);
  close(fd);

  StartProgram("+IPC+SIMU");
  ASSERT_NE(frmMain->SharedMemory, nullptr);
  EXPECT_FALSE(frmMain->Closed);
  EXPECT_EQ(Mode(ipcName_), 0600u);
  EXPECT_EQ(ipc::LoadStatus(*frmMain->SharedMemory), 0);
  EXPECT_TRUE(frmDebug->isVisible());
  StopProgram();
  EXPECT_FALSE(Exists(ipcName_));
}

// The simulator is the window of "+IPC+SIMU": closing it closes the program through the main
// window's close guard, which a run refuses silently and a modified configuration asks about;
// a refused close leaves the simulator open.
TEST_F(IpcBlockTest, ClosingTheSimulatorClosesTheProgram) {
  struct Case {
    const char* what;
    bool running;
    bool modified;
    toolkit::MsgResult answer;  // to the save question
    bool closes;
  };
  const Case cases[] = {
      {"plain", false, false, toolkit::MsgResult::Ok, true},
      {"a run active", true, false, toolkit::MsgResult::Ok, false},
      {"modified, Cancel", false, true, toolkit::MsgResult::Cancel, false},
      {"modified, No", false, true, toolkit::MsgResult::No, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prompts_.Clear();
    StartProgram("+IPC+SIMU");
    ASSERT_TRUE(frmDebug->isVisible());
    frmRun->Session().Running = c.running;
    if (c.modified) frmMain->SetModified();
    prompts_.answers = {c.answer};
    frmDebug->close();
    // The close comes once the simulator's own handler has returned.
    if (c.closes) {
      EXPECT_TRUE(testwait::Eventually([this] { return frmMain->Closed; },
                                       [] { QCoreApplication::processEvents(); }));
    } else {
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      EXPECT_FALSE(frmMain->Closed);
    }
    EXPECT_EQ(prompts_.MessageTexts().size(), c.modified ? 1u : 0u);
    if (!c.closes) {
      EXPECT_TRUE(frmDebug->isVisible());
      frmRun->Session().Running = false;
      frmMain->ClearModified();
    }
    StopProgram();
    EXPECT_FALSE(Exists(ipcName_));
  }
}

// The server's accesses to the block fail, rather than kill the process, when another process
// shrinks it under them at any moment: a page past the new end is no longer there.
TEST_F(IpcBlockTest, AccessesPastAShrunkEndFailAndTheRestStillWorks) {
  const platform::SharedMemory& block = ipc_;
  std::vector<char> bytes(sizeof(IpcBlock), 'x');
  ASSERT_TRUE(block.Write(0, bytes.data(), bytes.size()));
  ASSERT_EQ(block.LoadByte(offsetof(IpcBlock, Status)), 'x');
  const int fd = shm_open(ipcName_.c_str(), O_RDWR, 0);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  close(fd);
  EXPECT_FALSE(block.Intact());
  EXPECT_FALSE(block.Read(0, bytes.data(), bytes.size()));
  EXPECT_FALSE(block.Write(4000, bytes.data(), 200));  // across the new end
  EXPECT_EQ(block.LoadByte(offsetof(IpcBlock, Status)), std::nullopt);
  EXPECT_FALSE(block.StoreByte(offsetof(IpcBlock, Status), 0));
  EXPECT_EQ(block.ExchangeByte(offsetof(IpcBlock, Status), 'x', 0), std::nullopt);
  // What is left of it is still there.
  char first[16] = {};
  ASSERT_TRUE(block.Read(0, first, sizeof first));
  EXPECT_EQ(std::string(first, sizeof first), std::string(16, 'x'));
  EXPECT_TRUE(block.StoreByte(10, 'y'));
  EXPECT_EQ(block.LoadByte(10), 'y');
  // An exchange writes only over the byte it expects: another's write that came first stays.
  EXPECT_EQ(block.ExchangeByte(10, 'x', 'z'), false);
  EXPECT_EQ(block.ExchangeByte(10, 'y', 'z'), true);
  EXPECT_EQ(block.LoadByte(10), 'z');
  // Out of the mapping altogether: refused without a touch.
  EXPECT_FALSE(block.Read(sizeof(IpcBlock) - 1, first, 2));
}

TEST_F(IpcBlockTest, RefusedBlocksEndTheProgramWithTheirMessage) {
  struct Case {
    const char* what;
    std::function<void(int fd)> spoil;  // null: no block at all
    const char* message;
  };
  const char* mapping = "IPC mode request\r\nClose Program\r\n- Mapping error";
  for (const Case& c : {Case{"missing", nullptr, "IPC mode request\r\nShared Memory not found"},
                        Case{"small", [](int fd) { ASSERT_EQ(ftruncate(fd, 531464), 0); }, mapping},
                        Case{"group-writable", [](int fd) { fchmod(fd, 0620); }, mapping},
                        Case{"other-readable", [](int fd) { fchmod(fd, 0604); }, mapping},
                        Case{"another user's",
                             [](int fd) {
                               if (fchown(fd, 4242, 4242) != 0) GTEST_SKIP() << "needs root";
                             },
                             mapping}}) {
    SCOPED_TRACE(c.what);
    ipc_ = platform::SharedMemory();
    shm_unlink(ipcName_.c_str());
    if (c.spoil) {
      ASSERT_TRUE(ipc_.Create(ipcName_, sizeof(IpcBlock)));
      const int fd = shm_open(ipcName_.c_str(), O_RDWR, 0);
      c.spoil(fd);
      close(fd);
    }
    prompts_.Clear();
    StartProgram("+IPC");
    EXPECT_TRUE(frmMain->Closed);
    EXPECT_EQ(frmMain->ExitStatus, 1);
    EXPECT_EQ(frmMain->SharedMemory, nullptr);
    EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{c.message});
    StopProgram();
  }
}

}  // namespace
