// The Plugins window against the instrument simulator library: the plug-ins started and stopped
// with a run, the Druck rows, the retries of a measurement, Test and Measure, and [PLUGINS].
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <fstream>

#include "app/tfrm_main.h"
#include "common/hang_limit.h"
#include "common/log_lines.h"
#include "common/program_fixture.h"
#include "common/xml_rows.h"
#include "event_loop_gaps.h"
#include "gpibsim_fixture.h"
#include "model/configuration.h"
#include "platform/gpib.h"
#include "plugins/tfrm_analysis.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::ToQ;
using Lines = std::vector<std::string>;

// Each test gets a program started by Start and the simulator in a folder of its own; sim_ is
// built after the base fixture, so TELLAVIX_GPIB_LIBRARY already names the simulator before any
// test body loads the library.
class PluginsTest : public ProgramTest {
 protected:
  void TearDown() override {
    // frmRun is null when a test never called Start. A run still going is stopped before the
    // program is torn down, and the binding is unloaded last so that the next test's GpibLoad
    // begins from an unloaded library.
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    ProgramTest::TearDown();
    platform::GpibUnload();
  }
  // The program on an empty configuration, with neither board, no receiver and instant waits
  // between GPIB attempts.
  void Start(const std::string& arguments = "") {
    // Binary mode writes the bytes exactly. LastConfiguration.dat names Test.cfg, so the program
    // opens the empty file at start-up.
    std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
    std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
    StartProgram(arguments);
    NoBoards();
    frmRunConf->chk1->setChecked(false);
    // The hook only sums the requested milliseconds into waited_. Retries therefore cost no time,
    // and tests can check the total, as the fourth-failure test does with its 1200 ms minimum.
    frmAnalysis->Pause = [this](int ms) { waited_ += ms; };
    // Messages shown during start-up are dropped, so each test sees only its own prompts.
    prompts_.Clear();
  }
  // The data logger enabled on a file of one command: the run check refuses it without one.
  void EnableDataLogger() {
    // A one-command logger file. Its INIT part is what a run start writes to the logger, as the
    // log in BothPluginsShareOneLoadOfTheLibrary shows.
    std::ofstream(Home("bench.dtlg"), std::ios::binary) << "[COMMANDS]\r\nNbr=1\r\nL0=Start\xAC"
                                                           "INIT\r\n";
    frmAnalysis->txtDataLogger->setText(ToQ(Home("bench.dtlg")));
    frmAnalysis->chkDtlgEnable->setChecked(true);
  }
  // A run whose acquisition has counted samples, so that the plug-in timers act.
  void StartRun() {
    // An ASSERT in a void helper returns only from this helper, so the calling test goes on after
    // a refused start. With 12345 counted samples, the rows are expected to carry
    // _RTime="123.450".
    ASSERT_EQ(frmRun->StartRun(), 0);
    frmRun->Session().Engine->Acq.SampleCount = 12345;
  }
  // One period of the Druck, its measurement on the bus and its row taken.
  void DruckTick() {
    // The timer's slot is called directly instead of waiting 200 ms. WaitForBus then lets the
    // measurement posted to the bus finish and its row be taken before the caller looks.
    frmAnalysis->tmrDruckTimer();
    frmAnalysis->WaitForBus();
  }
  // The stop, and what it handed to the bus done.
  void StopRun() {
    // Without WaitForBus, the stop's ibonl and unload lines could still be missing from the
    // simulator log when it is read.
    frmRun->StopRun();
    frmAnalysis->WaitForBus();
  }
  // The Druck rows are picked from lstFull by their Desc attribute, whatever the other plug-ins
  // put there.
  std::vector<std::string> DruckRows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < frmRun->lstFull->count(); ++i) {
      const std::string t = FromQ(frmRun->lstFull->item(i)->text());
      if (t.find("Desc=\"Druck\"") != std::string::npos) rows.push_back(t);
    }
    return rows;
  }
  // Drops the leading attributes such as _RTime so that rows compare on their values. A row
  // without "Channel=" makes find return npos, and substr then throws std::out_of_range.
  static std::string Tail(const std::string& row) { return row.substr(row.find("Channel=")); }

  GpibSim sim_;
  // The total milliseconds the Pause hook was asked to wait since the last reset.
  int waited_ = 0;
};

// What a library that does not load is followed by: how the program finds it.
constexpr const char* kWhereTheLibraryIs =
    "\r\nThe GPIB library is the file that the setting TELLAVIX_GPIB_LIBRARY names, or "
    "'libgpib.so.0' from the system's library folders when it is not set.";

