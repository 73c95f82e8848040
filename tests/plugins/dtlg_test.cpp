// The data logger in the program: its run check, its start commands and polling against the
// instrument simulator's data acquisition unit, "+DTLG" with the emulation's test input, the
// Test and "Configuration.." buttons, and the configuration window with its help; a run with
// the box simulator beside the unit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "common/box_fixture.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "common/telegram_chips.h"
#include "common/tpms_on_channel.h"
#include "common/xml_rows.h"
#include "event_loop_gaps.h"
#include "frames/core/item_string.h"
#include "frames/tfrm_rf_conf.h"
#include "gpibsim_fixture.h"
#include "platform/gpib.h"
#include "plugins/tfrm_analysis.h"
#include "plugins/tfrm_dtlg.h"
#include "plugins/tfrm_dtlg_aide.h"
#include "run/core/result_rows.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::MsgResult;
using toolkit::ToQ;
using Lines = std::vector<std::string>;

// With the defaults, Line("Start", "INIT") still has four fields: an empty conversion and unit
// follow the command.
std::string Line(const std::string& name, const std::string& command,
                 const std::string& conversion = "", const std::string& unit = "") {
  return name + '\xAC' + command + '\xAC' + conversion + '\xAC' + unit;
}

// A .dtlg file's text: the constants' values (names A..F) and the command lines.
std::string DtlgText(const Lines& commands, const Lines& values = {}) {
  std::string text = "[CONSTANTS]\r\n";
  // The constants come first, six pairs named A to F. A value not given is 0.
  for (int k = 0; k < 6; ++k) {
    text += "C" + std::to_string(k + 1) + "Name=" + std::string(1, char('A' + k)) + "\r\n";
    text += "C" + std::to_string(k + 1) +
            "Value=" + (k < static_cast<int>(values.size()) ? values[k] : "0") + "\r\n";
  }
  // Nbr is the number of lines, which are named L0, L1 and so on from 0.
  text += "[COMMANDS]\r\nNbr=" + std::to_string(commands.size()) + "\r\n";
  for (std::size_t i = 0; i < commands.size(); ++i)
    text += "L" + std::to_string(i) + "=" + commands[i] + "\r\n";
  return text;
}

// Two channels scanned once, every reading with its time stamp and channel.
const Lines kTwoChannels = {
    Line("Temp1", "CONF:TEMP TC,K,(@101)", "x", "DegC"),
    Line("Volt", "CONF:VOLT:DC 10,0.01,(@102)", "x*2", "V"),
    Line("Scan", "ROUT:SCAN (@101,102)"),
    Line("Format", "FORM:READ:TIME ON;:FORM:READ:CHAN ON;:FORM:READ:UNIT OFF;:FORM:READ:ALAR OFF"),
    Line("Trigger", "TRIG:SOUR TIMER;:TRIG:TIMER 1000"),
    Line("Count", "TRIG:COUNT INF"),
    Line("Start", "INIT"),
};

// Reads a file's bytes unchanged, for comparing saved files with the text written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A program fixture with the instrument simulator beside it. Each test configures the simulator,
// starts the program and drives the data logger's timer by hand.
class DtlgTest : public ProgramTest {
 protected:
  void TearDown() override {
    // A run left going by a failed assertion is stopped before the program goes. The GPIB library
    // is unloaded last, so no test inherits it.
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    ProgramTest::TearDown();
    platform::GpibUnload();
  }
  // An empty Test.cfg, named in LastConfiguration.dat, is the configuration the program opens at
  // its start.
  void Start(const std::string& arguments = "") {
    std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
    std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
    StartProgram(arguments);
    NoBoards();
    frmRunConf->chk1->setChecked(false);
    // No results folder: the run start would save the (empty) configuration.
    frmRunConf->chkNoFiles->setChecked(true);
    // The tests tick by hand: a period that passed on a slow machine would fetch once more.
    pollInterval_ = frmAnalysis->tmrDtlg->interval();
    // An hour is beyond any test's length, so the timer stays armed but never fires. isActive
    // still tells whether polling goes on.
    frmAnalysis->tmrDtlg->setInterval(std::chrono::hours(1));
    // Messages shown while the program started do not count for the test.
    prompts_.Clear();
  }
  // The data logger's own period, for a test that lets it poll.
  void PollOnItsOwn() { frmAnalysis->tmrDtlg->setInterval(pollInterval_); }
  int pollInterval_ = 0;
  // The data logger enabled on a file of these commands.
  std::string UseFile(const std::string& text, const std::string& name = "bench.dtlg") {
    // The file goes into the test's home folder under the given name, and the panel's checkbox and
    // path field then point the run at it.
    const std::string path = Home(name);
    std::ofstream(path, std::ios::binary) << text;
    frmAnalysis->chkDtlgEnable->setChecked(true);
    frmAnalysis->txtDataLogger->setText(ToQ(path));
    // A modified configuration would be saved at run start.
    frmMain->Modified = false;
    return path;
  }
  // StartRun returns 0 when the run starts. On a refusal, the log lines are printed with the
  // failure.
  void StartRun() {
    ASSERT_EQ(frmRun->StartRun(), 0) << ::testing::PrintToString(LogLines());
    frmRun->Session().Engine->Acq.SampleCount = 12345;
  }
  // One period of the data logger, its poll on the bus and its rows taken.
  void Tick() {
    // The timer's handler runs directly, and WaitForBus waits for the bus work it handed off, so
    // the rows are in the list when Tick returns.
    frmAnalysis->tmrDtlgTimer();
    frmAnalysis->WaitForBus();
  }
  // The stop, and what it handed to the bus done.
  void StopRun() {
    frmRun->StopRun();
    frmAnalysis->WaitForBus();
  }
  // A start that is refused, and what its stop handed to the bus done.
  void RefusedStart() {
    EXPECT_EQ(frmRun->StartRun(), 1);
    frmAnalysis->WaitForBus();
  }
  // Keeps the full list's rows whose text holds Desc="Dtlg. Each is cut to start at Channel=, so
  // what the list shows before that plays no part.
  Lines DtlgRows() {
    Lines rows;
    for (int i = 0; i < frmRun->lstFull->count(); ++i) {
      const std::string t = FromQ(frmRun->lstFull->item(i)->text());
      if (t.find("Desc=\"Dtlg") != std::string::npos) rows.push_back(t.substr(t.find("Channel=")));
    }
    return rows;
  }
  // The calls that wrote to the device.
  Lines Writes() const {
    // Only the simulator's calls that begin with ibwrt, in their order.
    Lines out;
    for (const std::string& c : sim_.Calls())
      if (c.rfind("ibwrt", 0) == 0) out.push_back(c);
    return out;
  }

  GpibSim sim_;
};

