// Whole runs against the box simulator over pseudo-terminals: start, Rx set-up, telegrams to
// result rows and files, stops and failed starts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "common/box_fixture.h"
#include "common/fifo_rescue.h"
#include "common/file_size_limit.h"
#include "common/log_lines.h"
#include "common/telegram_chips.h"
#include "common/xml_rows.h"
#include "frames/tfrm_rf_conf.h"
#include "link/tfrm_hardware.h"
#include "model/configuration.h"
#include "platform/sound.h"
#include "run/core/lse_sensor.h"
#include "run/core/receive_ring.h"
#include "run/image_index.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

namespace fs = std::filesystem;
using toolkit::FromQ;
using toolkit::ToQ;

// Readings of the receiver-type ADC: RF 433.92MHz and RF 315.00MHz.
constexpr int k433 = 200;
constexpr int k315 = 130;
// 9600 bauds: a chip of 52 us is 5 samples of 10 us.
constexpr int kChipSamples = 5;

class RunSimTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    box_->Tx().SetChannelLevel(0, 0);
    box_->Tx().SetChannelLevel(1, k433);
    box_->Tx().SetChannelLevel(2, 0);
    box_->Tx().SetChannelLevel(3, k315);
  }
  void TearDown() override {
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    BoxProgramTest::TearDown();
  }
  // A configuration with one description on the 433.92 MHz receiver and, when asked, the same
  // on the 315 MHz one; both FSK.
  void Configure(bool twoReceivers, const char* receivers = "+REC0302",
                 const std::string& fields = "ID;8;0;1;;Y;;;",
                 const std::string& configuration = "Test.cfg") {
    std::ofstream(Home(configuration), std::ios::binary) << "";
    std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home(configuration);
    // The receiver types are also given on the command line, for runs without the box.
    StartProgram(receivers);
    toolkit::SetListItems(frmRFConf->lstFrames, {"Name:Tpms\xAC"
                                                 "Preamble:AAAh\xAC"
                                                 "Baudrate:9600\xAC"
                                                 "Coding:0\xAC"
                                                 "Fields:" +
                                                 fields + "\xAC"});
    frmRunConf->chk1->setChecked(true);
    frmRunConf->cbo1->setCurrentText(QStringLiteral("RF 433.92MHz"));
    frmRunConf->SetModulation(1, "FSK");
    toolkit::SetListItems(frmRunConf->lstFrames1, {"Tpms"});
    frmRunConf->chk2->setChecked(twoReceivers);
    frmRunConf->cbo2->setCurrentText(QStringLiteral("RF 315.00MHz"));
    frmRunConf->SetModulation(2, "FSK");
    toolkit::SetListItems(frmRunConf->lstFrames2, {"Tpms"});
  }
  void ExpectIdle() {
    EXPECT_FALSE(frmRun->Session().Running);
    EXPECT_EQ(frmRun->Session().State, RunSession::RunState::Idle);
    EXPECT_EQ(FromQ(frmRun->butRun->text()), "START");
    EXPECT_TRUE(frmRun->butRun->isEnabled());
    EXPECT_FALSE(Boards().Tx().IsOpen());
    EXPECT_FALSE(Boards().Rx().IsOpen());
    EXPECT_FALSE(frmRun->Session().tmrAcquisitions->Active());
    EXPECT_FALSE(frmRun->Session().tmrLF->Active());
    EXPECT_TRUE(frmMain->mnuHardware->isEnabled());
    EXPECT_TRUE(frmMain->cboMode->isEnabled());
  }
};

TEST_F(RunSimTest, TelegramsBecomeRowsInTheResultFiles) {
  Configure(true);
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  EXPECT_EQ(FromQ(frmRun->butRun->text()), "STOP");
  EXPECT_TRUE(box_->Rx().Streaming());
  EXPECT_EQ(box_->Rx().PcBaud(), 1000000);

  // The Rx set-up ends with the channels in use (1 and 3), both FSK, and the stream switch.
  const std::vector<std::uint8_t> tail = {0x0C, 0x80, 0x87, 0xFF, 0x0C, 0x80, 0x07,
                                          0x05, 0x0C, 0x80, 0x87, 0xD0, 0x04, 0x00};
  const auto rx = Bytes(box_->Rx());
  ASSERT_GE(rx.size(), tail.size());
  EXPECT_EQ(std::vector<std::uint8_t>(rx.end() - static_cast<long>(tail.size()), rx.end()), tail);

  box_->Rx().QueueTelegram(1,
                           Manchester("101010101010"
                                      "01011010"),
                           kChipSamples, 300);
  box_->Rx().QueueTelegram(3,
                           Manchester("101010101010"
                                      "11000011"),
                           kChipSamples, 300);
  ASSERT_TRUE(PumpUntil([this] { return frmRun->lstFull->count() >= 2; }))
      << frmRun->lstFull->count();
  frmRun->StopRun();
  ExpectIdle();

  const std::string base = frmRun->Session().ResultsBase;
  EXPECT_EQ(fs::path(base).filename().string(), "Test");
  const std::string full = FileText(base + "_Full#000001.xml");
  EXPECT_EQ(full.rfind("<?xml version=\"1.0\"?>\r\n<ROWDATA>\r\n<ROW  _RTime=\"", 0), 0u) << full;
  EXPECT_NE(full.find("Channel=\"1-RF 433.92MHz\" Desc=\"Tpms\" Hex=\"5A[SSS]\" ID=\"5A\" "),
            std::string::npos)
      << full;
  EXPECT_NE(full.find("Channel=\"3-RF 315.00MHz\" Desc=\"Tpms\" Hex=\"C3[SS0]\" ID=\"C3\" "),
            std::string::npos)
      << full;
  EXPECT_EQ(full.substr(full.size() - 12), "</ROWDATA>\r\n");
  const std::string id = FileText(base + "_5A#000001.xml");
  EXPECT_NE(id.find("ID=\"5A\""), std::string::npos) << id;
  EXPECT_EQ(id.find("ID=\"C3\""), std::string::npos);
  EXPECT_EQ(frmRun->lstID->count(), 2);
}

