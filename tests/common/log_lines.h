// The lines of the log window, for window tests.
#pragma once

#include <QPlainTextEdit>
#include <sstream>
#include <string>
#include <vector>

#include "app/tfrm_log.h"
#include "toolkit/qt_text.h"

inline std::vector<std::string> LogLines() {
  std::vector<std::string> lines;
  std::istringstream in(toolkit::FromQ(frmLog->txtLog->toPlainText()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}