TEST_F(PluginsTest, ARunWritesADruckRowEveryPeriodAndStopsTheDevice) {
  Start();
  frmAnalysis->chkDruckEnable->setChecked(true);
  frmAnalysis->cboDruckPeriodicity->setCurrentIndex(0);  // 200 ms
  StartRun();
  EXPECT_EQ(frmAnalysis->tmrDruck->interval(), 200);
  EXPECT_TRUE(frmAnalysis->tmrDruck->isActive());
  EXPECT_TRUE(platform::GpibLoaded());

  // The result is not checked here; the ASSERT_GE below reports too few rows. Each pump round
  // processes events for at most 20 ms.
  testwait::Eventually([this] { return DruckRows().size() >= 3; },
                       [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
  const auto rows = DruckRows();
  ASSERT_GE(rows.size(), 3u);
  for (const std::string& row : rows) {
    // rfind with position 0 tests whether the row starts with the prefix.
    EXPECT_EQ(row.rfind("_RTime=\"123.450\" ", 0), 0u) << row;
    EXPECT_EQ(Tail(row),
              "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"1013.250\" PressureU=\"mbar_g\" ");
  }
  // Each tick: clear, query and read, three times.
  const Lines calls = sim_.Calls();
  // One ibdev plus three clear, write and read triples (pressure, unit, range) make at least 10
  // calls.
  ASSERT_GE(calls.size(), 10u);
  EXPECT_EQ(calls[0], "ibdev 0 3 0 13 1 0 -> 1");
  EXPECT_EQ(Lines(calls.begin() + 1, calls.begin() + 10),
            (Lines{"ibclr 1 -> ok", "ibwrt 1 \":SENS:PRES?\" -> ok",
                   "ibrd 1 99 -> ok \":SENS:PRES?1013.2500\\r\\n\"", "ibclr 1 -> ok",
                   "ibwrt 1 \":UNIT?\" -> ok", "ibrd 1 99 -> ok \":UNIT?     MBAR\\r\\n\"",
                   "ibclr 1 -> ok", "ibwrt 1 \":SENS:RANG?\" -> ok",
                   "ibrd 1 99 -> ok \":SENS:RANG?2.0000barg\\r\\n\""}));
  // The graphical views see them too.
  EXPECT_TRUE(frmRun->lstID->findItems(QStringLiteral("Druck"), Qt::MatchExactly).size() == 1);

  // The stop takes the device offline before the library is unloaded, so these are the log's last
  // two lines.
  StopRun();
  EXPECT_FALSE(frmAnalysis->tmrDruck->isActive());
  EXPECT_FALSE(platform::GpibLoaded());
  const Lines log = sim_.Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "ibonl 1 0 -> ok");
  EXPECT_EQ(log.back(), "unload");
}

// The event loop's progress until done() holds, at most a minute (a hang, not a speed).
template <class Done>
bool PumpUntil(Done done) {
  // One minute is a deadline for hangs only; a normal run ends far sooner.
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done() && std::chrono::steady_clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // done() is asked once more so that a condition met on the last round still counts after the
  // deadline.
  return done();
}

TEST_F(PluginsTest, ABusThatWaitsOutItsTimeOutHoldsNeitherTheWindowNorTheStop) {
  // The second measurement's first read times out, as a real bus does: after a long wait.
  constexpr int kBlockMs = 4000;
  // The first measurement makes three reads, so read 4 is the second measurement's first read. The
  // simulator blocks for kBlockMs before that read returns a timeout.
  sim_.Configure("block " + std::to_string(kBlockMs) + "\ntimeout read 4\n");
  Start();
  frmAnalysis->chkDruckEnable->setChecked(true);
  frmAnalysis->cboDruckPeriodicity->setCurrentIndex(0);  // 200 ms
  // Built before the run starts, so the longest gap covers the whole blocked read.
  const EventLoopGaps gaps;
  StartRun();
  prompts_.Clear();  // the start's own (the empty configuration is not saved)
  const std::string waiting = "ibrd 1 waits " + std::to_string(kBlockMs) + " ms";
  // The last log line is the waiting line only while the bus thread sits inside the blocking ibrd.
  ASSERT_TRUE(PumpUntil([&] { return !sim_.Log().empty() && sim_.Log().back() == waiting; }));
  EXPECT_EQ(DruckRows().size(), 1u);
  // STOP is taken while the call still waits.
  frmRun->butRun->click();
  EXPECT_FALSE(frmRun->Session().Running);
  EXPECT_EQ(frmRun->butRun->text(), "START");
  EXPECT_EQ(sim_.Log().back(), waiting);
  // This is where the blocked read is awaited, after the stop has already returned.
  frmAnalysis->WaitForBus();
  // The window went on meanwhile: no stretch near the call's wait.
  EXPECT_LT(gaps.Longest().count(), kBlockMs / 2);
  // The measurement ended with its call, no other began; then the stop's own calls.
  const Lines measurement = {"ibclr 1 -> ok",
                             "ibwrt 1 \":SENS:PRES?\" -> ok",
                             "ibrd 1 99 -> ok \":SENS:PRES?1013.2500\\r\\n\"",
                             "ibclr 1 -> ok",
                             "ibwrt 1 \":UNIT?\" -> ok",
                             "ibrd 1 99 -> ok \":UNIT?     MBAR\\r\\n\"",
                             "ibclr 1 -> ok",
                             "ibwrt 1 \":SENS:RANG?\" -> ok",
                             "ibrd 1 99 -> ok \":SENS:RANG?2.0000barg\\r\\n\""};
  // The whole log is expected: one load, one open, one full measurement, the second measurement
  // cut off at its timed-out read, then the stop's ibonl and unload.
  Lines expected = {"load", "ibdev 0 3 0 13 1 0 -> 1"};
  expected.insert(expected.end(), measurement.begin(), measurement.end());
  for (const char* line : {"ibclr 1 -> ok", "ibwrt 1 \":SENS:PRES?\" -> ok", waiting.c_str(),
                           "ibrd 1 99 -> TIMEOUT", "ibonl 1 0 -> ok", "unload"})
    expected.push_back(line);
  EXPECT_EQ(sim_.Log(), expected);
  // The timed-out measurement wrote no row, and no message was shown for it.
  EXPECT_EQ(DruckRows().size(), 1u);
  EXPECT_TRUE(prompts_.MessageTexts().empty());
  EXPECT_FALSE(frmAnalysis->tmrDruck->isActive());
}

TEST_F(PluginsTest, RepliesThatXmlGivesAMeaningReadBackFromTheFiles) {
  // The replies hold XML markup characters and a byte above 127. Here the expected PressureU is
  // the unit reply followed by the range reply, so both pass through the files' escaping.
  sim_.Configure("pressure <1&\"2>\nunit k<P&a\"\xB0\nrange <&>\n");
  Start();
  frmAnalysis->chkDruckEnable->setChecked(true);
  StartRun();
  DruckTick();
  StopRun();
  ASSERT_GE(DruckRows().size(), 1u);
  // Both the full results file and the Druck file must parse and give back the replies unchanged.
  for (const char* name : {"_Full#000001.xml", "_Druck#000001.xml"}) {
    const XmlRows xml = ReadXmlRows(frmRun->Session().ResultsBase + name);
    ASSERT_EQ(xml.error, "") << name;
    ASSERT_FALSE(xml.rows.empty()) << name;
    for (const XmlAttributes& row : xml.rows) {
      EXPECT_EQ(XmlValue(row, "Pressure"), "<1&\"2>") << name;
      EXPECT_EQ(XmlValue(row, "PressureU"), "k<P&a\"\xB0<&>") << name;
    }
  }
}

TEST_F(PluginsTest, NoRowBeforeTheAcquisitionHasCountedASampleNorInTheGraphicalViewsWhenOff) {
  Start();
  frmAnalysis->chkDruckEnable->setChecked(true);
  frmAnalysis->chkDruckGraphical->setChecked(false);
  // StartRun is called directly, leaving the sample count where the engine put it. The first tick
  // then makes no exchange beyond the open at the start.
  ASSERT_EQ(frmRun->StartRun(), 0);
  DruckTick();
  EXPECT_TRUE(DruckRows().empty());
  EXPECT_EQ(sim_.Calls().size(), 1u);  // the open alone
  // Once one sample is counted, the next tick writes a row. lstID stays empty because the
  // graphical view is off.
  frmRun->Session().Engine->Acq.SampleCount = 1;
  DruckTick();
  EXPECT_EQ(DruckRows().size(), 1u);
  EXPECT_EQ(frmRun->lstID->count(), 0);
}

TEST_F(PluginsTest, RetriesReopenTheDeviceBeforeTheFourthAttempt) {
  struct Case {
    const char* faults;
    // Compared from the second call on, since the first is the initial ibdev.
    Lines calls;  // from the first clear on, up to the first query's reply
  };
  const Case cases[] = {
      {"fail write 1 2 3",
       {"ibclr 1 -> ok", "ibwrt 1 \":SENS:PRES?\" -> ERR", "ibwrt 1 \":SENS:PRES?\" -> ERR",
        "ibwrt 1 \":SENS:PRES?\" -> ERR", "ibonl 1 0 -> ok", "ibdev 0 3 0 13 1 0 -> 2",
        "ibclr 2 -> ok", "ibwrt 2 \":SENS:PRES?\" -> ok",
        "ibrd 2 99 -> ok \":SENS:PRES?1013.2500\\r\\n\""}},
      {"timeout read 1 2 3",
       {"ibclr 1 -> ok", "ibwrt 1 \":SENS:PRES?\" -> ok", "ibrd 1 99 -> TIMEOUT",
        "ibrd 1 99 -> TIMEOUT", "ibrd 1 99 -> TIMEOUT", "ibonl 1 0 -> ok",
        "ibdev 0 3 0 13 1 0 -> 2", "ibclr 2 -> ok", "ibwrt 2 \":SENS:PRES?\" -> ok",
        "ibrd 2 99 -> ok \":SENS:PRES?1013.2500\\r\\n\""}},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    sim_.Configure(c.faults);
    sim_.ClearLog();
    prompts_.Clear();
    // Measure loads the library itself and unloads it afterwards, so GpibLoaded is false after
    // each case.
    frmAnalysis->butMeasure->click();
    EXPECT_EQ(prompts_.MessageTexts(), Lines{"Pressure=1013.250mbar_g"});
    const Lines calls = sim_.Calls();
    ASSERT_GT(calls.size(), c.calls.size());
    // The cast gives the iterator arithmetic a signed offset.
    EXPECT_EQ(Lines(calls.begin() + 1, calls.begin() + 1 + static_cast<long>(c.calls.size())),
              c.calls);
    EXPECT_FALSE(platform::GpibLoaded());
  }
}

TEST_F(PluginsTest, AFourthFailureEndsTheMeasurementWithItsStepsCode) {
  struct Case {
    const char* faults;
    int code;
    const char* text;
  };
  // Codes rise by three per query, in clear, write, read order: pressure gives 4 to 6, unit 7 to
  // 9, range 10 to 12. So a failing range write is 10+1=11, and a failing unit clear is 7.
  const Case cases[] = {
      {"fail clear 1 2 3 4", 4, "DRUCK : Unable to clear device, error 4"},
      {"fail write 1 2 3 4", 5, "DRUCK : Unable to write to device, error 5"},
      {"fail read 1 2 3 4", 6, "DRUCK : Unable to read data from device, error 6"},
      {"fail clear 2 3 4 5", 7, "DRUCK : Unable to clear device, error 7"},
      {"fail write 3 4 5 6", 11, "DRUCK : Unable to write to device, error 11"},
      {"timeout read 3 4 5 6", 12, "DRUCK : Unable to read data from device, error 12"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    sim_.Configure(c.faults);
    // The device is opened by hand and stored in the window's fields, so MeasureDruck runs without
    // a run or the Measure button.
    ASSERT_EQ(platform::GpibLoad(), 0);
    frmAnalysis->DruckDevice = platform::ibdev(0, 3, 0, 13, 1, 0);
    frmAnalysis->DruckBoard = 0;
    frmAnalysis->DruckPrimary = 3;
    frmAnalysis->DruckSecondary = 0;
    waited_ = 0;
    EXPECT_EQ(frmAnalysis->MeasureDruck(), c.code);
    EXPECT_EQ(frmAnalysis->DruckError, c.text);
    // Four failed attempts and the reopening's waits.
    EXPECT_GE(waited_, 4 * 200 + 2 * 200);
    // Each case loads again after this unload, so each reads its own fault configuration.
    platform::GpibUnload();
  }
  // A failure keeps what the steps before it found.
  EXPECT_EQ(frmAnalysis->Pressure, "1013.250");
  EXPECT_EQ(frmAnalysis->PressureUnit, "mbar");
}

TEST_F(PluginsTest, TheHundredthFailureStillWritesItsRowThenMeasuringStops) {
  sim_.Configure("fail clear 1 2 3 4");
  Start();
  frmAnalysis->chkDruckEnable->setChecked(true);
  StartRun();
  // The next failure is the hundredth. Its row carries the error text, with the count 100 in
  // PressureU.
  frmAnalysis->DruckFailures = 99;
  DruckTick();
  const std::size_t callsAfter100 = sim_.Calls().size();
  DruckTick();
  // After the hundredth failure a tick makes no GPIB call, but it still writes a "Measure stopped"
  // row, and the timer keeps running.
  EXPECT_EQ(sim_.Calls().size(), callsAfter100);  // no exchange any more
  const auto rows = DruckRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(Tail(rows[0]),
            "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"DRUCK : Unable to clear device, error "
            "4\" PressureU=\"100\" ");
  EXPECT_EQ(Tail(rows[1]),
            "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"Measure stopped\" PressureU=\"-\" ");
  EXPECT_TRUE(frmAnalysis->tmrDruck->isActive());
}

TEST_F(PluginsTest, SimulatedDruckNeedsNoLibrary) {
  setenv("TELLAVIX_GPIB_LIBRARY", "/nonexistent/libgpib.so.0", 1);
  // The +DRUCK argument makes the Druck values simulated (Pressure 0.9876), so the unloadable
  // library path is never tried and the simulator log stays empty.
  Start("+DRUCK");
  frmAnalysis->chkDruckEnable->setChecked(true);
  StartRun();
  DruckTick();
  DruckTick();
  const auto rows = DruckRows();
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows)
    EXPECT_EQ(Tail(row),
              "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"0.9876\" PressureU=\"mbar_g\" ");
  EXPECT_FALSE(platform::GpibLoaded());
  for (const std::string& m : prompts_.MessageTexts())
    EXPECT_EQ(m.find("DRUCK"), std::string::npos);
  EXPECT_TRUE(sim_.Log().empty());
}

TEST_F(PluginsTest, RefusedStartsLeaveNothingOpenOrRunning) {
  struct Case {
    const char* name;
    // An empty library means GPIBSIM_PATH, chosen in the loop below.
    std::string library;  // empty: the simulator
    bool dtlg;
    const char* dtlgPrimary;
    const char* druckSecondary;
    std::string message;
    // A prefix only, since the text that follows comes from the dynamic loader and is not fixed.
    std::string logged = {};  // the log line that says more, up to the loader's own words
  };
  const std::string where = kWhereTheLibraryIs;
  const std::string notALibrary = Home("notalib.so");
  std::ofstream(notALibrary) << "not a library\n";
  const Case cases[] = {
      {"missing library", "/nonexistent/libgpib.so.0", false, "2", "0",
       "DRUCK : '/nonexistent/libgpib.so.0' file not found" + where,
       "DRUCK : '/nonexistent/libgpib.so.0' file not found (/nonexistent/libgpib.so.0: cannot "
       "open shared object file: No such file or directory)"},
      {"a file that is no library", notALibrary, false, "2", "0",
       "DRUCK : '" + notALibrary + "' cannot be loaded" + where,
       "DRUCK : '" + notALibrary + "' cannot be loaded (" + notALibrary + ": "},
      {"library without ibclr", GPIBSIM_NOCLR_PATH, false, "2", "0",
       "DRUCK : Error with functions in DLL",
       std::string("DRUCK : Error with functions in DLL '") + GPIBSIM_NOCLR_PATH +
           "': ibclr missing ("},
      {"no device at the Druck address", "", false, "2", "96", "DRUCK : Unable to open device"},
      {"no data logger after the Druck started", "", true, "9", "0",
       "DTLG : Unable to open device"},
      {"a data logger address that is no number", "", true, "2x", "0",
       "DTLG : GPIB primary address '2x' is not valid (0 to 30)"},
      {"a Druck address out of range", "", true, "2", "5",
       "DRUCK : GPIB secondary address '5' is not valid (0 (none) or 96 to 126)"},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // setenv copies both strings, so pointing at c.library or the macro is fine for the whole
    // case.
    setenv("TELLAVIX_GPIB_LIBRARY", c.library.empty() ? GPIBSIM_PATH : c.library.c_str(), 1);
    LogClear();
    sim_.ClearLog();
    prompts_.Clear();
    frmAnalysis->chkDruckEnable->setChecked(true);
    frmAnalysis->chkDtlgEnable->setChecked(c.dtlg);
    frmAnalysis->txtDtlgPrimary->setText(QString::fromLatin1(c.dtlgPrimary));
    frmAnalysis->txtDruckSecondary->setText(QString::fromLatin1(c.druckSecondary));
    // A refused start returns 1. WaitForBus lets any closing work handed to the bus finish before
    // the checks.
    EXPECT_EQ(frmRun->StartRun(), 1);
    frmAnalysis->WaitForBus();
    EXPECT_EQ(prompts_.MessageTexts(), Lines{c.message});
    if (!c.logged.empty()) {
      const Lines log = LogLines();
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.rfind(c.logged, 0) == 0;
      })) << ::testing::PrintToString(log);
    }
    EXPECT_FALSE(frmRun->Session().Running);
    EXPECT_FALSE(frmAnalysis->tmrDruck->isActive());
    EXPECT_FALSE(frmAnalysis->tmrDtlg->isActive());
    EXPECT_EQ(frmAnalysis->DruckDevice, 0);
    EXPECT_FALSE(platform::GpibLoaded());
    // Whatever was opened was taken offline again.
    int opened = 0, offline = 0;
    for (const std::string& l : sim_.Calls()) {
      // A failed open logs "-> -1"; only successful opens must be matched by an ibonl.
      if (l.rfind("ibdev", 0) == 0 && l.substr(l.size() - 2) != "-1") ++opened;
      if (l.rfind("ibonl", 0) == 0) ++offline;
    }
    EXPECT_EQ(opened, offline);
  }
  // An invalid address opens nothing at all, even the valid Druck part.
  sim_.ClearLog();
  frmAnalysis->txtDruckSecondary->setText(QStringLiteral("0"));
  frmAnalysis->txtDtlgPrimary->setText(QStringLiteral("-1"));
  EXPECT_EQ(frmRun->StartRun(), 1);
  frmAnalysis->WaitForBus();
  EXPECT_TRUE(sim_.Log().empty());
}