TEST_F(RunSimTest, UnitsThatXmlGivesAMeaningAndCp1252TextReadBackAsTyped) {
  const std::string hostile = "k<P&a\"";
  const std::string degree =
      "\xB0"
      "C";
  Configure(false, "+REC0302",
            "ID;4;0;1;;Y;;;\x86P;2;0;1;" + hostile + ";N;;;\x86T;2;0;1;" + degree + ";N;;;");
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  box_->Rx().QueueTelegram(1,
                           Manchester("101010101010"
                                      "01011010"),
                           kChipSamples, 300);
  ASSERT_TRUE(PumpUntil([this] { return frmRun->lstFull->count() >= 1; }));
  frmRun->StopRun();

  const std::string base = frmRun->Session().ResultsBase;
  for (const std::string& file : {base + "_Full#000001.xml", base + "_5#000001.xml"}) {
    const XmlRows xml = ReadXmlRows(file);
    ASSERT_EQ(xml.error, "") << file;
    ASSERT_EQ(xml.rows.size(), 1u) << file;
    const XmlAttributes& row = xml.rows[0];
    EXPECT_EQ(XmlValue(row, "Channel"), "1-RF 433.92MHz");
    EXPECT_EQ(XmlValue(row, "ID"), "5");
    EXPECT_EQ(XmlValue(row, "P"), "2.0000");
    EXPECT_EQ(XmlValue(row, "PU"), hostile);
    EXPECT_EQ(XmlValue(row, "T"), "2.0000");
    EXPECT_EQ(XmlValue(row, "TU"), degree);
  }
}

TEST_F(RunSimTest, AFieldNamedLikeAnAttributeOfItsRowIsRefusedAtStart) {
  Configure(false, "+REC0302",
            "ID;4;0;1;;Y;;;\x86"
            "Channel;4;0;1;;N;;;");
  EXPECT_NE(frmRun->StartRun(), 0);
  ExpectIdle();
  const std::vector<std::string> log = LogLines();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "Error, description 'Tpms', field 'Channel': 'Channel' is an attribute that every row "
            "has");
  EXPECT_TRUE(frmRun->Session().ResultsBase.empty() ||
              !fs::exists(frmRun->Session().ResultsBase + "_Full#000001.xml"));
}

// A data block under a CRC may be longer than a value holds: shown in hexadecimal, every digit.
TEST_F(RunSimTest, AFieldOfMoreThan64BitsIsDecodedIntoAllItsDigits) {
  Configure(false, "+REC0302", "Block;72;0;1;;Y;;;");
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  const std::string digits = "0123456789ABCDEF5A";
  std::string bits;
  for (char d : digits) {
    const int n = d <= '9' ? d - '0' : d - 'A' + 10;
    for (int b = 3; b >= 0; --b) bits += (n >> b) & 1 ? '1' : '0';
  }
  box_->Rx().QueueTelegram(1, Manchester("101010101010" + bits), kChipSamples, 300);
  ASSERT_TRUE(PumpUntil([this] { return frmRun->lstFull->count() >= 1; }));
  frmRun->StopRun();

  const XmlRows xml = ReadXmlRows(frmRun->Session().ResultsBase + "_Full#000001.xml");
  ASSERT_EQ(xml.error, "");
  ASSERT_EQ(xml.rows.size(), 1u);
  EXPECT_EQ(XmlValue(xml.rows[0], "Block"), digits);
  EXPECT_EQ(XmlValue(xml.rows[0], "Hex").rfind(digits, 0), 0u) << XmlValue(xml.rows[0], "Hex");
}

// More LF frames than the LF frame table holds: said at the load, and the run refused before
// anything is written, the configuration file first.
TEST_F(RunSimTest, MoreLFFramesThanTheTableHoldsAreRefusedAtStartAndTheFileKept) {
  Configure(false);
  model::Configuration& config = frmMain->Config();
  config.lfConf.Frames.clear();
  for (int i = 0; i < 301; ++i)
    config.lfConf.Frames.push_back("Name:F" + std::to_string(i) +
                                   "\xAC"
                                   "Freq:125.0\xAC"
                                   "Data:0\xAC");
  config.Changed(model::Section::LFConf);
  ASSERT_TRUE(frmMain->ConfigurationFile(Home("Test.cfg"), 1));
  prompts_.Clear();
  frmMain->ConfigurationFile(Home("Test.cfg"), 2);
  EXPECT_EQ(prompts_.MessageTexts(),
            (std::vector<std::string>{"The configuration holds 301 LF frames, more than the 300 a "
                                      "run can take.\r\nEvery frame is kept, but no run starts "
                                      "until some are deleted."}));
  const std::string stored = FileText(Home("Test.cfg"));
  ASSERT_NE(stored.find("NbFrames=301"), std::string::npos);

  EXPECT_NE(frmRun->StartRun(), 0);
  ExpectIdle();
  EXPECT_EQ(LogLines().back(),
            "Error in LFConfig : Number of LF frames must be <=300, the configuration holds 301");
  EXPECT_EQ(prompts_.records.back().text, "frmLog");
  EXPECT_EQ(FileText(Home("Test.cfg")), stored);
  EXPECT_TRUE(frmRun->Session().ResultsFolder.empty());
  EXPECT_EQ(config.lfConf.Frames.size(), 301u);
}

// The row text after its _ATime attribute.
std::string AfterClock(const std::string& row) {
  const auto at = row.find("_PTime=");
  return at == std::string::npos ? row : row.substr(at);
}
std::string RTime(const std::string& row) {
  return row.substr(0, row.find(" _ATime="));
}

TEST_F(RunSimTest, SavedAcquisitionsReplayIntoTheSameRows) {
  Configure(true);
  ASSERT_EQ(frmRun->StartRun(), 0);
  box_->Rx().QueueTelegram(1,
                           Manchester("101010101010"
                                      "00010010"),
                           kChipSamples, 1000);
  ASSERT_TRUE(PumpUntil([this] { return frmRun->lstFull->count() >= 1; }));
  frmRun->StopRun();
  std::vector<std::string> live;
  for (int i = 0; i < frmRun->lstFull->count(); ++i)
    live.push_back(FromQ(frmRun->lstFull->item(i)->text()));

  // Saving is offered after a live run; every received byte becomes four.
  ASSERT_TRUE(frmMain->mnuSaveLast->isEnabled());
  frmMain->LastAcquisitionsFile = Home("last.bin");
  ASSERT_EQ(frmRun->Session().SaveLastAcquisitions(), 1);
  EXPECT_EQ(fs::file_size(Home("last.bin")), 4u * frmRun->Session().ReceiveRing.ReceivedCount());

  // Replayed without the box: the same rows at the same times.
  NoBoards();
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  frmMain->RequestReplay();
  ASSERT_TRUE(
      PumpUntil([this] { return frmRun->Session().AcqSource == AcquisitionSource::ReplayDone; }));
  EXPECT_TRUE(frmMain->mnuReloadLast->isEnabled());
  ASSERT_EQ(frmRun->lstFull->count(), static_cast<int>(live.size()));
  for (std::size_t i = 0; i < live.size(); ++i) {
    const std::string replayed = FromQ(frmRun->lstFull->item(static_cast<int>(i))->text());
    EXPECT_EQ(RTime(replayed), RTime(live[i]));
    EXPECT_EQ(AfterClock(replayed), AfterClock(live[i]));
  }
  frmRun->StopRun();
  EXPECT_FALSE(frmMain->mnuSaveLast->isEnabled());  // a replay is not saved again
}