// The simulator stores 21.5 on 101 and 1.25 on 102. After the open, calls[0], and the clear, each
// command is written in file order. A tick then gives Temp1's 21.5 as it is and Volt's 1.25*2 =
// 2.5, with the simulator's stamps.
TEST_F(DtlgTest, ARunConfiguresTheUnitWritesRowsForTwoChannelsAndAbortsTheScan) {
  sim_.Configure("dtlg value 101 21.5\ndtlg value 102 1.25\n");
  Start();
  UseFile(DtlgText(kTwoChannels));
  StartRun();
  const Lines log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Parameters OK"), log.end());
  const Lines calls = sim_.Calls();
  ASSERT_GE(calls.size(), 9u);
  EXPECT_EQ(calls[0], "ibdev 0 2 0 13 1 0 -> 1");
  EXPECT_EQ(calls[1], "ibclr 1 -> ok");
  for (std::size_t i = 0; i < kTwoChannels.size(); ++i)
    EXPECT_EQ(calls[2 + i], "ibwrt 1 \"" + SplitText(kTwoChannels[i], '\xAC')[1] + "\" -> ok");
  EXPECT_TRUE(frmAnalysis->tmrDtlg->isActive());

  Tick();
  EXPECT_EQ(DtlgRows(),
            (Lines{"Channel=\"Plugin\" Desc=\"DtlgTemp1\" _DTime=\"000017\" Port=\"101\" "
                   "Temp1=\"21.5\" Temp1U=\"DegC\" ",
                   "Channel=\"Plugin\" Desc=\"DtlgVolt\" _DTime=\"000034\" Port=\"102\" "
                   "Volt=\"2.5\" VoltU=\"V\" "}));
  EXPECT_TRUE(frmAnalysis->tmrDtlg->isActive());
  // The ID list holds DtlgVolt once.
  EXPECT_EQ(frmRun->lstID->findItems(QStringLiteral("DtlgVolt"), Qt::MatchExactly).size(), 1);
  // The store is empty now: the next tick asks and writes nothing.
  sim_.ClearLog();
  Tick();
  EXPECT_EQ(DtlgRows().size(), 2u);
  // With nothing stored, the poll is one count query answered +0, and no removal follows.
  EXPECT_EQ(sim_.Calls(), (Lines{"ibwrt 1 \"DATA:POINTS?\" -> ok", "ibrd 1 99 -> ok \"+0\\n\""}));

  // The stop's last three calls are ABORT to the unit, the unit taken offline, and the library
  // unloaded.
  StopRun();
  EXPECT_FALSE(frmAnalysis->tmrDtlg->isActive());
  const Lines end = sim_.Log();
  ASSERT_GE(end.size(), 3u);
  EXPECT_EQ(Lines(end.end() - 3, end.end()),
            (Lines{"ibwrt 1 \"ABORT\" -> ok", "ibonl 1 0 -> ok", "unload"}));
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

TEST_F(DtlgTest, ABusThatWaitsOutItsTimeOutHoldsNeitherTheWindowNorTheStop) {
  // The first poll fetches the first scan's two readings (reads 1 to 5); the second poll's
  // point count times out, as a real bus does: after a long wait.
  constexpr int kBlockMs = 4000;
  // The simulator holds a waiting call for kBlockMs and makes the sixth read time out.
  sim_.Configure("block " + std::to_string(kBlockMs) + "\ntimeout read 6\n");
  Start();
  PollOnItsOwn();
  UseFile(DtlgText(kTwoChannels));
  // EventLoopGaps measures the longest stretch the event loop went without running, from here to
  // the check below.
  const EventLoopGaps gaps;
  StartRun();
  const std::string waiting = "ibrd 1 waits " + std::to_string(kBlockMs) + " ms";
  // Events are processed in 10 ms slices until the simulator logs the wait, for one minute at
  // most. The ASSERT then fails if the wait never came.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while ((sim_.Log().empty() || sim_.Log().back() != waiting) &&
         std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  ASSERT_EQ(sim_.Log().back(), waiting);
  EXPECT_EQ(DtlgRows().size(), 2u);
  // STOP is taken while the call still waits.
  frmRun->butRun->click();
  EXPECT_FALSE(frmRun->Session().Running);
  // The run is over while the simulator's last entry is still the wait.
  EXPECT_EQ(sim_.Log().back(), waiting);
  frmAnalysis->WaitForBus();
  // The loop never stood still for half the block, 2000 ms, although the call waited 4000 ms.
  EXPECT_LT(gaps.Longest().count(), kBlockMs / 2);
  // The poll ended with its call (the unit taken offline, as after any failure) and no other
  // began; the stop opened the unit again for its ABORT. Nothing is shown: the run is over.
  const Lines log = sim_.Log();
  ASSERT_GE(log.size(), 8u);
  // The failed read's handle 1 goes offline. The stop opens the unit again as handle 2, writes
  // ABORT, takes it offline and unloads the library.
  EXPECT_EQ(
      Lines(log.end() - 8, log.end()),
      (Lines{"ibwrt 1 \"DATA:POINTS?\" -> ok", waiting, "ibrd 1 99 -> TIMEOUT", "ibonl 1 0 -> ok",
             "ibdev 0 2 0 13 1 0 -> 2", "ibwrt 2 \"ABORT\" -> ok", "ibonl 2 0 -> ok", "unload"}));
  // The first poll asks the count, removes one reading and asks again until the count is spent:
  // five reads for two readings. The sixth read is the second poll's count query, and it times
  // out.
  Lines polls;
  for (const std::string& c : sim_.Calls())
    if (c.find("DATA:") != std::string::npos) polls.push_back(c);
  EXPECT_EQ(polls, (Lines{"ibwrt 1 \"DATA:POINTS?\" -> ok", "ibwrt 1 \"DATA:REMOVE? 1\" -> ok",
                          "ibwrt 1 \"DATA:POINTS?\" -> ok", "ibwrt 1 \"DATA:REMOVE? 1\" -> ok",
                          "ibwrt 1 \"DATA:POINTS?\" -> ok", "ibwrt 1 \"DATA:POINTS?\" -> ok"}));
  EXPECT_EQ(DtlgRows().size(), 2u);
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

TEST_F(DtlgTest, AFastScanIsFetchedOverSeveralBoundedTicksAndNoReadingIsLost) {
  // Forty channels scanned thirty times at once: 1200 readings stored before the first tick.
  Start();
  UseFile(DtlgText({Line("V", "CONF:VOLT:DC 10,0.01,(@101:140)", "x", "V"),
                    Line("Format", "FORM:READ:TIME ON;:FORM:READ:CHAN ON;:FORM:READ:UNIT OFF"),
                    Line("Trigger", "TRIG:SOUR IMM;:TRIG:TIMER 0.001"),
                    Line("Count", "TRIG:COUN 30"), Line("Start", "INIT")}));
  StartRun();
  frmRun->Session().Engine->Rows.FullListSize = 2000;  // the list keeps every row
  // At most 500 readings are taken per tick. The ticks give 500, then 1000, then the remaining 200
  // for 1200, and the fourth adds none.
  frmAnalysis->DtlgRoundsPerTick = 500;
  const std::size_t expected[] = {500, 1000, 1200, 1200};
  for (const std::size_t rows : expected) {
    Tick();
    EXPECT_EQ(DtlgRows().size(), rows);
    EXPECT_TRUE(frmAnalysis->tmrDtlg->isActive());
  }
  // Every reading once (each has its own time stamp), in the unit's order: scan by scan,
  // channel by channel (only 101 has a conversion, the others come raw).
  const Lines rows = DtlgRows();
  // The unit stores scan by scan, so row i is channel 101 + i % 40. Every 97th row is checked, and
  // since 97 shares no factor with 40, the checked rows fall on differing channels.
  for (std::size_t i = 0; i < rows.size(); i += 97) {
    SCOPED_TRACE(i);
    EXPECT_NE(rows[i].find("Port=\"" + std::to_string(101 + i % 40)), std::string::npos);
  }
  // Each reading has its own stamp, so 1200 distinct rows mean no reading was taken twice or
  // dropped.
  std::set<std::string> distinct(rows.begin(), rows.end());
  EXPECT_EQ(distinct.size(), 1200u);
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

TEST_F(DtlgTest, ReadingsOfNoValueFromTheUnitGiveUndefinedRowsAndThePollingGoesOn) {
  // Channel 103 is scanned but no command describes it; two stored readings are broken.
  sim_.Configure("dtlg inject garbage\ndtlg inject 1.0,2\n");
  Start();
  Lines commands = kTwoChannels;
  // The scan list now covers 101 to 103, while the commands describe only 101 and 102.
  commands[2] = Line("Scan", "ROUT:SCAN (@101:103)");
  UseFile(DtlgText(commands));
  StartRun();
  Tick();
  const Lines rows = DtlgRows();
  // The rows come in the unit's order: two decoded readings, the unconverted reading of 103, then
  // the two injected readings.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[2],
            "Channel=\"Plugin\" Desc=\"Dtlg-\" Port=\"103_Undefined\" "
            "Buffer=\"+2.61950000E+01,00000000.051,103\" ");
  EXPECT_EQ(rows[3], "Channel=\"Plugin\" Desc=\"Dtlg-\" Port=\"-_Undefined\" Buffer=\"garbage\" ");
  EXPECT_EQ(rows[4], "Channel=\"Plugin\" Desc=\"Dtlg-\" Port=\"-_Undefined\" Buffer=\"1.0,2\" ");
  // Undefined rows leave the timer armed and show no message.
  EXPECT_TRUE(frmAnalysis->tmrDtlg->isActive());
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

// Results files are written here, with chkNoFiles off. The unit holds '<', '&' and a byte above
// 127. The injected reading holds '<', '&', a double quote and '>'. Both come back unchanged
// through the XML reader, and the per-ID files for Temp and Dtlg- parse as well.
TEST_F(DtlgTest, UnitsAndReadingsThatXmlGivesAMeaningReadBackFromTheFiles) {
  sim_.Configure("dtlg value 101 21.5\ndtlg inject <a&\"b>\n");
  Start();
  frmRunConf->chkNoFiles->setChecked(false);
  const std::string unit =
      "k<P&a\xB0"
      "C";
  UseFile(DtlgText({Line("Temp", "CONF:TEMP TC,K,(@101)", "x", unit),
                    Line("Scan", "ROUT:SCAN (@101)"), kTwoChannels[3], Line("Start", "INIT")}));
  StartRun();
  Tick();
  StopRun();
  ASSERT_EQ(DtlgRows().size(), 2u);
  const std::string base = frmRun->Session().ResultsBase;
  const XmlRows full = ReadXmlRows(base + "_Full#000001.xml");
  ASSERT_EQ(full.error, "");
  ASSERT_EQ(full.rows.size(), 2u);
  EXPECT_EQ(XmlValue(full.rows[0], "Desc"), "DtlgTemp");
  EXPECT_EQ(XmlValue(full.rows[0], "Temp"), "21.5");
  EXPECT_EQ(XmlValue(full.rows[0], "TempU"), unit);
  EXPECT_EQ(XmlValue(full.rows[1], "Port"), "-_Undefined");
  EXPECT_EQ(XmlValue(full.rows[1], "Buffer"), "<a&\"b>");
  for (const char* id : {"_DtlgTemp#000001.xml", "_Dtlg-#000001.xml"})
    EXPECT_EQ(ReadXmlRows(base + id).error, "") << id;
  // The ID list shows the value as read.
  EXPECT_EQ(frmRun->Session().Engine->Rows.IdDisplay[0], "Temp=\"21.5" + unit + "\" ");
}

// Both with the unit and with the simulated logger (+DTLG), the run's results folder gets the
// .dtlg file byte for byte. A second run without the logger has a folder of its own and no copy.
TEST_F(DtlgTest, EveryDataLoggerRunKeepsItsFileInTheResultsFolder) {
  for (const char* arguments : {"", "+DTLG"}) {
    SCOPED_TRACE(arguments);
    Start(arguments);
    frmRunConf->chkNoFiles->setChecked(false);
    const std::string text = DtlgText(kTwoChannels);
    UseFile(text);
    StartRun();
    const std::string folder = frmRun->Session().ResultsFolder;
    StopRun();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(ReadFile(folder + "/bench.dtlg"), text);
    // A run without the data logger has none.
    frmAnalysis->chkDtlgEnable->setChecked(false);
    frmMain->Modified = false;
    StartRun();
    const std::string other = frmRun->Session().ResultsFolder;
    StopRun();
    ASSERT_NE(other, folder);
    EXPECT_FALSE(std::filesystem::exists(other + "/bench.dtlg"));
    // The program is stopped so the next pass starts it afresh with its own arguments.
    StopProgram();
  }
}

// The simulator answers the count with '1.5 readings', which is not an integer. The tick takes no
// reading and shows nothing, and the timer stays armed.
TEST_F(DtlgTest, AnUnreadablePointCountEndsTheTickQuietly) {
  sim_.Configure("dtlg points 1.5 readings\n");
  Start();
  UseFile(DtlgText(kTwoChannels));
  StartRun();
  Tick();
  EXPECT_TRUE(DtlgRows().empty());
  EXPECT_TRUE(frmAnalysis->tmrDtlg->isActive());
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

TEST_F(DtlgTest, AGpibFailureReopensTheUnitOnceAndASecondStopsThePolling) {
  // Writes 1..7 send the file's commands; the ticks' queries follow.
  struct Case {
    const char* faults;
    Lines messages;
    std::size_t rows;
    bool polling;
  };
  // A single failed write (write 8, the first tick's count query) or a read timeout is told once,
  // polling goes on, and two rows come in. Two failures in a row, writes 8 and 9 or a write and
  // then the reopening, have their second message end with 'polling stopped'; they stop the timer
  // and leave no row.
  const Case cases[] = {
      {"fail write 8", {"DTLG : Unable to write to device"}, 2, true},
      {"timeout read 1", {"DTLG : Unable to read data from device"}, 2, true},
      {"fail write 8 9",
       {"DTLG : Unable to write to device",
        "DTLG : Unable to write to device\nDTLG : Data logger polling stopped for this run"},
       0,
       false},
      {"fail write 8\nfail open 2",
       {"DTLG : Unable to write to device",
        "DTLG : Unable to open device\nDTLG : Data logger polling stopped for this run"},
       0,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    sim_.Configure(c.faults);
    Start();
    UseFile(DtlgText(kTwoChannels));
    StartRun();
    // Four ticks: enough for a failure, the reopening and a later poll.
    for (int tick = 0; tick < 4; ++tick) Tick();
    EXPECT_EQ(prompts_.MessageTexts(), c.messages);
    EXPECT_EQ(DtlgRows().size(), c.rows);
    EXPECT_EQ(frmAnalysis->tmrDtlg->isActive(), c.polling);
    // A unit given up is opened again for its ABORT, and the stop shows nothing more.
    StopRun();
    // The stop adds no message of its own.
    EXPECT_EQ(prompts_.MessageTexts().size(), c.messages.size());
    const Lines log = sim_.Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_NE(log[log.size() - 3].find("\"ABORT\" -> ok"), std::string::npos);
    EXPECT_EQ(log[log.size() - 2].rfind("ibonl ", 0), 0u);
    EXPECT_EQ(log.back(), "unload");
    EXPECT_FALSE(platform::GpibLoaded());
    // No call for a device that never opened (a failed reopening's).
    for (const std::string& call : sim_.Calls()) {
      if (call.rfind("ibonl ", 0) == 0) {
        EXPECT_EQ(call.substr(call.size() - 5), "-> ok") << call;
      }
    }
    StopProgram();
    // The simulator's log starts empty for the next case.
    sim_.ClearLog();
  }
}

// Write 8 fails on the first tick, and the tick's handling throws. The timer must still be armed
// afterwards, and the next tick then takes both readings.
TEST_F(DtlgTest, TheTickIsArmedAgainWhateverHappensInIt) {
  sim_.Configure("fail write 8");
  Start();
  UseFile(DtlgText(kTwoChannels));
  StartRun();
  // Thrown from the failure's message box: the application's own box tells of it.
  int boxes = 0;
  prompts_.whileMessageShown = [&boxes](const toolkit::PromptRecord&) {
    if (++boxes == 1) throw std::runtime_error("thrown inside the tick");
  };
  Tick();
  // The second box is the application's report of the exception.
  EXPECT_EQ(boxes, 2);
  EXPECT_TRUE(frmAnalysis->tmrDtlg->isActive());
  prompts_.whileMessageShown = nullptr;
  Tick();
  EXPECT_EQ(DtlgRows().size(), 2u);
}

// With +DTLG no bus is used. A tick with no test input adds nothing. Once DtlgTestInput is set,
// the next ticks consume it, empty it and write a single row: 26.195 * 2 = 52.39.
TEST_F(DtlgTest, SimulatedLoggerWritesOneRowForTheEmulationsTestInput) {
  Start("+DTLG");
  UseFile(DtlgText({Line("Temp", "CONF:VOLT:DC 10,0.01, (@104)", "x*2", "DegC")}));
  ASSERT_EQ(frmRun->StartRun(), 0);  // the simulated logger needs no acquisition
  Tick();
  EXPECT_TRUE(DtlgRows().empty());
  frmRun->Session().DtlgTestInput = "2.61950000E+01 , 00000000.017 , 104 , 0";
  Tick();
  Tick();
  EXPECT_EQ(DtlgRows(), (Lines{"Channel=\"Plugin\" Desc=\"DtlgTemp\" _DTime=\"000017\" "
                               "Port=\"104\" Temp=\"52.39\" TempU=\"DegC\" "}));
  EXPECT_TRUE(frmRun->Session().DtlgTestInput.empty());
  const ResultRows& ids = frmRun->Session().Engine->Rows;
  ASSERT_EQ(ids.IdCount, 1);
  EXPECT_EQ(ids.IdTexts[0], "DtlgTemp");
  EXPECT_EQ(ids.IdDisplay[0], "Temp=\"52.39DegC\" ");
  // The GPIB library was never loaded, and the simulator saw no call.
  EXPECT_FALSE(platform::GpibLoaded());
  EXPECT_TRUE(sim_.Log().empty());
}

// Each case points the panel at something the check refuses: no name, a missing file, a file
// holding only a blank, a constant that is no number, a short command list, a bad name, or a bad
// channel. The start returns 1, and the reason is the last log line.
TEST_F(DtlgTest, TheChecksRefusalsAreLoggedAndNothingIsSent) {
  struct Case {
    const char* name;
    std::string file;  // empty: no file at all
    std::string line;  // the log line; "%" stands for the file's path
  };
  const Case cases[] = {
      {"no name", "", "ERROR no DataLogger configuration file given"},
      {"missing.dtlg", "", "ERROR DataLogger configuration file % not found"},
      {"empty.dtlg", " ", "ERROR no command in DataLogger configuration file %"},
      {"constant.dtlg", DtlgText(kTwoChannels, {"0", "1.5", "abc"}), "ERROR with constant C=abc"},
      {"short.dtlg",
       "[COMMANDS]\r\nNbr=3\r\nL0=A\xAC"
       "INIT\r\nL1=B\xAC"
       "INIT\r\n",
       "ERROR with Name field in command 3 (the line is empty)"},
      {"name.dtlg", DtlgText({Line("../Temp", "INIT")}),
       "ERROR with Name field in command 1 (a name is letters, digits and '_' only)"},
      {"channel.dtlg", DtlgText({Line("T", "CONF:VOLT:DC (@T1)", "x", "V")}),
       "ERROR with Command field in command 1 (no channel number after '@')"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path;
    // The 'no name' case leaves the path empty, so the panel's field is empty.
    if (std::string(c.name) != "no name") path = Home(c.name);
    // An empty text writes no file, so missing.dtlg is never created.
    if (!c.file.empty()) std::ofstream(path, std::ios::binary) << c.file;
    frmAnalysis->chkDtlgEnable->setChecked(true);
    frmAnalysis->txtDataLogger->setText(ToQ(path));
    frmMain->Modified = false;
    sim_.ClearLog();
    prompts_.Clear();
    RefusedStart();
    std::string expected = c.line;
    // The '%' in the expected line becomes the file's path.
    if (const auto at = expected.find('%'); at != std::string::npos) expected.replace(at, 1, path);
    const Lines log = LogLines();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), expected);
    // The unit opened by the plug-ins' start gets nothing but the stop's ABORT.
    EXPECT_EQ(Writes(), Lines{"ibwrt 1 \"ABORT\" -> ok"});
    EXPECT_FALSE(frmRun->Session().Running);
    // The stop unloaded the library.
    EXPECT_FALSE(platform::GpibLoaded());
  }
}

// A run with the box and the unit, whose data-logger file holds conversions that never evaluate.
class DtlgBoxTest : public BoxProgramTest {
 protected:
  void SetUp() override {
    BoxProgramTest::SetUp();
    box_->Tx().SetChannelLevel(1, 200);  // the 433.92 MHz receiver
    // The other three channels get level 0.
    for (int ch : {0, 2, 3}) box_->Tx().SetChannelLevel(ch, 0);
  }
  // As in DtlgTest, a run left going is stopped, then the library is unloaded.
  void TearDown() override {
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    BoxProgramTest::TearDown();
    platform::GpibUnload();
  }
  GpibSim sim_;
};

// The check leaves the conversions to the readings: the run starts, the rows of a channel whose
// conversion does not evaluate carry the calculator's error as their value, and the other
// channels' rows and the telegrams' rows are written as usual.
TEST_F(DtlgBoxTest, AConversionThatDoesNotEvaluateGivesItsErrorAsTheValueAndTheRunGoesOn) {
  sim_.Configure("dtlg value 101 21.5\ndtlg value 102 1.25\ndtlg value 103 4\n");
  std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
  std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
  StartProgram("");
  TpmsOnChannel1(*frmRFConf, *frmRunConf, "FSK");
  const std::string path = Home("bench.dtlg");
  // Temp1's 'x*' lacks an operand, and Gain is none of the constants A to F. Of the three
  // channels, only Volt converts: 1.25*2 = 2.5.
  std::ofstream(path, std::ios::binary)
      << DtlgText({Line("Temp1", "CONF:TEMP TC,K,(@101)", "x*", "DegC"),
                   Line("Volt", "CONF:VOLT:DC 10,0.01,(@102)", "x*2", "V"),
                   Line("Gauge", "CONF:VOLT:DC 10,0.01,(@103)", "x*Gain", "bar"),
                   Line("Scan", "ROUT:SCAN (@101:103)"), kTwoChannels[3], kTwoChannels[4],
                   kTwoChannels[5], Line("Start", "INIT")});
  frmAnalysis->chkDtlgEnable->setChecked(true);
  frmAnalysis->txtDataLogger->setText(ToQ(path));
  frmAnalysis->tmrDtlg->setInterval(std::chrono::hours(1));  // ticked by hand
  ASSERT_TRUE(frmMain->ConfigurationFile(Home("Test.cfg"), 1));
  prompts_.Clear();

  ASSERT_EQ(frmRun->StartRun(), 0) << ::testing::PrintToString(LogLines());
  const Lines log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Parameters OK"), log.end());
  // A telegram with ID 12 is queued on channel 1, and its row is awaited before the logger's tick.
  box_->Rx().QueueTelegram(1, Manchester("101010101010" + ByteBits(0x12)), 5, 300);
  ASSERT_TRUE(PumpUntil([this] { return frmRun->lstFull->count() >= 1; }));
  frmAnalysis->tmrDtlgTimer();
  frmAnalysis->WaitForBus();
  box_->Rx().QueueTelegram(1, Manchester("101010101010" + ByteBits(0x34)), 5, 300);
  // The second telegram's row is the fifth: the first telegram, three logger rows, then this one.
  ASSERT_TRUE(PumpUntil([this] { return frmRun->lstFull->count() >= 5; }));
  EXPECT_TRUE(frmRun->Session().Running);
  frmRun->StopRun();
  frmAnalysis->WaitForBus();

  const XmlRows full = ReadXmlRows(frmRun->Session().ResultsBase + "_Full#000001.xml");
  ASSERT_EQ(full.error, "");
  Lines shown;
  for (const XmlAttributes& row : full.rows) {
    const std::string desc = XmlValue(row, "Desc");
    // A logger row's Desc is 'Dtlg' plus the name. Cutting the first four characters gives the
    // name, under which the value is stored.
    if (desc == "Tpms")
      shown.push_back("ID " + XmlValue(row, "ID"));
    else
      shown.push_back(desc.substr(4) + " " + XmlValue(row, desc.substr(4)));
  }
  EXPECT_EQ(shown, (Lines{"ID 12", "Temp1 ER parameter", "Volt 2.5", "Gauge ER calc", "ID 34"}));
  EXPECT_TRUE(prompts_.MessageTexts().empty());
}

// Write 3 is the third command, so the first two reached the unit.
TEST_F(DtlgTest, AGpibFailureWhileSendingTheCommandsRefusesTheRun) {
  sim_.Configure("fail write 3");
  Start();
  UseFile(DtlgText(kTwoChannels));
  RefusedStart();
  EXPECT_EQ(prompts_.MessageTexts(), Lines{"DTLG : Unable to write to device"});
  EXPECT_EQ(LogLines().back(), "ERROR with GPIB commands");
  // Commands have reached the unit: opened again after the failure, it is told to stop.
  EXPECT_EQ(Writes().size(), 4u);
  EXPECT_EQ(Writes().back(), "ibwrt 2 \"ABORT\" -> ok");
}

// The Test button shows the identification's pieces, one per line. It then takes the unit offline
// and unloads the library.
TEST_F(DtlgTest, TestShowsTheUnitsIdentification) {
  Start();
  frmAnalysis->butDtlgTestClick();
  EXPECT_EQ(prompts_.MessageTexts(), Lines{"HEWLETT-PACKARD\n34970A\n0\n13-2-2"});
  EXPECT_FALSE(platform::GpibLoaded());
  EXPECT_EQ(sim_.Calls().back(), "ibonl 1 0 -> ok");
  // During a run the unit and the library are the run's.
  UseFile(DtlgText(kTwoChannels));
  StartRun();
  prompts_.Clear();
  // A run holds the unit, so the button refuses and the library stays loaded.
  frmAnalysis->butDtlgTestClick();
  EXPECT_EQ(prompts_.MessageTexts(), Lines{"DTLG : Not available while a run is active"});
  EXPECT_TRUE(platform::GpibLoaded());
}

// Mode 3 with no file clears both the panel's path and the window's.
TEST_F(DtlgTest, ANewConfigurationEmptiesBothFileNames) {
  Start();
  frmAnalysis->txtDataLogger->setText(ToQ(Home("bench.dtlg")));
  frmDtlg->txtFile->setText(ToQ(Home("bench.dtlg")));
  frmAnalysis->ConfigurationIni(nullptr, 3);
  EXPECT_TRUE(frmAnalysis->txtDataLogger->text().isEmpty());
  EXPECT_TRUE(frmDtlg->txtFile->text().isEmpty());
}

// The modal handler takes the window's place: it sees the panel's name, types another and cancels.
// Even so, the panel takes the window's name and the configuration is marked modified.
TEST_F(DtlgTest, ConfigurationButtonTakesTheFileChosenInTheWindow) {
  Start();
  frmAnalysis->txtDataLogger->setText(ToQ(Home("old.dtlg")));
  frmMain->Modified = false;
  prompts_.modalHandler = [this](toolkit::TForm* form) {
    EXPECT_EQ(form, frmDtlg);
    EXPECT_EQ(FromQ(frmDtlg->txtFile->text()), Home("old.dtlg"));
    frmDtlg->txtFile->setText(ToQ(Home("new.dtlg")));
    return toolkit::mrCancel;
  };
  frmAnalysis->butDtlgConfiguration->click();
  EXPECT_EQ(FromQ(frmAnalysis->txtDataLogger->text()), Home("new.dtlg"));
  EXPECT_TRUE(frmMain->Modified);
}

// ---- The configuration window ----

class DtlgWindowTest : public DtlgTest {
 protected:
  // The window opens on a file of three commands, the second with only a name and a command, and
  // with the first constant, A, at 1.5. FormShow loads it.
  void SetUp() override {
    DtlgTest::SetUp();
    Start();
    path_ = Home("bench.dtlg");
    std::ofstream(path_, std::ios::binary)
        << DtlgText({Line("Temp", "CONF:TEMP TC,K,(@101)", "x*2", "DegC"),
                     "Only\xAC"
                     "INIT",
                     Line("Start", "INIT")},
                    {"1.5"});
    frmDtlg->txtFile->setText(ToQ(path_));
    frmDtlg->FormShow();
  }
  // The command list's texts, in list order.
  Lines Items() { return toolkit::ListItems(frmDtlg->lstCommands); }
  std::string path_;
};

// Selecting a command fills the fields without marking the window. An edit to a field is written
// into the selected line at once and marks the window and its caption. Save clears the mark.
TEST_F(DtlgWindowTest, ShowingLoadsTheFileAndEditsStoreIntoTheSelectedCommand) {
  EXPECT_EQ(Items(), (Lines{Line("Temp", "CONF:TEMP TC,K,(@101)", "x*2", "DegC"),
                            "Only\xAC"
                            "INIT",
                            Line("Start", "INIT")}));
  // Column 1 of row 0 holds A's value.
  EXPECT_EQ(FromQ(frmDtlg->lstConstantes->item(0, 1)->text()), "1.5");
  EXPECT_FALSE(frmDtlg->Modified);
  EXPECT_EQ(frmDtlg->Caption(), "DataLogger Configuration");

  frmDtlg->lstCommands->setCurrentRow(0);
  EXPECT_EQ(FromQ(frmDtlg->txtCommand->text()), "CONF:TEMP TC,K,(@101)");
  EXPECT_FALSE(frmDtlg->Modified);
  // A line of two fields shows its own two, and nothing of the line shown before.
  frmDtlg->lstCommands->setCurrentRow(1);
  EXPECT_EQ(FromQ(frmDtlg->txtName->text()), "Only");
  EXPECT_EQ(FromQ(frmDtlg->txtCommand->text()), "INIT");
  EXPECT_EQ(FromQ(frmDtlg->txtConversion->text()), "");
  EXPECT_EQ(FromQ(frmDtlg->txtUnit->text()), "");

  frmDtlg->lstCommands->setCurrentRow(0);
  frmDtlg->txtUnit->setText(QStringLiteral("mV"));
  EXPECT_EQ(Items()[0], Line("Temp", "CONF:TEMP TC,K,(@101)", "x*2", "mV"));
  EXPECT_TRUE(frmDtlg->Modified);
  EXPECT_EQ(frmDtlg->Caption(), "DataLogger Configuration (modified)");

  frmDtlg->mnuSaveClick();
  EXPECT_FALSE(frmDtlg->Modified);
  EXPECT_NE(ReadFile(path_).find("L0=Temp\xAC"
                                 "CONF:TEMP TC,K,(@101)\xACx*2\xACmV\r\n"),
            std::string::npos);
  EXPECT_NE(ReadFile(path_).find("C1Value=1.5\r\n"), std::string::npos);
}

// The file is replaced and loaded again. Row 1 ends with the separator, so its unit is empty, and
// row 2 has only two fields.
TEST_F(DtlgWindowTest, EachCommandShowsAndSavesItsOwnFields) {
  // A command without a unit (its line ends with the separator) after one with a unit.
  std::ofstream(path_, std::ios::binary)
      << DtlgText({Line("Temp", "CONF:TEMP TC,K,(@101)", "x*2", "DegC"),
                   "Raw\xAC"
                   "CONF:VOLT:DC 10,0.01,(@102)\xACx\xAC",
                   "Start\xAC"
                   "INIT"});
  frmDtlg->FormShow();
  frmDtlg->lstCommands->setCurrentRow(0);
  // Row 0 is selected first, so row 1's fields must show nothing of it.
  frmDtlg->lstCommands->setCurrentRow(1);
  EXPECT_EQ(FromQ(frmDtlg->txtConversion->text()), "x");
  EXPECT_EQ(FromQ(frmDtlg->txtUnit->text()), "");
  frmDtlg->txtConversion->setText(QStringLiteral("x*1"));
  EXPECT_EQ(Items()[1], Line("Raw", "CONF:VOLT:DC 10,0.01,(@102)", "x*1", ""));
  frmDtlg->lstCommands->setCurrentRow(2);
  EXPECT_EQ(FromQ(frmDtlg->txtConversion->text()), "");
  frmDtlg->txtName->setText(QStringLiteral("Go"));
  // A name typed into the two-field line writes the line back with all four fields, conversion and
  // unit empty. Row 0 stays as it was.
  EXPECT_EQ(Items()[2], Line("Go", "INIT", "", ""));
  EXPECT_EQ(Items()[0], Line("Temp", "CONF:TEMP TC,K,(@101)", "x*2", "DegC"));
}

// A name is checked when editing finishes. A refused name shows its message, the field gets back
// the last name taken, and the line keeps that name. An accepted name is written into the line.
TEST_F(DtlgWindowTest, ANameThatCannotNameTheRowsAttributeIsToldOfAndPutBack) {
  struct Case {
    const char* typed;
    std::string message;  // "" when taken
  };
  const Case cases[] = {
      {"Port", "Error with 'Name' field: 'Port' is an attribute that every row has"},
      {"9V",
       "Error with 'Name' field: '9V' is not an XML name (letters, digits, '_', '-' and '.', not "
       "beginning with a digit, '-' or '.')"},
      {"Te mp", "Error with 'Name' field: letters, digits and '_' only, at least one"},
      {"", "Error with 'Name' field: letters, digits and '_' only, at least one"},
      {"Volt", ""},
      {"_DTime", "Error with 'Name' field: '_DTime' is an attribute that every row has"},
  };
  frmDtlg->lstCommands->setCurrentRow(0);
  std::string taken = "Temp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    prompts_.Clear();
    frmDtlg->txtName->setText(QString::fromLatin1(c.typed));
    // setText does not finish editing, so the signal is emitted by hand.
    emit frmDtlg->txtName->editingFinished();
    if (c.message.empty()) {
      EXPECT_TRUE(prompts_.MessageTexts().empty());
      taken = c.typed;
    } else {
      EXPECT_EQ(prompts_.MessageTexts(), Lines{c.message});
    }
    EXPECT_EQ(FromQ(frmDtlg->txtName->text()), taken);
    EXPECT_EQ(Items()[0], Line(taken, "CONF:TEMP TC,K,(@101)", "x*2", "DegC"));
  }
}

// Add appends 'NewCommand' with empty fields and selects it, row 3. Copy appends a line with the
// selected command's fields under the name 'NewCommand' and leaves row 0 as it was.
TEST_F(DtlgWindowTest, AddCopyAndDelete) {
  frmDtlg->butFAddClick();
  EXPECT_EQ(Items().back(), "NewCommand\xAC\xAC\xAC");
  EXPECT_EQ(frmDtlg->lstCommands->currentRow(), 3);
  EXPECT_TRUE(frmDtlg->Modified);
  frmDtlg->lstCommands->setCurrentRow(0);
  frmDtlg->butFrameCopyClick();
  EXPECT_EQ(Items().back(), Line("NewCommand", "CONF:TEMP TC,K,(@101)", "x*2", "DegC"));
  EXPECT_EQ(Items()[0], Line("Temp", "CONF:TEMP TC,K,(@101)", "x*2", "DegC"));
  // The first delete is answered No and keeps five lines. The second is answered Yes and removes
  // one.
  prompts_.answers = {MsgResult::No, MsgResult::Yes};
  frmDtlg->butFDelClick();
  EXPECT_EQ(Items().size(), 5u);
  frmDtlg->butFDelClick();
  EXPECT_EQ(Items().size(), 4u);
  EXPECT_EQ(prompts_.MessageTexts(),
            (Lines{"Are you sure to delete ?", "Are you sure to delete ?"}));
  // Nothing stays selected: typing into the emptied fields overwrites no command.
  EXPECT_TRUE(FromQ(frmDtlg->txtName->text()).empty());
  frmDtlg->txtName->setText(QStringLiteral("Typed"));
  EXPECT_EQ(Items().size(), 4u);
  for (const std::string& item : Items()) EXPECT_EQ(item.find("Typed"), std::string::npos);
}

TEST_F(DtlgWindowTest, MovingACommandMarksTheWindowAndClosingAsksToSaveTheOrder) {
  // At the top already: nothing moves, nothing to save.
  frmDtlg->lstCommands->setCurrentRow(0);
  frmDtlg->butFHautClick();
  EXPECT_FALSE(frmDtlg->Modified);
  // Each pass moves row 0 down or row 1 up, which swaps the first two lines either way. Closing
  // with Yes saves the new order.
  for (const bool down : {true, false}) {
    SCOPED_TRACE(down);
    // FormShow reloads the file, which the end of the previous pass wrote back in its first order.
    frmDtlg->FormShow();
    frmDtlg->lstCommands->setCurrentRow(down ? 0 : 1);
    if (down)
      frmDtlg->butFBasClick();
    else
      frmDtlg->butFHautClick();
    EXPECT_EQ(Items()[down ? 1 : 0], down ? Line("Temp", "CONF:TEMP TC,K,(@101)", "x*2", "DegC")
                                          : "Only\xAC"
                                            "INIT");
    EXPECT_TRUE(frmDtlg->Modified);
    prompts_.Clear();
    prompts_.answers = {MsgResult::Yes};
    EXPECT_TRUE(frmDtlg->FormCloseQuery());
    EXPECT_EQ(prompts_.MessageTexts(), Lines{"Do you want to save the modifications before ?"});
    EXPECT_NE(ReadFile(path_).find("L0=Only\xAC"
                                   "INIT\r\nL1=Temp"),
              std::string::npos);
    // The saved order back for the other direction.
    std::ofstream(path_, std::ios::binary)
        << DtlgText({Line("Temp", "CONF:TEMP TC,K,(@101)", "x*2", "DegC"),
                     "Only\xAC"
                     "INIT",
                     Line("Start", "INIT")},
                    {"1.5"});
  }
}

// Save As opens its dialog in the home folder with the .dtlg filter, saves to the chosen file, and
// the window then shows that name.
TEST_F(DtlgWindowTest, SaveAsStartsInTheConfigurationsFolderAndLoadReadsTheChosenFile) {
  prompts_.files = {Home("copy.dtlg")};
  frmDtlg->mnuSaveAsClick();
  EXPECT_EQ(FromQ(frmDtlg->txtFile->text()), Home("copy.dtlg"));
  EXPECT_EQ(frmDtlg->SaveDialog.initialDir, home_);
  EXPECT_EQ(frmDtlg->SaveDialog.filter, "DataLogger files(*.dtlg)|*.dtlg");
  EXPECT_NE(ReadFile(Home("copy.dtlg")).find("Nbr=3"), std::string::npos);

  std::ofstream(Home("other.dtlg"), std::ios::binary) << DtlgText({Line("V", "INIT")});
  // This edit is not saved before Load. The loaded file replaces the list, and the window is no
  // longer marked.
  frmDtlg->txtUnit->setText(QStringLiteral("x"));
  prompts_.files = {Home("other.dtlg")};
  frmDtlg->mnuLoadClick();
  EXPECT_EQ(Items(), Lines{Line("V", "INIT")});
  EXPECT_FALSE(frmDtlg->Modified);

  // With no file name, Save shows a message instead of writing.
  frmDtlg->txtFile->clear();
  prompts_.Clear();
  frmDtlg->mnuSaveClick();
  EXPECT_EQ(prompts_.MessageTexts(), Lines{"You must specify the file name before"});
}

// The file is made read-only. Save names the path in its message, keeps the window marked and
// leaves the file unchanged.
TEST_F(DtlgWindowTest, AFailedSaveIsShownAndKeepsTheChanges) {
  frmDtlg->lstCommands->setCurrentRow(0);
  frmDtlg->txtUnit->setText(QStringLiteral("mV"));
  const std::string before = ReadFile(path_);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_read);
  prompts_.Clear();
  frmDtlg->mnuSaveClick();
  EXPECT_EQ(prompts_.MessageTexts(),
            Lines{"DataLogger configuration file " + path_ + " not saved"});
  EXPECT_TRUE(frmDtlg->Modified);
  EXPECT_EQ(ReadFile(path_), before);
  // Closing with Yes saves again, fails again and keeps the window open.
  prompts_.answers = {MsgResult::Yes};
  EXPECT_FALSE(frmDtlg->FormCloseQuery());
  EXPECT_TRUE(frmDtlg->Modified);
}

// Close asks once whether to save. Yes saves and closes, No closes without saving and keeps the
// mark, and Cancel stays open. With no file name, Yes opens Save As: with no file given the window
// stays open, and with one it saves there and closes.
TEST_F(DtlgWindowTest, CloseQuestions) {
  struct Case {
    const char* name;
    bool fileName;
    std::deque<MsgResult> answers;
    std::optional<std::string> saveAs;  // the save dialog's answer, when it is shown
    bool closes;
    bool saved;
  };
  const Case cases[] = {
      {"yes", true, {MsgResult::Yes}, std::nullopt, true, true},
      {"no", true, {MsgResult::No}, std::nullopt, true, false},
      {"cancel", true, {MsgResult::Cancel}, std::nullopt, false, false},
      {"yes, no name, dialog cancelled", false, {MsgResult::Yes}, std::nullopt, false, false},
      {"yes, no name, saved as", false, {MsgResult::Yes}, "named.dtlg", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path_, std::ios::binary) << DtlgText({Line("Temp", "INIT")});
    // named.dtlg is removed, so only a save in this case could create it.
    std::filesystem::remove(Home("named.dtlg"));
    frmDtlg->txtFile->setText(ToQ(path_));
    frmDtlg->FormShow();
    if (!c.fileName) frmDtlg->txtFile->clear();
    frmDtlg->lstCommands->setCurrentRow(0);
    frmDtlg->txtUnit->setText(QStringLiteral("V"));
    prompts_.Clear();
    prompts_.answers = c.answers;
    prompts_.files.clear();
    if (c.saveAs) prompts_.files.push_back(Home(*c.saveAs));
    EXPECT_EQ(frmDtlg->FormCloseQuery(), c.closes);
    EXPECT_EQ(prompts_.MessageTexts(), Lines{"Do you want to save the modifications before ?"});
    // A save shows as the edited unit V after the empty conversion.
    const std::string saved = c.saveAs ? Home(*c.saveAs) : path_;
    EXPECT_EQ(ReadFile(saved).find("L0=Temp\xAC"
                                   "INIT\xAC\xAC"
                                   "V") != std::string::npos,
              c.saved);
    EXPECT_EQ(frmDtlg->Modified, !c.saved);
  }
  // Through the window's own close.
  frmDtlg->show();
  frmDtlg->lstCommands->setCurrentRow(0);
  frmDtlg->txtUnit->setText(QStringLiteral("A"));
  prompts_.answers = {MsgResult::Cancel};
  // Quit asks the same question: Cancel keeps the window shown, and No hides it.
  frmDtlg->mnuQuitClick();
  EXPECT_TRUE(frmDtlg->isVisible());
  prompts_.answers = {MsgResult::No};
  frmDtlg->mnuQuitClick();
  EXPECT_FALSE(frmDtlg->isVisible());
}

// Calc evaluates the conversion with x from its field and the constants from the grid, C being row
// 2: 1.0*2-0.67 = 1.33, and 2*1.5+3 = 6. A constant C that is no number, a decimal comma in x, and
// an unclosed parenthesis each give their own error text. The result's unit copies the unit field.
TEST_F(DtlgWindowTest, CalcTriesTheFormula) {
  struct Case {
    const char* x;
    const char* formula;
    const char* constantC;
    const char* result;
  };
  const Case cases[] = {
      {"1.0", "x*2-0.67", "0", "1.33"},       {"2", "x*A+C", "3", "6"},  // A is 1.5 in the file
      {"1.0", "x*2", "abc", "ER Constant C"}, {"1,0", "x*2", "0", "ER in formula"},
      {"1.0", "x*(2", "0", "ER ( or )"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    frmDtlg->lstConstantes->item(2, 1)->setText(QString::fromLatin1(c.constantC));
    frmDtlg->txtX->setText(QString::fromLatin1(c.x));
    frmDtlg->txtConversion->setText(QString::fromLatin1(c.formula));
    frmDtlg->txtUnit->setText(QStringLiteral("V"));
    frmDtlg->butCalcClick();
    EXPECT_EQ(FromQ(frmDtlg->txtResult->text()), c.result);
    EXPECT_EQ(FromQ(frmDtlg->txtResultUnit->text()), "V");
  }
  // A constant's edit marks the window; a name taken twice is refused.
  EXPECT_TRUE(frmDtlg->Modified);
  prompts_.Clear();
  // Renaming row 1, B, to A is refused with a message, and B is put back.
  frmDtlg->lstConstantes->item(1, 0)->setText(QStringLiteral("A"));
  EXPECT_EQ(FromQ(frmDtlg->lstConstantes->item(1, 0)->text()), "B");
  EXPECT_EQ(prompts_.MessageTexts(), Lines{"The constant name A is already used"});
}

// A constant's name is checked as it is typed into the grid. It must not be empty, may hold only
// letters, digits and '_', must not start with a digit, must not be x, must not be a name the
// calculator knows, and must not be in use already. A refused name is put back with one message.
// '_k' is the last name taken.
TEST_F(DtlgWindowTest, ConstantNamesAreCheckedWhereTheyAreTyped) {
  struct Case {
    const char* name;
    const char* message;  // nullptr: taken
  };
  const Case cases[] = {
      {"", "A constant needs a name"},
      {"A B", "The constant name 'A B' may hold only letters, digits and '_'"},
      {"1", "The constant name '1' may not begin with a digit"},
      {"2nd", "The constant name '2nd' may not begin with a digit"},
      {"x", "The constant name 'x' is reserved for measure result"},
      {"PI", "The constant name 'PI' is a function or constant of the calculator"},
      {"sin", "The constant name 'sin' is a function or constant of the calculator"},
      {"A", "The constant name A is already used"},
      {"Gain_2", nullptr},
      {"_k", nullptr},
  };
  // Row 1's name cell, which holds B at first.
  QTableWidgetItem* item = frmDtlg->lstConstantes->item(1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = FromQ(item->text());
    prompts_.Clear();
    item->setText(QString::fromLatin1(c.name));
    EXPECT_EQ(prompts_.MessageTexts(), c.message ? Lines{c.message} : Lines{});
    EXPECT_EQ(FromQ(item->text()), c.message ? before : std::string(c.name));
  }
  // A taken name is the one the formulas see.
  frmDtlg->lstConstantes->item(1, 1)->setText(QStringLiteral("4"));
  frmDtlg->txtConversion->setText(QStringLiteral("x*_k+1"));
  frmDtlg->butCalcClick();
  // The 5 comes from _k's value, 4, so the formula read the constant under its new name.
  EXPECT_EQ(FromQ(frmDtlg->txtResult->text()), "5");
}

// Return in each of the six fields runs Calc: with x = 1, 1/(x-1) gives 'ER divisor'.
TEST_F(DtlgWindowTest, ReturnInAnyFieldPressesCalcAndTheValueShowsAWholeError) {
  frmDtlg->show();
  QLineEdit* const fields[] = {frmDtlg->txtName, frmDtlg->txtCommand, frmDtlg->txtConversion,
                               frmDtlg->txtUnit, frmDtlg->txtX,       frmDtlg->txtResult};
  for (QLineEdit* field : fields) {
    SCOPED_TRACE(field->objectName().toStdString());
    frmDtlg->txtConversion->setText(QStringLiteral("1/(x-1)"));
    frmDtlg->txtX->setText(QStringLiteral("1"));
    frmDtlg->txtResult->clear();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &press);
    EXPECT_EQ(FromQ(frmDtlg->txtResult->text()), "ER divisor");
  }
  // Return in a value being typed into the constants grid: the value is taken, then Calc.
  frmDtlg->txtConversion->setText(QStringLiteral("x*A"));
  frmDtlg->txtX->setText(QStringLiteral("2"));
  frmDtlg->lstConstantes->setCurrentCell(0, 1);
  frmDtlg->lstConstantes->editItem(frmDtlg->lstConstantes->item(0, 1));
  // The grid's open editor is the line edit inside its viewport.
  auto* editor = frmDtlg->lstConstantes->viewport()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("3.5"));
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QApplication::sendEvent(editor, &press);
  // Events are processed so the committed value reaches the cell. The result 2 * 3.5 = 7 shows
  // that Calc used it.
  QCoreApplication::processEvents();
  EXPECT_EQ(FromQ(frmDtlg->lstConstantes->item(0, 1)->text()), "3.5");
  EXPECT_EQ(FromQ(frmDtlg->txtResult->text()), "7");
  // The whole text fits in the field as the window lays it out.
  QCoreApplication::processEvents();
  // The field's inner width, less both frames and 4 pixels, must hold the text 'ER hexadecimal'.
  const int frame = frmDtlg->txtResult->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
  EXPECT_GE(frmDtlg->txtResult->width() - 2 * frame - 4,
            frmDtlg->txtResult->fontMetrics().horizontalAdvance(QStringLiteral("ER hexadecimal")));
  frmDtlg->hide();
}

// 2 << 20 is 2097152 bytes, twice the largest file accepted, 1048576. FormShow names the reason,
// and the list keeps its three lines.
TEST_F(DtlgWindowTest, AFileFarLargerThanAnyBenchsIsRefusedWithTheReason) {
  std::filesystem::resize_file(path_, 2 << 20);
  prompts_.Clear();
  frmDtlg->FormShow();
  EXPECT_EQ(prompts_.MessageTexts(),
            Lines{"DataLogger configuration file " + path_ +
                  " not read: the file is too large (2097152 bytes, at most 1048576)"});
  // What the window held stays.
  EXPECT_EQ(Items().size(), 3u);
}

TEST_F(DtlgWindowTest, AFileRefusedAtLoadingIsNotTakenAsTheConfigurationsFile) {
  // The configuration names the bench's file; the one loaded in the window is far too large.
  frmAnalysis->chkDtlgEnable->setChecked(true);
  frmAnalysis->txtDataLogger->setText(ToQ(path_));
  frmMain->Modified = false;
  const std::string large = Home("large.dtlg");
  std::ofstream(large, std::ios::binary) << DtlgText({Line("Start", "INIT")});
  std::filesystem::resize_file(large, 2 << 20);
  prompts_.Clear();
  prompts_.files = {large};
  // Inside the configuration window's modal run, Load picks the large file and is refused.
  prompts_.modalHandler = [this](toolkit::TForm*) {
    frmDtlg->mnuLoadClick();
    return toolkit::mrCancel;
  };
  frmAnalysis->butDtlgConfiguration->click();
  EXPECT_EQ(prompts_.MessageTexts(),
            Lines{"DataLogger configuration file " + large +
                  " not read: the file is too large (2097152 bytes, at most 1048576)"});
  // Neither the window nor the panel takes the refused name, and the configuration stays
  // unmodified.
  EXPECT_EQ(FromQ(frmDtlg->txtFile->text()), path_);
  EXPECT_EQ(FromQ(frmAnalysis->txtDataLogger->text()), path_);
  EXPECT_FALSE(frmMain->Modified);
  // The next start checks the bench's file, as before.
  prompts_.modalHandler = nullptr;
  frmRun->StartRun();
  frmAnalysis->WaitForBus();
  const Lines log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "Parameters OK"), log.end())
      << ::testing::PrintToString(log);
}