TEST_F(PluginsTest, BothPluginsShareOneLoadOfTheLibrary) {
  Start();
  frmAnalysis->chkDruckEnable->setChecked(true);
  EnableDataLogger();
  StartRun();
  StopRun();
  // One load serves both devices. The stop takes the Druck offline first, then sends ABORT to the
  // logger and takes it offline, then unloads once.
  EXPECT_EQ(sim_.Log(), (Lines{"load", "ibdev 0 3 0 13 1 0 -> 1", "ibdev 0 2 0 13 1 0 -> 2",
                               "ibclr 2 -> ok", "ibwrt 2 \"INIT\" -> ok", "ibonl 1 0 -> ok",
                               "ibwrt 2 \"ABORT\" -> ok", "ibonl 2 0 -> ok", "unload"}));
}

TEST_F(PluginsTest, SimulatedDataLoggerNeedsNoLibrary) {
  setenv("TELLAVIX_GPIB_LIBRARY", "/nonexistent/libgpib.so.0", 1);
  // +DTLG simulates the data logger. Its timer runs at 100 ms without loading the library.
  Start("+DTLG");
  EnableDataLogger();
  StartRun();
  EXPECT_TRUE(frmAnalysis->tmrDtlg->isActive());
  EXPECT_EQ(frmAnalysis->tmrDtlg->interval(), 100);
  EXPECT_FALSE(platform::GpibLoaded());
  StopRun();
  EXPECT_FALSE(frmAnalysis->tmrDtlg->isActive());
}

