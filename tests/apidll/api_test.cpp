// The library build's command interface inside a Qt host (this test program), against the box
// simulator: the command table's refusals and safe forms, the host function, the unload.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>

#include "apidll/api.h"
#include "app/ipc_texts.h"
#include "app/tfrm_debug.h"
#include "common/box_fixture.h"
#include "common/lf_frame_item.h"
#include "common/log_lines.h"
#include "common/tpms_on_channel.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_rf_conf.h"
#include "maintenance/tfrm_auto_update.h"
#include "maintenance/tfrm_autotests.h"
#include "maintenance/tfrm_reprogramming.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using namespace std::chrono_literals;

constexpr int k433 = 200;        // the ADC reading of the 433.92 MHz receiver type
constexpr int kChipSamples = 5;  // 9600 bauds at 10 us a sample
constexpr int kIdle = 300;       // samples of silence before each telegram

std::string Manchester(int id) {
  std::string bits = "101010101010";
  for (int k = 7; k >= 0; --k) bits += (id >> k) & 1 ? '1' : '0';
  std::string chips;
  for (char b : bits) chips += b == '1' ? "10" : "01";
  return chips;
}

// What the host function does; a plain function pointer cannot carry a capture.
std::function<void()> g_onRow;
void HostFunction() {
  if (g_onRow) g_onRow();
}

class ApiTest : public BoxProgramTest {
 public:
  // The windows are the library's.
  TfrmMain* Main() const override { return api::MainWindow(); }

 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    box_->Tx().SetChannelLevel(1, k433);
    for (int ch : {0, 2, 3}) box_->Tx().SetChannelLevel(ch, 0);
    api::RecordLoadingThread();
    block_ = std::make_unique<IpcBlock>();
    std::memset(block_.get(), 0, sizeof(IpcBlock));
  }
  void TearDown() override {
    g_onRow = nullptr;
    api::Detach();
    BoxProgramTest::TearDown();
  }
  IpcBlock& B() { return *block_; }
  int Api(const char* word, const std::string& text = {}) {
    ipc::WriteText(B().StringIn1, text);
    return api::Call(word, block_.get());
  }
  int Register(void (*f)()) {
    return Api("CALLBACK", std::to_string(reinterpret_cast<std::uintptr_t>(f)));
  }
  // A configuration saved by the library's own windows: one FSK description with an 8-bit ID
  // on the 433.92 MHz receiver, an LF data frame and a carrier.
  std::string SaveConfiguration() {
    EXPECT_EQ(Api("FSENT"), 0);  // the first call creates the windows
    TpmsOnChannel1(*frmRFConf, *frmRunConf, "FSK");
    toolkit::SetListItems(frmLFConf->lstFrames,
                          {LfFrame("Wake", "A5h", true), LfFrame("Cw", "", false)});
    const std::string path = Home("Api.cfg");
    EXPECT_TRUE(frmMain->ConfigurationFile(path, 1));
    return path;
  }
  void LoadAndRun() {
    const std::string cfg = SaveConfiguration();
    ASSERT_EQ(Api("LOAD", cfg), 0);
    ASSERT_EQ(Api("RUN"), 0) << ::testing::PrintToString(LogLines())
                             << ::testing::PrintToString(prompts_.MessageTexts());
    ASSERT_TRUE(frmRun->Session().Running);
  }
  // Telegrams with these IDs; returns once rows have come for all of them (the host function
  // counting them) or the hang limit is up.
  void Stream(const std::vector<int>& ids, const int& rows, int expected) {
    for (int id : ids) box_->Rx().QueueTelegram(1, Manchester(id), kChipSamples, kIdle);
    testwait::Eventually([&] { return rows >= expected; }, Pump);
    ASSERT_EQ(rows, expected);
  }
  static void Pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
  std::unique_ptr<IpcBlock> block_;
};

