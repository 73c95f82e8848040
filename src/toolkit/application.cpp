#include "toolkit/application.h"

#include <QTimer>

#include <exception>
#include <string>

#include "toolkit/key_state.h"
#include "toolkit/prompts.h"

namespace toolkit {
namespace {
thread_local int eventDepth = 0;  // a thread with objects of its own counts its own
}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  InstallKeyTracker(*this);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  struct Depth {
    Depth() { ++eventDepth; }
    ~Depth() { --eventDepth; }
  } depth;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    ShowUnhandledException(e.what());
  } catch (...) {
    ShowUnhandledException("Unknown exception");
  }
  return false;
}

int EventDepth() {
  return eventDepth;
}

void WhenOutermost(QObject& context, std::function<void()> action) {
  // Called from a handler the main loop runs, the depth is 1; from code outside any handler, 0.
  if (EventDepth() <= 1) {
    action();
    return;
  }
  QTimer::singleShot(0, &context, [&context, action = std::move(action)]() mutable {
    WhenOutermost(context, std::move(action));
  });
}

void ShowUnhandledException(const char* what) {
  try {
    MessageBox(what, {}, MsgButtons::Ok, MsgIcon::Error);
  } catch (...) {
    // A failing message box must not take the program down.
  }
}

}  // namespace toolkit