TEST_F(DtlgWindowTest, TheHelpIsUsableBesideTheModalConfigurationWindow) {
  // Which of blocked and unblocked the help window was told last.
  struct Watch : QObject {
    std::optional<bool> blocked;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::WindowBlocked) blocked = true;
      if (e->type() == QEvent::WindowUnblocked) blocked = false;
      return false;
    }
  } watch;
  // winId creates the native window, so windowHandle is set before the filter goes on.
  frmDtlgAide->winId();
  frmDtlgAide->windowHandle()->installEventFilter(&watch);
  bool shown = false;
  std::optional<bool> blockedBeside;
  // This runs inside the modal loop: it opens the help, records whether it is shown and blocked,
  // and ends the loop with mrOk.
  QTimer::singleShot(0, [&] {
    frmDtlg->imgAideDataClick();
    QCoreApplication::processEvents();
    shown = frmDtlgAide->isVisible();
    blockedBeside = watch.blocked;
    frmDtlg->SetModalResult(toolkit::mrOk);
  });
  toolkit::RunModalLoop(frmDtlg);
  frmDtlgAide->windowHandle()->removeEventFilter(&watch);
  EXPECT_TRUE(shown);
  // The help was either never told it was blocked, or was last told it was unblocked.
  EXPECT_NE(blockedBeside, std::optional<bool>(true));
  frmDtlgAide->hide();
}

