#include "app/start_up.h"

#include <QCoreApplication>
#include <QString>
#include <QtGlobal>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/tfrm_main.h"
#include "app/tfrm_splash.h"
#include "maintenance/tfrm_auto_update.h"
#include "toolkit/application.h"
#include "toolkit/core/program_args.h"
#include "toolkit/prompts.h"
#include "toolkit/signal_bridge.h"
#include "toolkit/unattended.h"

namespace {
constexpr const char* kVersion = "v1604.30";

// Qt ends the process with an abort when its platform cannot start: the program says instead in
// one line what it needs, and ends with 1.
[[noreturn]] void NeedsDisplay(const char* why) {
  std::fprintf(stderr,
               "Tellavix needs a display%s: set DISPLAY or WAYLAND_DISPLAY, or "
               "QT_QPA_PLATFORM=offscreen to run it without one\n",
               why);
  std::fflush(stderr);
  std::_Exit(1);
}

// Whether the command line names the platform itself (Qt's "-platform NAME").
bool PlatformArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
      return true;
  return false;
}

// While the application object starts: the platform's messages wait until it is known whether
// it started (then they go out as usual), and its fatal failure (a display named but not
// reached) becomes the one line above.
struct HeldMessage {
  QtMsgType type;
  const char* file;
  int line;
  const char* function;
  const char* category;
  QString text;
};
std::vector<HeldMessage>* g_heldMessages = nullptr;
QtMessageHandler g_previousHandler = nullptr;

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && text.contains(QStringLiteral("platform plugin"))) {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!display || !*display) display = std::getenv("DISPLAY");
    const std::string why =
        display && *display ? std::string(" (\"") + display + "\" cannot be reached)" : "";
    NeedsDisplay(why.c_str());
  }
  if (type == QtFatalMsg || !g_heldMessages) {
    if (g_previousHandler) g_previousHandler(type, context, text);
    return;
  }
  // The context's texts are literals of the code that logs.
  g_heldMessages->push_back(
      {type, context.file, context.line, context.function, context.category, text});
}

class StartMessages {
 public:
  StartMessages() {
    g_heldMessages = &held_;
    g_previousHandler = qInstallMessageHandler(HoldStartMessage);
  }
  ~StartMessages() {
    qInstallMessageHandler(g_previousHandler);
    g_heldMessages = nullptr;
    for (const HeldMessage& m : held_) {
      const QMessageLogContext context(m.file, m.line, m.function, m.category);
      qt_message_output(m.type, context, m.text);
    }
  }
  StartMessages(const StartMessages&) = delete;
  StartMessages& operator=(const StartMessages&) = delete;

 private:
  std::vector<HeldMessage> held_;
};

// The application object, with the start's messages held as above.
std::unique_ptr<toolkit::TApplication> StartApplication(int& argc, char** argv) {
  StartMessages messages;
  return std::make_unique<toolkit::TApplication>(argc, argv);
}

}  // namespace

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
  // A peer's station may have nobody at it: without a display the windows go off screen, and
  // the prompts are answered on standard error. A person's program needs a display.
  std::vector<char*> args(argv, argv + argc);
  static char platform[] = "-platform";
  static char offscreen[] = "offscreen";
  if (toolkit::NoDisplay() && !PlatformArgument(argc, argv)) {
    if (!(argc > 1 && std::strstr(argv[1], "+IPC"))) NeedsDisplay("");
    args.insert(args.begin() + 2, {platform, offscreen});
    argc += 2;
  }
  args.push_back(nullptr);
  std::unique_ptr<toolkit::TApplication> application = StartApplication(argc, args.data());
  toolkit::TApplication& app = *application;
  // The application has taken out the arguments it knows.
  const std::string first = argc > 1 ? args[1] : "";
  std::unique_ptr<toolkit::UnattendedResponder> unattended;
  if (first.find("+IPC") != std::string::npos && toolkit::Unattended())
    unattended = std::make_unique<toolkit::UnattendedResponder>();
  app.setQuitOnLastWindowClosed(false);
  app.setApplicationName(QStringLiteral("Tellavix"));
  // SIGINT and SIGTERM end the program in order, in every mode; one that comes while it starts
  // closes the prompts open and ends it once it has started.
  TfrmMain* running = nullptr;
  bool endAsked = false;
  const toolkit::SignalBridge endSignals({SIGINT, SIGTERM}, [&running, &endAsked](int) {
    endAsked = true;
    if (running)
      running->EndOnSignal();
    else
      toolkit::DismissPrompts();
  });
  std::unique_ptr<TfrmMain> main = StartProgram(first);
  running = main.get();
  if (endAsked) main->EndOnSignal();
  int rc = main->Closed ? 0 : app.exec();
  running = nullptr;
  // Closed for its new copy (at the start-up check or from "Now"), or IPC mode could not start
  // on its block.
  if (main->ExitStatus != 0) rc = main->ExitStatus;
  // The windows go, and the block with them (removed when the program made it).
  main.reset();
  return rc;
}
