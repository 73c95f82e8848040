// The application object: no exception crosses the event loop.
#pragma once

#include <QApplication>
#include <functional>

namespace toolkit {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an exception that no handler caught, as the toolkit's default exception box did.
void ShowUnhandledException(const char* what);

// How many event handlers of the application are under way, one inside another: 1 in a handler
// the main loop called, more in one that a handler's own wait or message box called.
int EventDepth();

// Runs the action now when no other handler is under way below the caller's, else as soon as
// those handlers have returned (an action that destroys windows must not pull them from under a
// handler that waits inside them). Nothing runs once the context is gone.
void WhenOutermost(QObject& context, std::function<void()> action);

}  // namespace toolkit
