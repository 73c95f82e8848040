// The application object: no exception crosses the event loop.
#pragma once

#include <QApplication>

namespace toolkit {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Shows an exception that no handler caught, as the toolkit's default exception box did.
void ShowUnhandledException(const char* what);

}  // namespace toolkit