// A .bin of samples (bit k = channel k) as the saved acquisitions hold them: each sample the
// second byte of a pair.
void WriteSamples(const std::string& path, const std::vector<std::uint8_t>& samples) {
  std::ofstream out(path, std::ios::binary);
  for (std::uint8_t s : samples) out << static_cast<char>(s) << static_cast<char>(s);
}

std::string Binary(unsigned value, int width) {
  std::string bits;
  for (int i = width - 1; i >= 0; --i) bits += (value >> i) & 1 ? '1' : '0';
  return bits;
}

// Seven telegrams of the sample's kind on antenna 1 (chips of 52 us, sampled every 10 us) after
// `first` idle samples, irregular gaps between them, then 6 s of idle.
std::vector<std::uint8_t> SevenTelegrams(int first) {
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(first), 0);
  const int gaps[] = {2000, 5000, 150000, 2000, 100000, 20000, 600000};
  for (unsigned t = 0; t < 7; ++t) {
    const std::string chips =
        Manchester("101010101010" + Binary(0xA1B2 + t, 16) + Binary(88 + t, 8) + Binary(70 + t, 8));
    for (std::size_t i = 0; i < chips.size(); ++i)
      for (std::size_t s = (i * 52 + 9) / 10; s < ((i + 1) * 52 + 9) / 10; ++s)
        samples.push_back(chips[i] == '1' ? 2 : 0);
    samples.insert(samples.end(), static_cast<std::size_t>(gaps[t]), 0);
  }
  return samples;
}

double RowMs(const std::string& row, const std::string& attribute) {
  const std::size_t at = row.find(attribute + "=\"");
  return at == std::string::npos ? -1 : std::stod(row.substr(at + attribute.size() + 2));
}

// A replay decodes from its file's first samples: a first telegram 30 ms in gives the rows that
// it gives after a second of idle, each as much earlier.
TEST_F(RunSimTest, AReplayDecodesFromTheFirstSamplesOfItsFile) {
  Configure(false, "+REC0302",
            "ID;16;0;1;;Y;;;\x86Pressure;8;0;2.5;kPa;Y;;;\x86Temperature;8;-50;1;C;Y;;;");
  NoBoards();
  std::vector<std::vector<std::string>> replays;
  for (const int first : {3000, 100000}) {
    WriteSamples(Home("seven.bin"), SevenTelegrams(first));
    ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
    frmMain->LastAcquisitionsFile = Home("seven.bin");
    frmMain->RequestReplay();
    ASSERT_TRUE(
        PumpUntil([this] { return frmRun->Session().AcqSource == AcquisitionSource::ReplayDone; }));
    replays.push_back(toolkit::ListItems(frmRun->lstFull));
    frmRun->StopRun();
  }
  ASSERT_EQ(replays[0].size(), 7u);
  ASSERT_EQ(replays[1].size(), 7u);
  for (std::size_t i = 0; i < 7; ++i) {
    SCOPED_TRACE(replays[0][i]);
    char id[8];
    std::snprintf(id, sizeof id, "%X", 0xA1B2u + static_cast<unsigned>(i));
    EXPECT_NE(replays[0][i].find(" ID=\"" + std::string(id) + "\" "), std::string::npos);
    const std::string fields = replays[0][i].substr(replays[0][i].find(" Channel="));
    EXPECT_EQ(replays[1][i].substr(replays[1][i].find(" Channel=")), fields);
    EXPECT_NEAR(RowMs(replays[1][i], "_RTime") - RowMs(replays[0][i], "_RTime"), 970.0, 1e-6);
    EXPECT_NEAR(RowMs(replays[1][i], "_PTime") - RowMs(replays[0][i], "_PTime"), 970.0, 1e-6);
  }
  // The first preamble begins at the 3,000th sample, 30 ms in.
  EXPECT_NEAR(RowMs(replays[0][0], "_PTime"), 30.0, 0.1);
}

// "Reload last acquisitions" of a FIFO or a folder: the drain comes back at once (instead of
// waiting in the open for a writer) and shows the log window with its message, the replay can
// be asked for again, and the run goes on and stops as usual.
TEST_F(RunSimTest, AReplayThatCannotOpenItsFileShowsTheLogWithItsMessage) {
  Configure(true);
  NoBoards();
  const std::string fifo = Home("last.bin");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const std::string folder = Home("last-folder.bin");
  fs::create_directory(folder);
  for (const std::string& path : {fifo, folder}) {
    SCOPED_TRACE(path);
    ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
    FifoRescue rescue(fifo);
    prompts_.Clear();
    // What the log window holds while it is shown, and the replay's state then.
    std::vector<std::string> shownLines;
    std::optional<AcquisitionSource> sourceWhileShown;
    prompts_.modalHandler = [&](toolkit::TForm* form) {
      if (form->objectName() == QLatin1String("frmLog")) {
        shownLines = LogLines();
        sourceWhileShown = frmRun->Session().AcqSource;
      }
      return toolkit::mrCancel;
    };
    // The user chooses the file.
    ASSERT_TRUE(frmMain->mnuReloadLast->isEnabled());
    prompts_.files = {path};
    frmMain->mnuReloadLast->trigger();
    ASSERT_TRUE(
        PumpUntil([this] { return frmRun->Session().AcqSource == AcquisitionSource::ReplayDone; }));
    prompts_.modalHandler = nullptr;
    EXPECT_FALSE(rescue.Rescued());
    ASSERT_EQ(prompts_.records.size(), 2u);
    EXPECT_EQ(prompts_.records[0].kind, toolkit::PromptKind::OpenFile);
    EXPECT_EQ(prompts_.records[1].kind, toolkit::PromptKind::Modal);
    EXPECT_EQ(prompts_.records[1].text, "frmLog");
    ASSERT_FALSE(shownLines.empty());
    EXPECT_EQ(shownLines.back(), "ERROR : cannot open the acquisitions file '" + path + "'");
    EXPECT_EQ(sourceWhileShown, AcquisitionSource::ReplayDone);
    EXPECT_TRUE(frmMain->mnuReloadLast->isEnabled());
    EXPECT_TRUE(frmRun->Session().Running);
    frmRun->StopRun();
    EXPECT_FALSE(frmRun->Session().Running);
  }
}

