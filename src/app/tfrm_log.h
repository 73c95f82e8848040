// The log window: the lines written by the checks and device tests, in the order they came.
#pragma once

#include <string_view>

#include "toolkit/core/hooks.h"
#include "toolkit/form.h"

class QPlainTextEdit;
class QPushButton;
namespace toolkit {
class IniFile;
}
namespace model {
class Configuration;
}

// The program's log sink while it exists.
class TfrmLog : public toolkit::TForm, private toolkit::LogSink {
 public:
  explicit TfrmLog(model::Configuration& config);
  ~TfrmLog() override;
  // Section LOG: the window's position and size, which the model holds from a save or a load.
  int ConfigurationIni(toolkit::IniFile* ini, int mode);
  void butClearClick();

  QPlainTextEdit* txtLog;
  QPushButton* butClear;

 protected:
  // Wide enough for the lines, scrolled to their beginnings; centred on the main window the
  // first time unless a configuration placed it.
  void showEvent(QShowEvent* event) override;

 private:
  void Add(std::string_view line) override;
  void Clear() override;
  int Show() override;

  model::Configuration& config_;
};