TEST_F(PluginsTest, TestShowsTheIdentificationPieces) {
  Start();
  frmAnalysis->butDruckTest->click();
  // The comma-separated pieces of the *IDN reply are shown one per line.
  EXPECT_EQ(prompts_.MessageTexts(), Lines{"DRUCK\nDPI 142\nSIM0001\nV1.00"});
  EXPECT_EQ(sim_.Log(),
            (Lines{"load", "ibdev 0 3 0 13 1 0 -> 1", "ibclr 1 -> ok", "ibwrt 1 \"*IDN?\" -> ok",
                   "ibrd 1 99 -> ok \"*IDN DRUCK,DPI 142,SIM0001,V1.00\\r\\n\"", "ibonl 1 0 -> ok",
                   "unload"}));
  // A failure takes the device offline and says which step failed.
  sim_.Configure("timeout read 1");
  sim_.ClearLog();
  prompts_.Clear();
  frmAnalysis->butDruckTest->click();
  EXPECT_EQ(prompts_.MessageTexts(), Lines{"DRUCK : Unable to read data from device"});
  EXPECT_EQ(sim_.Calls().back(), "ibonl 1 0 -> ok");
  // Without the library each Test names it and says where the program looks for it.
  setenv("TELLAVIX_GPIB_LIBRARY", "/nonexistent/libgpib.so.0", 1);
  prompts_.Clear();
  frmAnalysis->butDruckTest->click();
  frmAnalysis->butDtlgTest->click();
  EXPECT_EQ(
      prompts_.MessageTexts(),
      (Lines{
          std::string("DRUCK : '/nonexistent/libgpib.so.0' file not found") + kWhereTheLibraryIs,
          std::string("DTLG : '/nonexistent/libgpib.so.0' file not found") + kWhereTheLibraryIs}));
}