TEST_F(ApiTest, TheLibraryVariantHasNeitherTheProgramOnlyWindowsNorAShownMainWindow) {
  EXPECT_EQ(frmMain, nullptr);
  ASSERT_EQ(Api("FSENT"), 0);
  ASSERT_NE(frmMain, nullptr);
  EXPECT_TRUE(frmMain->LibraryBuild());
  EXPECT_FALSE(frmMain->LibraryRun);
  EXPECT_TRUE(frmMain->isHidden());
  EXPECT_EQ(frmAutoUpdate, nullptr);
  EXPECT_EQ(frmAutotests, nullptr);
  EXPECT_EQ(frmReprogramming, nullptr);
  EXPECT_EQ(frmDebug, nullptr);
  EXPECT_NE(frmRun, nullptr);
  // The maintenance entry and the update settings lead nowhere.
  frmMain->FormKeyDown(Qt::Key_M, true);
  frmMain->mnuAutotestsClick();
  frmMain->mnuAutoUpdateconfigurationClick();
  EXPECT_TRUE(prompts_.records.empty());
}

TEST_F(ApiTest, CommandWordsAndTheirRefusals) {
  struct Case {
    const char* word;
    int result;
  };
  // The IPC-only words and lower case are unknown; RUN before a LOAD is refused after its
  // message.
  for (const Case& c :
       {Case{"run", 2}, Case{"fread", 2}, Case{"RUN_CFG", 2}, Case{"READLSE", 2}, Case{"SHOW", 2},
        Case{"DLLTRACES", 2}, Case{"", 2}, Case{"RUN", 3}, Case{"LOAD", 3}}) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(Api(c.word, Home("missing.cfg")), c.result);
  }
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"You must load a configuration or create one new"});
  EXPECT_TRUE(frmMain->LibraryRun);
  EXPECT_TRUE(frmMain->isHidden());
}

TEST_F(ApiTest, ACallFromAnotherThreadOrWithoutWordOrBlockFailsAndTouchesNothing) {
  std::memset(block_.get(), 0x5A, sizeof(IpcBlock));
  int result = -1;
  std::thread([&] { result = api::Call("FSENT", block_.get()); }).join();
  EXPECT_EQ(result, 3);
  EXPECT_EQ(frmMain, nullptr);  // not even the windows were created
  EXPECT_EQ(api::Call(nullptr, block_.get()), 3);
  EXPECT_EQ(api::Call("FSENT", nullptr), 3);
  EXPECT_EQ(frmMain, nullptr);
  for (std::size_t i = 0; i < sizeof(IpcBlock); ++i)
    ASSERT_EQ(reinterpret_cast<const unsigned char*>(block_.get())[i], 0x5A) << i;
  EXPECT_EQ(api::Call("FSENT", block_.get()), 0);
  EXPECT_EQ(B().ByteOut1, 0);  // no frame was ever sent
}

