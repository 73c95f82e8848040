// The tab host: shows one embedded window at a time.
#pragma once

#include <QStackedWidget>

namespace toolkit {

class TForm;

class TFormDisplay : public QStackedWidget {
 public:
  explicit TFormDisplay(QWidget* parent = nullptr);
  // Embeds the window (it stops being a top-level window).
  void AddForm(TForm* form);
  void SetActiveForm(TForm* form);
  TForm* ActiveForm() const;
};

}  // namespace toolkit