TEST_F(PluginsTest, TestAndMeasureAreRefusedDuringARun) {
  Start();
  frmAnalysis->chkDruckEnable->setChecked(true);
  StartRun();
  sim_.ClearLog();
  // Both buttons are refused while the run holds the device. They make no call, and the library
  // stays loaded for the run.
  for (QPushButton* b : {frmAnalysis->butDruckTest, frmAnalysis->butMeasure}) {
    prompts_.Clear();
    b->click();
    EXPECT_EQ(prompts_.MessageTexts(), Lines{"DRUCK : Not available while a run is active"});
  }
  EXPECT_TRUE(sim_.Log().empty());
  EXPECT_TRUE(platform::GpibLoaded());
  // The run's measurements go on on their device.
  DruckTick();
  EXPECT_EQ(Tail(DruckRows().at(0)),
            "Channel=\"Plugin\" Desc=\"Druck\" Pressure=\"1013.250\" PressureU=\"mbar_g\" ");
}

TEST_F(PluginsTest, MeasureChecksTheAddressBeforeOpening) {
  Start();
  frmAnalysis->txtDruckPrimary->setText(QStringLiteral("abc"));
  frmAnalysis->butMeasure->click();
  EXPECT_EQ(prompts_.MessageTexts(),
            Lines{"DRUCK : GPIB primary address 'abc' is not valid (0 to 30)"});
  EXPECT_TRUE(sim_.Log().empty());
}