TEST_F(RunSimTest, ARefusedStreamSwitchStopsTheRun) {
  Configure(false);
  for (const bool silent : {false, true}) {
    SCOPED_TRACE(silent ? "no reply" : "FA");
    box_->Rx().SetSpeedSwitchReply(0xFA);
    box_->Rx().SetCommandSilent(0x04, silent);
    const int hangUps = box_->Rx().HangUps();
    EXPECT_EQ(frmRun->StartRun(), 1);
    EXPECT_EQ(LogLines().back(), "Hardware command 0x04 not recognized");
    ExpectIdle();
    EXPECT_TRUE(box_->Rx().WaitHangUps(hangUps + 1, testwait::kHangLimit));
    EXPECT_FALSE(box_->Rx().Streaming());
    EXPECT_EQ(prompts_.records.back().text, "frmLog");
  }
}

TEST_F(RunSimTest, AMissingTxBoardBringsBackTheIdleState) {
  Configure(false);
  box_->Tx().SetSilent(true);
  EXPECT_EQ(frmRun->StartRun(), 1);
  ExpectIdle();
  EXPECT_EQ(ImageIndex(frmRun->imgOrvoTx), 4);
}

TEST_F(RunSimTest, NoConfigurationOpensNoPort) {
  StartProgram("");
  EXPECT_EQ(frmRun->StartRun(), 1);
  EXPECT_EQ(prompts_.MessageTexts(),
            std::vector<std::string>{"You must load a configuration or create one new"});
  EXPECT_TRUE(Bytes(box_->Tx()).empty());
  EXPECT_TRUE(Bytes(box_->Rx()).empty());
  EXPECT_EQ(FromQ(frmRun->butRun->text()), "START");
}

// A stop that comes while the Rx board's connection lets the message loop run, before that
// connection has opened its port, leaves no port open once the start gives up.
TEST_F(RunSimTest, AStopInsideTheRxConnectionLeavesNoPortOpen) {
  Configure(false);
  bool stopped = false;
  QTimer watch;
  watch.setInterval(0);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (stopped || frmRun->Session().State != RunSession::RunState::Starting) return;
    if (ImageIndex(frmRun->imgOrvoTx) != 3 || Boards().Rx().IsOpen()) return;
    stopped = true;  // the Tx board is connected and the Rx connection is under way
    frmRun->StopRun();
  });
  watch.start();
  EXPECT_EQ(frmRun->StartRun(), 1);
  watch.stop();
  ASSERT_TRUE(stopped);
  ExpectIdle();
}

TEST_F(RunSimTest, AStopDuringTheSettlingWaitEndsTheStart) {
  Configure(false);
  QTimer::singleShot(400, [this] { frmRun->StopRun(); });
  EXPECT_EQ(frmRun->StartRun(), 1);
  ExpectIdle();
  EXPECT_FALSE(box_->Rx().Streaming());
}

std::time_t FixedClock(std::time_t* out) {
  std::tm t{};
  t.tm_year = 2016 - 1900;
  t.tm_mon = 3;
  t.tm_mday = 30;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  t.tm_isdst = -1;
  const std::time_t v = std::mktime(&t);
  if (out) *out = v;
  return v;
}

TEST_F(RunSimTest, ResultsFolderIsNamedByStartTimeAndNeverShared) {
  Configure(false);
  frmRun->Session().Clock = FixedClock;
  NoBoards();
  frmRunConf->chk1->setChecked(false);  // no receiver to look for
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  const std::string folder = Home("20160430_090503_Test");
  EXPECT_EQ(frmRun->Session().ResultsBase, folder + "/Test");
  ASSERT_TRUE(fs::exists(folder + "/Test.cfg"));
  EXPECT_EQ(fs::status(folder + "/Test.cfg").permissions() & fs::perms::owner_write,
            fs::perms::none);
  frmRun->StopRun();
  // A second start within the same second gets a folder of its own.
  ASSERT_EQ(frmRun->StartRun(), 0);
  EXPECT_EQ(frmRun->Session().ResultsBase, folder + "_2/Test");
  frmRun->StopRun();
}

TEST_F(RunSimTest, AResultsFolderThatCannotBeMadeStopsTheRun) {
  Configure(false);
  NoBoards();
  frmRunConf->chk1->setChecked(false);
  // The program's folder is gone: no results folder can be made in it.
  setenv("TELLAVIX_HOME", (home_ + "/gone").c_str(), 1);
  EXPECT_EQ(frmRun->StartRun(), 1);
  setenv("TELLAVIX_HOME", home_.c_str(), 1);
  ExpectIdle();
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back().rfind("The results folder " + home_ + "/gone/", 0), 0u)
      << LogLines().back();
  EXPECT_EQ(prompts_.records.back().text, "frmLog");
}

std::time_t BrokenClock(std::time_t*) {
  throw std::runtime_error("the clock failed");
}

