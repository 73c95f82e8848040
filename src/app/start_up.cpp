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

std::unique_ptr<TfrmMain> StartProgram(const std::string& firstArgument) {
  toolkit::SetFirstArgument(firstArgument);
  toolkit::SetApplicationTitle(std::string("Tellavix ") + kVersion);

  auto main = std::make_unique<TfrmMain>(MakeProgramParts());  // with every other window
  main->FirstEdition = true;
  main->AppTitle = toolkit::ApplicationTitle();
  main->setWindowTitle(QString::fromLatin1(main->AppTitle.c_str()));

  if (toolkit::HasSwitch("+IPC")) {
    // The main window stays hidden until the peer asks for it.
    main->IpcMode = true;
    main->Initialize();
    return main;
  }
  main->IpcMode = false;
  TfrmSplash& splash = *main->Windows().frmSplash;
  splash.show();
  splash.repaint();
  QCoreApplication::processEvents();
  main->Windows().frmAutoUpdate->CheckAtStartup();
  if (main->Closed) return main;  // closed for a newer copy
  main->Initialize();
  if (main->Closed) return main;
  main->showMaximized();
  splash.hide();
  return main;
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
  std::unique_ptr<TfrmMain> main = StartProgram(first);
  int rc = 0;
  if (!main->Closed) rc = app.exec();
  main.reset();
  return rc;
}
