#include "toolkit/application.h"

#include <exception>
#include <string>

#include "toolkit/key_state.h"
#include "toolkit/prompts.h"

namespace toolkit {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  InstallKeyTracker(*this);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowUnhandledException(e.what());
  } catch (...) {
    ShowUnhandledException("Unknown exception");
  }
  return false;
}

void ShowUnhandledException(const char* what) {
  try {
    MessageBox(what, {}, MsgButtons::Ok, MsgIcon::Error);
  } catch (...) {
    // A failing message box must not take the program down.
  }
}

}  // namespace toolkit