// A refusal that no step words itself, a name the file system refuses or an error out of a
// step, is shown as the check's refusals are, and no folder stays behind.
TEST_F(RunSimTest, ARefusedStartShowsTheLogWindowAndLeavesNoFolder) {
  const struct {
    const char* what;
    std::string configuration;
    std::time_t (*clock)(std::time_t*);
    std::string log;
  } cases[] = {
      // The folder's name, stamp and configuration name, is longer than a name may be.
      {"name too long", std::string(245, 'L') + ".cfg", FixedClock,
       "could not be created: File name too long"},
      {"error out of a step", "Test.cfg", BrokenClock, "Run not started: the clock failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Configure(false, "+REC0302", "ID;8;0;1;;Y;;;", c.configuration);
    NoBoards();
    frmRunConf->chk1->setChecked(false);
    frmRun->Session().Clock = c.clock;
    const auto entries = [this] {
      return std::distance(fs::directory_iterator(home_), fs::directory_iterator());
    };
    const auto before = entries();
    prompts_.Clear();
    EXPECT_EQ(frmRun->StartRun(), 1);
    ExpectIdle();
    ASSERT_FALSE(LogLines().empty());
    EXPECT_NE(LogLines().back().find(c.log), std::string::npos) << LogLines().back();
    ASSERT_FALSE(prompts_.records.empty());
    EXPECT_EQ(prompts_.records.back().text, "frmLog");
    EXPECT_EQ(entries(), before);
    StopProgram();
  }
}

TEST_F(RunSimTest, AConfigurationThatCannotBeCopiedStopsTheRun) {
  Configure(false);
  NoBoards();
  frmRunConf->chk1->setChecked(false);
  frmRun->Session().Clock = FixedClock;
  frmMain->mnuSaveConfigurationClick();
  ASSERT_GT(fs::file_size(Home("Test.cfg")), 256u);
  int started = 0;
  {
    FileSizeLimit full(256);  // a disk that fills up: no file can grow past 256 bytes
    started = frmRun->StartRun();
  }
  EXPECT_EQ(started, 1);
  ExpectIdle();
  const std::string folder = Home("20160430_090503_Test");
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back().rfind(
                "The configuration could not be copied to " + folder + "/Test.cfg: ", 0),
            0u)
      << LogLines().back();
  EXPECT_EQ(prompts_.records.back().text, "frmLog");
  // No broken copy stays behind, nor the folder that was made for it.
  EXPECT_FALSE(fs::exists(folder));
}

// An unplugged box (the simulator gone) ends a manual run at the run timers' next look.
TEST_F(RunSimTest, AnUnpluggedBoxStopsAManualRunAtOnce) {
  Configure(false);
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  ASSERT_TRUE(PumpUntil([this] { return frmRun->Session().ReceiveRing.WriteCount() > 0; }));
  bool runningAtMessage = true;
  prompts_.whileMessageShown = [&](const toolkit::PromptRecord&) {
    runningAtMessage = frmRun->Session().Running;
  };
  box_.reset();
  ASSERT_TRUE(PumpUntil([this] { return !frmRun->Session().Running; }));
  ExpectIdle();
  EXPECT_EQ(frmRun->Session().NoReceptCount, 0);  // the loss, not the silence that follows it
  EXPECT_FALSE(runningAtMessage);
  const std::vector<std::string> texts = prompts_.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(" : BROKEN DIALOG !"), std::string::npos) << texts[0];
  ASSERT_FALSE(LogLines().empty());
  EXPECT_EQ(LogLines().back().rfind("The box is lost (", 0), 0u) << LogLines().back();
}

// A box that only falls silent, its ports still there, is told by the two silence reports.
TEST_F(RunSimTest, ASilentBoxIsStillToldByItsTwoSilenceReports) {
  Configure(false);
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  ASSERT_TRUE(PumpUntil([this] { return frmRun->Session().ReceiveRing.WriteCount() > 0; }));
  box_->Rx().SetSilent(true);
  ASSERT_TRUE(PumpUntil([this] { return !frmRun->Session().Running; }));
  EXPECT_EQ(FromQ(frmRun->lblNoRecept->text()), "2");
  const std::vector<std::string> texts = prompts_.MessageTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(" : BROKEN DIALOG !"), std::string::npos) << texts[0];
  for (const std::string& line : LogLines())
    EXPECT_EQ(line.find("The box is lost"), std::string::npos) << line;
}

TEST_F(RunSimTest, ARunTakesItsFilterAndTriggerSettingsAtItsStart) {
  Configure(false);
  NoBoards();
  frmRunConf->chk1->setChecked(false);
  frmRunConf->chkNoFiles->setChecked(true);
  frmRunConf->rdbIDManual->setChecked(true);
  frmRunConf->txtID->setText(QStringLiteral(" 12AB , 34CD"));
  frmHardware->chkRxPin2Used->setChecked(true);
  frmHardware->chkTriggerChan2->setChecked(true);
  const auto before = std::distance(fs::directory_iterator(home_), fs::directory_iterator());
  ASSERT_EQ(frmRun->StartRun(), 0);
  EXPECT_EQ(frmRun->Session().Settings.IdFilter, 1);
  EXPECT_EQ(frmRun->Session().Settings.IdFilterList, (std::vector<std::string>{"12AB", "34CD"}));
  EXPECT_EQ(frmRun->Session().Engine->Decoder.Settings.IdFilterList,
            frmRun->Session().Settings.IdFilterList);
  EXPECT_TRUE(frmRun->Session().Engine->Acq.TriggerMode);
  EXPECT_EQ(frmRun->Session().Engine->Acq.TriggerMask, 0x0A);
  EXPECT_EQ(FromQ(frmRun->lblChannel[0]->text()), "Trigger");
  // The run keeps what it took: what the configuration becomes meanwhile is the next run's.
  frmRunConf->txtID->setText(QStringLiteral("56EF"));
  EXPECT_EQ(frmRun->Session().Settings.IdFilterList, (std::vector<std::string>{"12AB", "34CD"}));
  // Without files no folder is made and nothing is saved.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_), fs::directory_iterator()), before);
  EXPECT_EQ(frmRun->Session().ResultsBase, "");
  frmRun->StopRun();

  // Empty pieces of the list are no IDs: an empty ID would let frames without one through.
  frmRunConf->txtID->setText(QStringLiteral(", 12AB ,, 34CD ,"));
  ASSERT_EQ(frmRun->StartRun(), 0);
  EXPECT_EQ(frmRun->Session().Settings.IdFilterList, (std::vector<std::string>{"12AB", "34CD"}));
  frmRun->StopRun();
}

