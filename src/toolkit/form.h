// Base of every window of the program: a top-level widget with a name, a caption and the modal
// result that the prompt service's ShowModal returns.
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QEventLoop;

namespace toolkit {

// Modal results, numbered as the original toolkit numbered them.
enum ModalResultCode { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

class TForm : public QWidget {
 public:
  TForm(const char* name, std::string_view caption, QWidget* parent = nullptr);
  ~TForm() override;

  void SetCaption(std::string_view caption);
  std::string Caption() const;

  int ModalResult = mrNone;
  // Ends a modal show with result r (hides the window).
  void SetModalResult(int r);
  bool InModalLoop() const { return modalLoop_ != nullptr; }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  friend int RunModalLoop(TForm* form);
  QEventLoop* modalLoop_ = nullptr;
};

// Shows the form application-modal and returns its ModalResult once it is hidden
// (mrCancel when it was closed without one). Used by the prompt service only.
int RunModalLoop(TForm* form);

}  // namespace toolkit
