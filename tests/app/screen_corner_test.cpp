// "+SMALL" on a screen that does not begin at the origin, whose windows have frames (the
// offscreen platform's): the frame, not the inside, goes to the corner of the free area.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/program_fixture.h"
#include "toolkit/application.h"
#include "toolkit/pump.h"

namespace {

// What the window system has to tell, told.
void Settle() {
  for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

class ScreenCornerTest : public ProgramTest {
 protected:
  // The window as "+SMALL" leaves it after a load.
  void ExpectAtTheCorner() {
    const QRect area = frmMain->screen()->availableGeometry();
    ASSERT_EQ(area.topLeft(), QPoint(40, 30)) << "the screen of this test's platform";
    EXPECT_FALSE(frmMain->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(frmMain->size(), QSize(800, 600));
    EXPECT_EQ(frmMain->frameGeometry().topLeft(), area.topLeft());
    // The inside is within the frame, not at the corner.
    EXPECT_GT(frmMain->geometry().top(), area.top());
    EXPECT_GT(frmMain->geometry().left(), area.left());
  }
  void WriteConfiguration() {
    std::ofstream(cfg_, std::ios::binary) << "[MAIN]\r\nLeft=300\r\nTop=200\r\n";
  }
  std::string cfg_ = Home("small.cfg");
};

TEST_F(ScreenCornerTest, SmallPutsTheFrameAtTheCornerWhateverTheWindowWas) {
  WriteConfiguration();
  struct Case {
    const char* what;
    bool atStart;  // loaded by the first show, from LastConfiguration.dat
    bool maximised;
  };
  for (const Case& c : {Case{"first show", true, true}, Case{"load while maximised", false, true},
                        Case{"load while elsewhere", false, false}}) {
    SCOPED_TRACE(c.what);
    if (c.atStart) {
      std::ofstream(Home("LastConfiguration.dat"), std::ios::binary) << cfg_;
    } else {
      std::filesystem::remove(Home("LastConfiguration.dat"));
    }
    StartProgram("+SMALL");
    Settle();
    if (!c.atStart) {
      if (!c.maximised) {
        frmMain->showNormal();
        frmMain->setGeometry(300, 200, 900, 500);
        Settle();
      }
      ASSERT_EQ(bool(frmMain->windowState() & Qt::WindowMaximized), c.maximised);
      frmMain->ConfigurationFile(cfg_, 2);
      Settle();
    }
    ExpectAtTheCorner();
    // Once placed, a later move (the user's) is left alone.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (frmMain->PlacingFrame() && std::chrono::steady_clock::now() < end)
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(frmMain->PlacingFrame());
    ExpectAtTheCorner();
    frmMain->windowHandle()->setFramePosition(QPoint(120, 90));
    Settle();
    EXPECT_EQ(frmMain->frameGeometry().topLeft(), QPoint(120, 90));
    StopProgram();
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // One screen of 1200 x 900 at 40, 30, with window frames.
  char path[] = "/tmp/tellavix-screen-XXXXXX.json";
  const int fd = mkstemps(path, 5);
  if (fd < 0) return 2;
  close(fd);
  std::ofstream(path) << R"({"windowFrameMargins": true, "screens": [{"name": "corner", )"
                      << R"("x": 40, "y": 30, "width": 1200, "height": 900, "logicalDpi": 96, )"
                      << R"("logicalBaseDpi": 96, "dpr": 1.0}]})";
  setenv("QT_QPA_PLATFORM", (std::string("offscreen:configfile=") + path).c_str(), 1);
  int rc = 0;
  {
    toolkit::TApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    toolkit::SetPumpEveryCall(true);
    std::remove(path);
    rc = RUN_ALL_TESTS();
  }
  return rc;
}
