// The lines of the log window, for window tests.
#pragma once

#include <QApplication>
#include <QPlainTextEdit>
#include <sstream>
#include <string>
#include <vector>

#include "app/tfrm_log.h"
#include "toolkit/qt_text.h"

// The program's log window, found by its name among the top-level windows; null without one.
inline TfrmLog* LogWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("frmLog")) return static_cast<TfrmLog*>(w);
  return nullptr;
}

inline std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  std::istringstream in(toolkit::FromQ(LogWindow()->txtLog->toPlainText()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