// Each chapter is searched for from where the previous one was found, so their order is checked
// too. The words may stand anywhere.
TEST_F(DtlgWindowTest, HelpShowsTheManualsSevenChaptersInFrench) {
  frmDtlg->imgAideDataClick();
  EXPECT_TRUE(frmDtlgAide->isVisible());
  EXPECT_EQ(frmDtlgAide->Caption(), "Datalogger Help");
  const std::string text = FromQ(frmDtlgAide->txtAide->toPlainText());
  const char* const chapters[] = {"1. Pr\xE9sentation",
                                  "2. Le panneau des plug-ins",
                                  "3. La fen\xEAtre de configuration",
                                  "4. Au d\xE9marrage de l'essai (START)",
                                  "5. Les constantes globales",
                                  "6. Exemple",
                                  "7. La formule de conversion"};
  std::size_t at = 0;
  for (const char* chapter : chapters) {
    at = text.find(chapter, at);
    EXPECT_NE(at, std::string::npos) << chapter;
  }
  for (const char* word : {"jamais", "50000", "PI", "radians", "\xB5 (1E-6)"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
}

TEST_F(DtlgWindowTest, TheHelpStaysAboveItsOwner) {
  // A window manager keeps a window above the one it is transient for: the configuration
  // window while it is open, the main window once it has closed.
  frmMain->show();
  frmDtlg->show();
  frmDtlg->imgAideDataClick();
  QWindow* const main = frmMain->windowHandle();
  ASSERT_NE(main, nullptr);
  // Opened from the configuration window, the help is transient for that window, and that window
  // is transient for the main one.
  EXPECT_EQ(frmDtlgAide->windowHandle()->transientParent(), frmDtlg->windowHandle());
  EXPECT_EQ(frmDtlg->windowHandle()->transientParent(), main);
  // Once the configuration window hides, the help stays shown and becomes transient for the main
  // window.
  frmDtlg->hide();
  EXPECT_TRUE(frmDtlgAide->isVisible());
  EXPECT_EQ(frmDtlgAide->windowHandle()->transientParent(), main);
  // Shown again from the window, it is the window's again.
  frmDtlg->show();
  frmDtlg->imgAideDataClick();
  EXPECT_EQ(frmDtlgAide->windowHandle()->transientParent(), frmDtlg->windowHandle());
  frmDtlg->hide();
  frmDtlgAide->hide();
}

}  // namespace