TEST_F(RunSimTest, ADisplayListSizeThatIsNoNumberStopsTheStart) {
  Configure(false);
  NoBoards();
  frmRunConf->chk1->setChecked(false);
  frmRunConf->chkNoFiles->setChecked(true);
  struct Case {
    QComboBox* combo;
    const char* text;
  };
  const Case cases[] = {{frmRunConf->cboNFull, "abc"}, {frmRunConf->cboNDatas, " "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    frmRunConf->cboNFull->setCurrentText(QStringLiteral("100"));
    frmRunConf->cboNDatas->setCurrentText(QStringLiteral("100"));
    c.combo->setCurrentText(QString::fromLatin1(c.text));
    prompts_.Clear();
    EXPECT_EQ(frmRun->StartRun(), 1);
    ExpectIdle();
    ASSERT_FALSE(LogLines().empty());
    EXPECT_EQ(LogLines().back(),
              std::string("Error, the list size '") + c.text + "' is not a number");
    ASSERT_FALSE(prompts_.records.empty());
    EXPECT_EQ(prompts_.records.back().text, "frmLog");
  }
}

// A stop that runs while the start shows a message box (the LF timer or an IPC STOP inside the
// box's message loop) ends the start: nothing the stop took down is set up again.
TEST_F(RunSimTest, AStopFromInsideAMessageBoxOfTheStartIsFinal) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string message;  // the box the stop comes from
    bool folderUsed;      // the start had made its results folder before the box
  };
  const std::string missing = Home("missing.wav");
  const Case cases[] = {
      {"read-only configuration", [this] { ::chmod(Home("Test.cfg").c_str(), 0444); },
       "Be careful : the choosen configuration file has Read Only attribute.\r\nIt can't be "
       "modified !",
       false},
      {"warning sound",
       [&] {
         frmRunConf->chkAlertActive->setChecked(true);
         frmRunConf->chkAlertWaveYes1->setChecked(true);
         frmRunConf->txtAlertWave1->setText(ToQ(missing));
       },
       "WARNING configuration: Audio file \"" + missing + "\" not found", true},
      {"alert sound",
       [&] {
         frmRunConf->chkAlertActive->setChecked(true);
         frmRunConf->chkAlertWaveYes2->setChecked(true);
         frmRunConf->txtAlertWave2->setText(ToQ(missing));
       },
       "ALERT configuration: Audio file \"" + missing + "\" not found", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Home("Test.cfg"));
    fs::remove_all(Home("20160430_090503_Test"));
    Configure(false);
    frmRun->Session().Clock = FixedClock;
    c.arrange();
    int stops = 0;
    prompts_.whileMessageShown = [&](const toolkit::PromptRecord& r) {
      if (r.text == c.message && frmRun->Session().State == RunSession::RunState::Starting) {
        ++stops;
        frmRun->StopRun();
      }
    };
    EXPECT_EQ(frmRun->StartRun(), 1);
    prompts_.whileMessageShown = nullptr;
    EXPECT_EQ(stops, 1);
    ExpectIdle();
    for (QAction* a : {frmMain->mnuNewConfiguration, frmMain->mnuLoadConfiguration,
                       frmMain->mnuSaveConfiguration, frmMain->mnuQuit})
      EXPECT_TRUE(a->isEnabled()) << FromQ(a->text());
    EXPECT_FALSE(frmAlert->tmrAlert->isActive());
    EXPECT_TRUE(frmRun->shaRun->isHidden());
    // A start given up before its results folder was used leaves none behind.
    EXPECT_EQ(fs::exists(Home("20160430_090503_Test")), c.folderUsed);
    StopProgram();
  }
}

// An optical wheel of 200 teeth at 600 rpm: a tooth every 50 samples, the reference tooth a
// 6-sample pulse, the others 4-sample pulses.
std::vector<std::uint8_t> OpticalWheel(int revolutions) {
  std::vector<std::uint8_t> samples;
  for (int r = 0; r < revolutions; ++r)
    for (int tooth = 0; tooth < 200; ++tooth) {
      const int high = tooth == 0 ? 6 : 4;
      for (int i = 0; i < 50; ++i) samples.push_back(i < high ? 1 : 0);
    }
  return samples;
}

TEST_F(RunSimTest, AnOpticalSensorWritesItsSpeedOnceASecond) {
  Configure(false, "+RECA302");  // LSE Optical on the external channel
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  EXPECT_TRUE(Boards().LSEPresent);
  EXPECT_FALSE(frmRun->lblLOS->isHidden());
  box_->Rx().QueueSamples(OpticalWheel(25));  // 2.5 s of stream
  ASSERT_TRUE(PumpUntil([this] { return frmRun->lstFull->count() >= 2; }));
  frmRun->StopRun();
  const std::string row = FromQ(frmRun->lstFull->item(1)->text());
  EXPECT_NE(row.find(" Channel=\"LSE\" Desc=\"Optical\" RotSpeed=\"600.0\" RotSpeedU=\"rpm\""),
            std::string::npos)
      << row;
  EXPECT_EQ(FromQ(frmRun->lstID->item(0)->text()), "LSE");
}

TEST_F(RunSimTest, AWatchedFieldBelowItsThresholdRaisesTheAlert) {
  Configure(false);
  toolkit::SetListItems(frmRFConf->lstFrames, {"Name:Tpms\xAC"
                                               "Preamble:AAAh\xAC"
                                               "Baudrate:9600\xAC"
                                               "Coding:0\xAC"
                                               "Fields:Pressure;8;0;0.1;bar;Y;;;\xAC"});
  frmRunConf->chkAlertActive->setChecked(true);
  frmRunConf->txtAlertField1->setText(QStringLiteral("Pressure"));
  frmRunConf->chkAlertInf1->setChecked(true);  // warning below 2.0
  frmRunConf->chkAlertInf2->setChecked(true);  // alert below 1.5
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  EXPECT_FALSE(frmRun->imgAlertON->isHidden());
  EXPECT_TRUE(frmAlert->tmrAlert->isActive());
  box_->Rx().QueueTelegram(1,
                           Manchester("101010101010"
                                      "00001100"),
                           kChipSamples, 300);  // 1.2 bar
  ASSERT_TRUE(PumpUntil([this] { return frmRun->lstFull->count() >= 1; }));
  const std::string row = FromQ(frmRun->lstFull->item(0)->text());
  EXPECT_NE(row.find(" Alert=\"A\" "), std::string::npos) << row;
  ASSERT_TRUE(PumpUntil([this] { return frmAlert->State == 1; }));
  EXPECT_EQ(FromQ(frmAlert->lblAlert->text()), "ALERT");
  const std::string value = FromQ(frmAlert->panAlert->text());
  EXPECT_EQ(value.rfind("1.2", 0), 0u) << value;
  EXPECT_EQ(value.substr(value.size() - 3), "bar");
  frmRun->StopRun();
  EXPECT_FALSE(frmAlert->tmrAlert->isActive());
  EXPECT_EQ(frmAlert->State, 0);
}

// ---- Result files that cannot be written ----