TEST_F(ApiTest, CallbackTextIsAWholeDecimalNumberThatFitsAPointer) {
  struct Case {
    const char* text;
    std::optional<std::uintptr_t> value;
  };
  for (const Case& c :
       {Case{"0", 0}, Case{"42", 42}, Case{"007", 7}, Case{"18446744073709551615", UINTPTR_MAX},
        Case{"18446744073709551616", {}}, Case{"99999999999999999999", {}}, Case{"", {}},
        Case{"-1", {}}, Case{"+1", {}}, Case{" 1", {}}, Case{"1 ", {}}, Case{"0x10", {}},
        Case{"12a", {}}, Case{"1.0", {}}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ipc::ParseAddress(c.text), c.value);
  }
  ASSERT_EQ(Register(HostFunction), 0);
  for (const char* bad : {"", "-1", "18446744073709551616", "12a"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(Api("CALLBACK", bad), 3);
    EXPECT_EQ(api::ReceiveCallback(), &HostFunction);
  }
  EXPECT_EQ(Api("CALLBACK", "0"), 0);
  EXPECT_EQ(api::ReceiveCallback(), nullptr);
}

TEST_F(ApiTest, RowsOfARunGoToTheReadListsOneFreadAtATimeAndToTheHostFunction) {
  int rows = 0;
  g_onRow = [&] {
    ++rows;
    // Called after both appends.
    EXPECT_EQ(frmRun->Session().Engine->Rows.ReadList1.size(),
              frmRun->Session().Engine->Rows.ReadList2.size());
  };
  ASSERT_EQ(Register(HostFunction), 0);
  LoadAndRun();
  EXPECT_TRUE(frmMain->LibraryRun);
  Stream({0x11, 0x22, 0x33}, rows, 3);
  for (int n : {3, 2, 1}) {
    SCOPED_TRACE(n);
    ASSERT_EQ(Api("FREAD"), 0);
    EXPECT_EQ(B().ByteOut1, n);
  }
  EXPECT_NE(std::string(B().StringOut1).find("ID=\"33\""), std::string::npos) << B().StringOut1;
  EXPECT_EQ(std::string(B().StringOut2).substr(0, 2), "33");
  ASSERT_EQ(Api("FREAD"), 0);
  EXPECT_EQ(B().ByteOut1, 0);
  EXPECT_STREQ(B().StringOut1, "");

  // Unregistered: the rows only wait in the lists.
  ASSERT_EQ(Api("CALLBACK", "0"), 0);
  box_->Rx().QueueTelegram(1, Manchester(0x44), kChipSamples, kIdle);
  testwait::Eventually([this] { return !frmRun->Session().Engine->Rows.ReadList1.empty(); }, Pump);
  EXPECT_EQ(frmRun->Session().Engine->Rows.ReadList1.size(), 1u);
  EXPECT_EQ(rows, 3);
}

TEST_F(ApiTest, InsideTheHostFunctionOnlyTheReadWordsAreCarriedOut) {
  int rows = 0;
  std::vector<std::pair<std::string, int>> nested;
  IpcBlock inner{};
  g_onRow = [&] {
    ++rows;
    for (const char* word : {"FREAD", "FSENT", "CLRBUF", "STOP", "LOAD", "RUN", "STOPF", "SENDF",
                             "IDREAD", "CALLBACK", "NOSUCH"})
      nested.emplace_back(word, api::Call(word, &inner));
  };
  ASSERT_EQ(Register(HostFunction), 0);
  LoadAndRun();
  Stream({0x5A}, rows, 1);
  EXPECT_EQ(nested, (std::vector<std::pair<std::string, int>>{{"FREAD", 0},
                                                              {"FSENT", 0},
                                                              {"CLRBUF", 0},
                                                              {"STOP", 3},
                                                              {"LOAD", 3},
                                                              {"RUN", 3},
                                                              {"STOPF", 3},
                                                              {"SENDF", 3},
                                                              {"IDREAD", 3},
                                                              {"CALLBACK", 3},
                                                              {"NOSUCH", 3}}));
  EXPECT_NE(std::string(inner.StringOut1).find("ID=\"5A\""), std::string::npos);
  EXPECT_TRUE(frmRun->Session().Running);
  EXPECT_EQ(api::ReceiveCallback(), &HostFunction);
}

TEST_F(ApiTest, InsideAPumpedWaitOnlyTheReadWordsAreCarriedOut) {
  ASSERT_EQ(Api("FSENT"), 0);
  std::vector<int> nested;
  IpcBlock inner{};
  // A host timer firing while SENDF waits for a sender that never becomes ready.
  QTimer::singleShot(50, [&] {
    nested = {api::Call("STOP", &inner), api::Call("RUN", &inner), api::Call("FREAD", &inner)};
  });
  EXPECT_EQ(Api("SENDF", "Wake"), 3);
  EXPECT_EQ(nested, (std::vector<int>{3, 3, 0}));
}

TEST_F(ApiTest, RunAndLoadAreRefusedWhileARunIsActive) {
  LoadAndRun();
  const unsigned generation = frmRun->Session().RunGeneration;
  EXPECT_EQ(Api("RUN"), 3);
  EXPECT_EQ(Api("LOAD", Home("Api.cfg")), 3);
  EXPECT_TRUE(frmRun->Session().Running);
  EXPECT_EQ(frmRun->Session().RunGeneration, generation);
  EXPECT_EQ(Api("STOP"), 0);
  EXPECT_FALSE(frmRun->Session().Running);
  EXPECT_EQ(Api("LOAD", Home("Api.cfg")), 0);
}

TEST_F(ApiTest, SendfThatSentNothingFailsAndSendfKeepsTheManualPanel) {
  LoadAndRun();
  // A carrier whose duration is no number sends nothing.
  frmRun->txtDuration->setText(QStringLiteral("abc"));
  B().ByteIn1 = 2;
  B().ByteIn2 = 5;
  B().ByteIn3 = 100;  // not read by the library
  EXPECT_EQ(Api("SENDF", "Cw"), 3);
  EXPECT_EQ(frmRun->Session().iStateLF, 1);
  EXPECT_TRUE(box_->Tx().Emissions().empty());
  EXPECT_EQ(toolkit::FromQ(frmRun->txtDuration->text()), "abc");

  EXPECT_EQ(Api("SENDF", "Wake"), 0);
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  EXPECT_EQ(box_->Tx().Emissions()[0].count, 2);
  EXPECT_EQ(box_->Tx().Emissions()[0].interframe, 5);
}

// The hidden start leaves the windows as the program's first show does: a carrier goes out
// for the manual panel's 1000 ms, though the library's SENDF takes no duration.
TEST_F(ApiTest, ACarrierFrameGoesOutForTheDurationANewConfigurationGives) {
  LoadAndRun();
  B().ByteIn1 = 1;
  B().ByteIn2 = 5;
  ASSERT_EQ(Api("SENDF", "Cw"), 0) << ::testing::PrintToString(prompts_.MessageTexts());
  ASSERT_TRUE(box_->Tx().WaitEmissions(1, testwait::kHangLimit));
  EXPECT_TRUE(box_->Tx().Emissions()[0].carrier);
  EXPECT_EQ(box_->Tx().Emissions()[0].carrierMs, 1000);
  // The board ends it after its time.
  bool sent = false;
  const auto end = std::chrono::steady_clock::now() + testwait::kHangLimit;
  while (!sent && std::chrono::steady_clock::now() < end) {
    ASSERT_EQ(Api("FSENT"), 0);
    sent = B().ByteOut1 == 1;
    if (!sent) std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(sent);
  EXPECT_TRUE(prompts_.records.empty());
}

TEST_F(ApiTest, AnErrorInsideACommandOrTheHostFunctionStaysInside) {
  // The refusal's message box raises.
  prompts_.whileMessageShown = [](const toolkit::PromptRecord&) {
    throw std::runtime_error("no screen");
  };
  EXPECT_EQ(Api("RUN"), 3);
  prompts_.whileMessageShown = nullptr;

  int rows = 0;
  g_onRow = [&] {
    ++rows;
    throw std::runtime_error("host failure");
  };
  ASSERT_EQ(Register(HostFunction), 0);
  LoadAndRun();
  Stream({0x11, 0x22}, rows, 2);
  EXPECT_EQ(frmRun->Session().Engine->Rows.ReadList1.size(), 2u);
  EXPECT_TRUE(frmRun->Session().Running);
  EXPECT_EQ(prompts_.MessageTexts().size(), 1u);
}

TEST_F(ApiTest, UnloadingDuringARunStopsItCleanlyAndALaterLoadRunsAgain) {
  LoadAndRun();
  ASSERT_TRUE(box_->Rx().Streaming());
  const int txHangUps = box_->Tx().HangUps();
  const int rxHangUps = box_->Rx().HangUps();
  api::Detach();
  EXPECT_EQ(frmMain, nullptr);
  EXPECT_EQ(frmRun, nullptr);
  // Both ports were closed before the windows went.
  EXPECT_TRUE(box_->Tx().WaitHangUps(txHangUps + 1, testwait::kHangLimit));
  EXPECT_TRUE(box_->Rx().WaitHangUps(rxHangUps + 1, testwait::kHangLimit));
  EXPECT_FALSE(box_->Rx().Streaming());

  api::RecordLoadingThread();
  ASSERT_EQ(Api("LOAD", Home("Api.cfg")), 0);
  EXPECT_EQ(Api("RUN"), 0);
  EXPECT_TRUE(frmRun->Session().Running);
}

TEST_F(ApiTest, ABoardWithOldFirmwareIsNotConnectedAndLogged) {
  const std::string cfg = SaveConfiguration();
  box_->Tx().SetVersion(4, 0, 9);
  ASSERT_EQ(Api("LOAD", cfg), 0);
  prompts_.Clear();
  EXPECT_EQ(Api("RUN"), 3);
  EXPECT_FALSE(frmRun->Session().Running);
  bool logged = false;
  for (const std::string& line : LogLines())
    logged = logged || line.find("older than v4.1.1") != std::string::npos;
  EXPECT_TRUE(logged);
  // No reprogramming prompt: the library has none.
  for (const toolkit::PromptRecord& r : prompts_.records) EXPECT_NE(r.text, "frmReprogramming");
}

}  // namespace
