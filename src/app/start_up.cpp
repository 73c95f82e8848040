#include "app/start_up.h"

#include <QCoreApplication>

#include <cstring>
#include <memory>
#include <vector>

#include "app/tfrm_main.h"
#include "app/tfrm_splash.h"
#include "maintenance/tfrm_auto_update.h"
#include "toolkit/application.h"
#include "toolkit/core/program_args.h"
#include "toolkit/unattended.h"

namespace {
constexpr const char* kVersion = "v1604.30";
}

void StartProgram(const std::string& firstArgument) {
  toolkit::SetFirstArgument(firstArgument);
  toolkit::SetApplicationTitle(std::string("Tellavix ") + kVersion);

  new TfrmMain(MakeProgramParts());  // sets frmMain and creates every other window
  frmMain->FirstEdition = true;
  frmMain->AppTitle = toolkit::ApplicationTitle();
  frmMain->setWindowTitle(QString::fromLatin1(frmMain->AppTitle.c_str()));

  if (toolkit::HasSwitch("+IPC")) {
    // The main window stays hidden until the peer asks for it.
    frmMain->IpcMode = true;
    frmMain->Initialize();
    return;
  }
  frmMain->IpcMode = false;
  frmSplash->show();
  frmSplash->repaint();
  QCoreApplication::processEvents();
  frmAutoUpdate->CheckAtStartup();
  if (frmMain->Closed) return;  // closed for a newer copy
  frmMain->Initialize();
  if (frmMain->Closed) return;
  frmMain->showMaximized();
  frmSplash->hide();
}

int RunTellavix(int argc, char** argv) {
  // A peer's station may have nobody at it: without a display the windows go off screen (Qt
  // would end the program otherwise), and the prompts are answered on standard error.
  std::vector<char*> args(argv, argv + argc);
  static char platform[] = "-platform";
  static char offscreen[] = "offscreen";
  if (argc > 1 && std::strstr(argv[1], "+IPC") && toolkit::NoDisplay()) {
    args.insert(args.begin() + 2, {platform, offscreen});
    argc += 2;
  }
  args.push_back(nullptr);
  toolkit::TApplication app(argc, args.data());
  // The application has taken out the arguments it knows.
  const std::string first = argc > 1 ? args[1] : "";
  std::unique_ptr<toolkit::UnattendedResponder> unattended;
  if (first.find("+IPC") != std::string::npos && toolkit::Unattended())
    unattended = std::make_unique<toolkit::UnattendedResponder>();
  app.setQuitOnLastWindowClosed(false);
  app.setApplicationName(QStringLiteral("Tellavix"));
  StartProgram(first);
  int rc = 0;
  if (!frmMain->Closed) rc = app.exec();
  delete frmMain;
  return rc;
}