// The rows of an XML result file; -1 when it is not whole (declaration, "<ROWDATA>", whole row
// lines, "</ROWDATA>"), 0 when there is no such file.
int RowsInFile(const std::string& path) {
  if (!fs::exists(path)) return 0;
  std::istringstream in(FileText(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line.back() != '\r') return -1;
    lines.push_back(line.substr(0, line.size() - 1));
  }
  if (lines.size() < 3 || lines[0] != "<?xml version=\"1.0\"?>" || lines[1] != "<ROWDATA>" ||
      lines.back() != "</ROWDATA>")
    return -1;
  for (std::size_t i = 2; i + 1 < lines.size(); ++i)
    if (lines[i].rfind("<ROW  _RTime=\"", 0) != 0 || lines[i].size() < 3 ||
        lines[i].substr(lines[i].size() - 3) != " />")
      return -1;
  return static_cast<int>(lines.size()) - 3;
}

// The log lines about the files of one series (its name before '#').
std::vector<std::string> LogAbout(const std::string& series) {
  std::vector<std::string> lines;
  for (const std::string& line : LogLines())
    if (line.find(series + "#") != std::string::npos) lines.push_back(line);
  return lines;
}

// The last of them, empty when there is none.
std::string LastLogAbout(const std::string& series) {
  const std::vector<std::string> lines = LogAbout(series);
  return lines.empty() ? std::string() : lines.back();
}

// The rows the log reports as not saved in one series.
int LostInLog(const std::string& series) {
  int lost = 0;
  for (const std::string& line : LogAbout(series)) {
    const auto open = line.rfind(" (");
    if (open != std::string::npos && line.find(" not saved)", open) != std::string::npos)
      lost += std::stoi(line.substr(open + 2));
  }
  return lost;
}

// "Max XML lines" is read again for every row: the Full file splits at a limit changed during
// the run, from the next row on. A text the check before a run would refuse keeps the limit.
TEST_F(RunSimTest, AMaxXmlLinesChangedDuringTheRunSplitsTheFullFileFromTheNextRow) {
  Configure(false);
  frmRunConf->txtCSVLines->setText(QStringLiteral("2000"));
  ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
  const std::string first = frmRun->Session().ResultsBase + "_Full#000001.xml";
  const std::string second = frmRun->Session().ResultsBase + "_Full#000002.xml";
  const std::string chips = Manchester(
      "101010101010"
      "01011010");
  // Telegrams queued until the files hold the rows expected.
  const auto send = [&](int n, int expected) {
    for (int i = 0; i < n; ++i) box_->Rx().QueueTelegram(1, chips, kChipSamples, 300);
    return PumpUntil([&] { return RowsInFile(first) + RowsInFile(second) >= expected; });
  };
  ASSERT_TRUE(send(900, 900));
  frmRunConf->txtCSVLines->setText(QStringLiteral("1000"));
  ASSERT_TRUE(send(105, 1005));
  EXPECT_EQ(RowsInFile(first), 1000);
  EXPECT_EQ(RowsInFile(second), 5);
  frmRunConf->txtCSVLines->setText(QStringLiteral("50"));
  ASSERT_TRUE(send(10, 1015));
  EXPECT_EQ(RowsInFile(second), 15);
  EXPECT_FALSE(fs::exists(frmRun->Session().ResultsBase + "_Full#000003.xml"));
  frmRun->StopRun();
}

class RowFilesSimTest : public RunSimTest {
 protected:
  // The rows shown for an ID in the per-ID table.
  int IdRowsShown(const std::string& id) {
    const ResultRows& rows = frmRun->Session().Engine->Rows;
    for (int j = 0; j < rows.IdCount; ++j)
      if (rows.IdTexts[static_cast<std::size_t>(j)] == id)
        return rows.IdRows[static_cast<std::size_t>(j)];
    return 0;
  }
  void Start() {
    Configure(true);
    frmRunConf->cboNFull->setCurrentText(QStringLiteral("500"));
    frmRunConf->cboNDatas->setCurrentText(QStringLiteral("500"));
    ASSERT_EQ(frmRun->StartRun(), 0) << (LogLines().empty() ? "" : LogLines().back());
    lamp_ = frmRun->findChild<QLabel*>(QStringLiteral("lblRowsNotSaved"));
    ASSERT_NE(lamp_, nullptr);
    EXPECT_TRUE(lamp_->isHidden());
  }
  // Telegrams of ID 5A on the 433.92 MHz receiver and of C3 on the 315 MHz one, each row in the
  // list before the call returns.
  void Send(int fiveA, int c3) {
    const int expected = frmRun->lstFull->count() + fiveA + c3;
    const std::string preamble = "101010101010";
    const std::string chips5A = Manchester(preamble + "01011010");
    const std::string chipsC3 = Manchester(preamble + "11000011");
    for (int i = 0; i < std::max(fiveA, c3); ++i) {
      if (i < fiveA) box_->Rx().QueueTelegram(1, chips5A, kChipSamples, 300);
      if (i < c3) box_->Rx().QueueTelegram(3, chipsC3, kChipSamples, 300);
    }
    ASSERT_TRUE(PumpUntil([expected, this] { return frmRun->lstFull->count() >= expected; }))
        << frmRun->lstFull->count() << " of " << expected;
  }
  // Every row shown is in its file or reported as not saved, and every file is whole.
  void ExpectEveryRowAccountedFor() {
    const std::string base = frmRun->Session().ResultsBase;
    const int full = RowsInFile(base + "_Full#000001.xml");
    EXPECT_GE(full, 0);
    EXPECT_EQ(full + LostInLog(base + "_Full"), frmRun->lstFull->count());
    for (const std::string id : {"5A", "C3"}) {
      const int rows = RowsInFile(base + "_" + id + "#000001.xml");
      EXPECT_GE(rows, 0) << id << FileText(base + "_" + id + "#000001.xml");
      EXPECT_EQ(rows + LostInLog(base + "_" + id), IdRowsShown(id)) << id;
    }
  }

  QLabel* lamp_ = nullptr;
  std::int64_t folderNow_ = 0;  // the folder clock of a test that sets it
};

