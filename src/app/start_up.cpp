#include "app/start_up.h"

#include <QCoreApplication>

#include "app/tfrm_main.h"
#include "app/tfrm_splash.h"
#include "maintenance/tfrm_auto_update.h"
#include "toolkit/application.h"
#include "toolkit/core/program_args.h"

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
  toolkit::TApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  app.setApplicationName(QStringLiteral("Tellavix"));
  StartProgram(argc > 1 ? argv[1] : "");
  int rc = 0;
  if (!frmMain->Closed) rc = app.exec();
  delete frmMain;
  return rc;
}
