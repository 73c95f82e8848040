// A run drives its plug-ins through their one interface: a fake plug-in beside the program's
// own, its calls in order, its rows in the run's files and, when it says so, in its views.
#include <gtest/gtest.h>

#include <QListWidget>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "common/program_fixture.h"
#include "common/xml_rows.h"
#include "plugins/tfrm_analysis.h"
#include "run/core/event_row.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_run_conf.h"
#include "session/run_plugin.h"

namespace {

using Lines = std::vector<std::string>;

// Records each call the run makes through the plug-in interface, and answers ReadSettings and
// Start with its configured codes.
class FakePlugin final : public RunPlugin {
 public:
  // Must be set before Tick, which dereferences it to write its row.
  TfrmRun* run = nullptr;  // its rows go to this run
  Lines calls;
  // Decides whether the run shows its rows in the views, as checked through lstID.
  bool graphical = true;
  // A nonzero answer from either makes StartRun refuse the run and return 1.
  int readAnswer = 0;
  int startAnswer = 0;

  bool CheckConfiguration() override {
    calls.push_back("check");
    return true;
  }
  int ReadSettings() override {
    calls.push_back("read");
    return readAnswer;
  }
  int Start() override {
    calls.push_back("start");
    return startAnswer;
  }
  // Writes one event row straight into the run, prefixed with the run's time prefix, as a real
  // plug-in's clock tick would.
  void Tick() override {
    calls.push_back("tick");
    EventRow row;
    row.RowText = run->TimePrefix(nullptr) + "Channel=\"Plugin\" Desc=\"Fake\" V=\"7\" ";
    row.IdText = "Fake";
    run->WriteEventRow(row);
  }
  void Stop() override { calls.push_back("stop"); }
  void Release() override { calls.push_back("release"); }
  std::string RowDesc() const override { return "Fake"; }
  bool Graphical() const override { return graphical; }
};

class RunPluginTest : public ProgramTest {
 protected:
  // Writes an empty configuration and points LastConfiguration.dat at it, so the program starts
  // from a known, blank configuration before the boards are removed.
  void SetUp() override {
    ProgramTest::SetUp();
    std::ofstream(Home("Test.cfg"), std::ios::binary) << "";
    std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << Home("Test.cfg");
    StartProgram("");
    NoBoards();
    frmRunConf->chk1->setChecked(false);
    prompts_.Clear();
  }
  void TearDown() override {
    // Stops a run left on by a failed expectation, so that teardown never meets a running session.
    if (frmRun && frmRun->Session().Running) frmRun->StopRun();
    ProgramTest::TearDown();
  }
};

TEST_F(RunPluginTest, TheRunStartsTicksAndStopsEachPluginAndWritesItsRows) {
  struct Case {
    const char* name;
    bool graphical;
    int readAnswer, startAnswer;
    Lines calls;
    bool inViews;
  };
  // The expected call orders show that Stop and Release always follow a refusal. A refused
  // ReadSettings skips Start, and CheckConfiguration only runs once both have accepted.
  const Case cases[] = {
      {"a run", true, 0, 0, {"read", "start", "check", "tick", "stop", "release"}, true},
      {"rows kept out of the views",
       false,
       0,
       0,
       {"read", "start", "check", "tick", "stop", "release"},
       false},
      {"a refused start", true, 0, 3, {"read", "start", "stop", "release"}, false},
      {"refused settings start nothing", true, 4, 0, {"read", "stop", "release"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlugin fake;
    fake.run = frmRun;
    fake.graphical = c.graphical;
    fake.readAnswer = c.readAnswer;
    fake.startAnswer = c.startAnswer;
    // After the program's own plug-ins, which are not enabled.
    frmAnalysis->Plugins.push_back(&fake);
    const bool refused = c.readAnswer != 0 || c.startAnswer != 0;
    EXPECT_EQ(frmRun->StartRun(), refused ? 1 : 0);
    if (!refused) {
      // Tick runs between StartRun and StopRun, so its row lands in the run's first Full file,
      // which StopRun closes before it is read back.
      fake.Tick();  // as its own clock does
      frmRun->StopRun();
      const XmlRows full = ReadXmlRows(frmRun->Session().ResultsBase + "_Full#000001.xml");
      ASSERT_EQ(full.error, "");
      EXPECT_TRUE(std::any_of(full.rows.begin(), full.rows.end(), [](const XmlAttributes& r) {
        return XmlValue(r, "Desc") == "Fake" && XmlValue(r, "V") == "7";
      }));
    }
    EXPECT_EQ(fake.calls, c.calls);
    // A refused run never writes the row, so it must be absent from lstID as well, whatever the
    // graphical flag says.
    EXPECT_EQ(frmRun->lstID->findItems(QStringLiteral("Fake"), Qt::MatchExactly).size(),
              c.inViews ? 1 : 0);
    frmAnalysis->Plugins.pop_back();
  }
}

}  // namespace
