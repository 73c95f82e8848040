// The history window of the update: the version file's history as rich text.
#pragma once

#include <vector>

#include "toolkit/form.h"

class QTextEdit;
struct HistoryLine;

class TfrmAutoUpdateHistorique : public toolkit::TForm {
 public:
  TfrmAutoUpdateHistorique();
  // The lines in place of those shown before, each in its colour and weight.
  void ShowHistory(const std::vector<HistoryLine>& lines);
  QTextEdit* txtHistorique;
};