// ---- [PLUGINS] ------------------------------------------------------------------------------

struct Controls {
  // Mirrors the Plugins window's controls in the [PLUGINS] key order. period is the combo's index,
  // and the defaulted == compares every field.
  std::string druckBoard, druckPrimary, druckSecondary;
  int period;
  bool druckEnable, druckGraphical, dtlgGraphical;
  std::string file;
  bool dtlgEnable;
  std::string dtlgBoard, dtlgPrimary, dtlgSecondary;
  bool operator==(const Controls&) const = default;
};

// Reads every control of the window into one comparable value; Set below writes one back into each
// control.
Controls Read(const TfrmAnalysis* a) {
  return {FromQ(a->txtDruckBoard->text()),     FromQ(a->txtDruckPrimary->text()),
          FromQ(a->txtDruckSecondary->text()), a->cboDruckPeriodicity->currentIndex(),
          a->chkDruckEnable->isChecked(),      a->chkDruckGraphical->isChecked(),
          a->chkDtlgGraphical->isChecked(),    FromQ(a->txtDataLogger->text()),
          a->chkDtlgEnable->isChecked(),       FromQ(a->txtDtlgBoard->text()),
          FromQ(a->txtDtlgPrimary->text()),    FromQ(a->txtDtlgSecondary->text())};
}

