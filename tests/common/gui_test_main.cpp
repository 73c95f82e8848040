// Main of the window tests: one offscreen application for the whole executable.
#include <gtest/gtest.h>

#include <cstdlib>

#include "toolkit/application.h"
#include "toolkit/pump.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  toolkit::TApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  toolkit::SetPumpEveryCall(true);
  return RUN_ALL_TESTS();
}