TEST_F(RowFilesSimTest, AFullDiskIsReportedOnceAndTheFilesTakeRowsAgainAfterIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Send(2, 2);
  const std::string base = frmRun->Session().ResultsBase;
  std::uintmax_t smallest = fs::file_size(base + "_Full#000001.xml");
  for (const char* id : {"_5A", "_C3"})
    smallest = std::min(smallest, fs::file_size(base + id + "#000001.xml"));
  {
    // No file can grow any more: every write is cut short and fails.
    FileSizeLimit full(smallest);
    Send(3, 3);
    EXPECT_FALSE(lamp_->isHidden());
  }
  EXPECT_EQ(frmRun->lstFull->count(), 10);  // the run goes on, the lists keep every row
  for (const char* series : {"_Full", "_5A", "_C3"}) {
    const std::vector<std::string> lines = LogAbout(base + series);
    ASSERT_EQ(lines.size(), 1u) << series;  // once, not once a row
    EXPECT_EQ(lines[0],
              "Result rows are not saved in " + base + series + "#000001.xml: File too large");
  }

  Send(1, 1);  // space again
  EXPECT_TRUE(lamp_->isHidden());
  EXPECT_EQ(LastLogAbout(base + "_Full"),
            "Result rows are saved again in " + base + "_Full#000001.xml (6 rows not saved)");
  EXPECT_EQ(LastLogAbout(base + "_C3"),
            "Result rows are saved again in " + base + "_C3#000001.xml (3 rows not saved)");
  frmRun->StopRun();
  EXPECT_EQ(RowsInFile(base + "_Full#000001.xml"), 6);
  ExpectEveryRowAccountedFor();
}

// Root writes into a read-only folder all the same: the GUI thread, which writes the rows, gives
// up that right while the folder is read-only.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(std::string path) : path_(std::move(path)) {
    ::chmod(path_.c_str(), 0555);
    SetOverride(false);
  }
  ~ReadOnlyFolder() {
    SetOverride(true);
    ::chmod(path_.c_str(), 0755);
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  static void SetOverride(bool on) {
    if (geteuid() != 0) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0) return;
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;
    data[0].effective = on ? data[0].effective | bit : data[0].effective & ~bit;
    syscall(SYS_capset, &header, data);
  }
  std::string path_;
};

TEST_F(RowFilesSimTest, AReadOnlyFolderLosesTheNewFilesRowsWithAWord) {
  ASSERT_NO_FATAL_FAILURE(Start());
  Send(2, 0);
  const std::string base = frmRun->Session().ResultsBase;
  {
    ReadOnlyFolder readOnly(frmRun->Session().ResultsFolder);
    ASSERT_LT(
        ::open((frmRun->Session().ResultsFolder + "/probe").c_str(), O_WRONLY | O_CREAT, 0644), 0)
        << "the folder is still writable";
    // The files there take their rows; C3's file cannot be made.
    Send(2, 3);
    EXPECT_FALSE(lamp_->isHidden());
    EXPECT_EQ(LogAbout(base + "_C3"),
              (std::vector<std::string>{"Result rows are not saved in " + base +
                                        "_C3#000001.xml: Permission denied"}));
    EXPECT_TRUE(LogAbout(base + "_Full").empty());
    frmRun->StopRun();
  }
  EXPECT_FALSE(lamp_->isHidden());  // still telling after the stop
  EXPECT_EQ(LastLogAbout(base + "_C3"), "Result rows were still not saved at the stop in " + base +
                                            "_C3#000001.xml (3 rows not saved)");
  EXPECT_EQ(RowsInFile(base + "_Full#000001.xml"), 7);
  EXPECT_EQ(RowsInFile(base + "_5A#000001.xml"), 4);
  ExpectEveryRowAccountedFor();
  // The next run starts with the lamp off.
  ASSERT_EQ(frmRun->StartRun(), 0);
  EXPECT_TRUE(lamp_->isHidden());
}

// Rows written to a held file that was removed meanwhile, which cannot be put into a new file
// of that name (the folder is read-only by then), are lost at the stop: told with the others.
TEST_F(RowFilesSimTest, RowsOfARemovedFileThatCannotBePutBackAreToldAtTheStop) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The folder is looked at after a row once its clock has moved on: the first C3 row is looked
  // at, so it is in its file before the file goes, whatever order the two telegrams end in.
  frmRun->Session().Engine->Rows.FolderClock = [this] { return folderNow_; };
  Send(1, 0);
  folderNow_ += ResultRows::kFolderLookMicroseconds;
  Send(0, 1);
  const std::string base = frmRun->Session().ResultsBase;
  const std::string c3 = base + "_C3#000001.xml";
  ASSERT_TRUE(fs::remove(c3));
  {
    ReadOnlyFolder readOnly(frmRun->Session().ResultsFolder);
    folderNow_ += ResultRows::kFolderLookMicroseconds;
    Send(0, 2);  // into the file held, which no name shows any more
    frmRun->StopRun();
  }
  EXPECT_FALSE(fs::exists(c3));
  EXPECT_FALSE(lamp_->isHidden());
  EXPECT_EQ(LastLogAbout(base + "_C3"),
            "Result rows were still not saved at the stop in " + c3 + " (2 rows not saved)");
  EXPECT_EQ(RowsInFile(base + "_Full#000001.xml"), 4);
}

TEST_F(RunSimTest, TheAlertSoundsTheFileOfItsOwnRunEvenWhenItIsMissing) {
  Configure(false);
  std::vector<std::string> played;
  const struct Silence {
    ~Silence() { platform::SetSoundRecorder({}); }
  } silence;
  platform::SetSoundRecorder([&](const platform::SoundRequest& r) {
    if (r.play) played.push_back(r.path);
  });
  const std::string present = Home("Present.wav"), missing = Home("Missing.wav");
  std::ofstream(present, std::ios::binary) << "RIFF";
  frmRunConf->chkAlertActive->setChecked(true);
  frmRunConf->chkAlertWaveYes1->setChecked(true);
  frmRunConf->chkAlertWaveNo2->setChecked(true);
  for (const std::string& file : {present, missing}) {
    SCOPED_TRACE(file);
    prompts_.Clear();
    played.clear();
    frmRunConf->txtAlertWave1->setText(ToQ(file));
    ASSERT_EQ(frmRun->StartRun(), 0);
    frmAlert->butWarningClick();
    frmAlert->tmrAlertTimer();
    EXPECT_EQ(FromQ(frmAlert->lblAlert->text()), "Warning");
    // A missing file is asked for all the same: the player plays nothing for it.
    EXPECT_EQ(played, std::vector<std::string>{file});
    const std::string warning = "WARNING configuration: Audio file \"" + file + "\" not found";
    if (file == missing) {
      EXPECT_EQ(prompts_.MessageTexts(), std::vector<std::string>{warning});
      const std::vector<std::string> log = LogLines();
      EXPECT_NE(std::find(log.begin(), log.end(), warning), log.end());
    } else {
      EXPECT_TRUE(prompts_.MessageTexts().empty());
    }
    frmRun->StopRun();
  }
}

}  // namespace