void Set(TfrmAnalysis* a, const Controls& c) {
  a->txtDruckBoard->setText(ToQ(c.druckBoard));
  a->txtDruckPrimary->setText(ToQ(c.druckPrimary));
  a->txtDruckSecondary->setText(ToQ(c.druckSecondary));
  a->cboDruckPeriodicity->setCurrentIndex(c.period);
  a->chkDruckEnable->setChecked(c.druckEnable);
  a->chkDruckGraphical->setChecked(c.druckGraphical);
  a->chkDtlgGraphical->setChecked(c.dtlgGraphical);
  a->txtDataLogger->setText(ToQ(c.file));
  a->chkDtlgEnable->setChecked(c.dtlgEnable);
  a->txtDtlgBoard->setText(ToQ(c.dtlgBoard));
  a->txtDtlgPrimary->setText(ToQ(c.dtlgPrimary));
  a->txtDtlgSecondary->setText(ToQ(c.dtlgSecondary));
}

TEST_F(PluginsTest, PluginsSectionRoundTripDefaultsAndReset) {
  Start();
  // Period index 4 and both graphical boxes checked are the defaults.
  const Controls defaults{"0", "3", "0", 4, false, true, true, "", false, "0", "2", "0"};
  const Controls edited{"1", "7", "96", 1, true, false, false, "/b/x.dtlg", true, "2", "9", "97"};

  Set(frmAnalysis, edited);
  toolkit::IniFile ini;
  // Mode 1 writes the section; the loop below uses 2 to read one and 3 to reset.
  frmAnalysis->ConfigurationIni(&ini, 1);
  EXPECT_EQ(ini.Text(),
            "[PLUGINS]\r\nDruckBoard=1\r\nDruckPrimary=7\r\nDruckSecondary=96\r\n"
            "DruckPeriodicity=1\r\nDruckEnable=1\r\nDruckGraphical=0\r\nDtlgGraphical=0\r\n"
            "DTLGFileName=/b/x.dtlg\r\nDTLGEnabled=1\r\nDtlgBoard=2\r\nDtlgPrimary=9\r\n"
            "DtlgSecondary=97\r\n\r\n");

  struct Case {
    const char* name;
    int mode;
    const char* file;  // the configuration read (mode 2)
    Controls before, after;
  };
  // A reset returns the Druck fields, the file name and the logger's graphical box to defaults,
  // but keeps the logger's enable box and its three addresses from edited.
  const Controls resetKeeps{"0", "3", "0", 4, false, true, true, "", true, "2", "9", "97"};
  // A period index of 9 is outside the list, and the expected result is the defaults in every
  // field, so the rest of the section is not read either.
  Controls bad = defaults;
  const Case cases[] = {
      {"round trip", 2, nullptr, defaults, edited},
      {"no section", 2, "[OTHER]\r\nA=1\r\n", edited, defaults},
      {"period index out of the list", 2, "[PLUGINS]\r\nDruckPeriodicity=9\r\n", edited, bad},
      {"reset keeps the data logger", 3, "", edited, resetKeeps},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(frmAnalysis, c.before);
    toolkit::IniFile in;
    // With no case file, the text written above is read back, which makes the round trip.
    if (c.file)
      in.SetText(c.file);
    else
      in.SetText(ini.Text());
    int marks = 0;
    toolkit::SetModifiedHook([&marks] { ++marks; });
    frmAnalysis->ConfigurationIni(&in, c.mode);
    EXPECT_TRUE(Read(frmAnalysis) == c.after);
    EXPECT_EQ(marks, 0);  // a configuration read is no edit
    // The hook holds a reference to marks, which is local to this iteration; clearing it keeps
    // later edits from reaching a dead variable.
    toolkit::SetModifiedHook({});
  }
}

TEST_F(PluginsTest, TheWindowShowsTheRecordAndWritesItsEditsBack) {
  Start();
  model::Configuration& config = frmMain->Config();
  const Controls edited{"1", "7", "96", 1, true, false, false, "/b/x.dtlg", true, "2", "9", "97"};
  Set(frmAnalysis, edited);
  const model::PluginsSettings& s = config.plugins;
  // Editing the controls writes straight into config.plugins, field by field.
  EXPECT_TRUE((Controls{s.DruckBoard, s.DruckPrimary, s.DruckSecondary, s.DruckPeriodicity,
                        s.DruckEnable, s.DruckGraphical, s.DtlgGraphical, s.DTLGFileName,
                        s.DTLGEnabled, s.DtlgBoard, s.DtlgPrimary, s.DtlgSecondary} == edited));

  // A change made elsewhere is shown, and showing it is no edit.
  int marks = 0;
  toolkit::SetModifiedHook([&marks] { ++marks; });
  // The record is replaced and the Plugins section is announced as changed. The window shows the
  // defaults without marking the configuration modified.
  config.plugins = model::PluginsSettings();
  config.Changed(model::Section::Plugins);
  EXPECT_TRUE(Read(frmAnalysis) ==
              (Controls{"0", "3", "0", 4, false, true, true, "", false, "0", "2", "0"}));
  EXPECT_EQ(marks, 0);
  toolkit::SetModifiedHook({});
}

TEST_F(PluginsTest, EditsMarkTheConfigurationModified) {
  Start();
  int marks = 0;
  toolkit::SetModifiedHook([&marks] { ++marks; });
  frmAnalysis->chkDruckEnable->setChecked(true);
  frmAnalysis->cboDruckPeriodicity->setCurrentIndex(2);
  frmAnalysis->txtDtlgSecondary->setText(QStringLiteral("96"));
  frmAnalysis->chkDtlgGraphical->setChecked(false);
  frmAnalysis->chkDtlgEnable->setChecked(true);
  // Five control edits give five marks, one for each change.
  EXPECT_EQ(marks, 5);
  toolkit::SetModifiedHook({});
}

}  // namespace
