// The library build's command table and the windows' life inside the host.
#include "apidll/api.h"

#include <pthread.h>

#include <cxxabi.h>
#include <QApplication>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "app/ipc_commands.h"
#include "app/ipc_texts.h"
#include "app/tfrm_main.h"
#include "platform/ipc_block.h"
#include "run/tfrm_run.h"
#include "session/run_observer.h"
#include "session/run_session.h"
#include "toolkit/application.h"
#include "toolkit/core/program_args.h"
#include "toolkit/unattended.h"

namespace api {
namespace {

constexpr const char* kTitle = "Tellavix v1604.30";

// Constant-initialised: the ELF constructor may run before this unit's dynamic initialisers.
constinit pthread_t g_loadingThread{};
constinit bool g_loaded = false;
constinit bool g_unusable = false;
constinit HostFunction g_callback = nullptr;
constinit int g_callDepth = 0;
constinit int g_hostDepth = 0;
constinit QApplication* g_ownApplication = nullptr;
constinit toolkit::UnattendedResponder* g_unattended = nullptr;
// The exit handler is registered once a load; the host application's post-routine is in place.
constinit bool g_exitHandler = false;
constinit bool g_postRoutine = false;
// Unloaded on another thread: the windows were left, and that was said once.
constinit bool g_leftBehind = false;
// The library's main window, from the first call to the unload: the entry point is a plain
// function, so the host has no handle to give it back.
constinit TfrmMain* g_main = nullptr;

RunSession* Session() {
  return g_main ? g_main->Session() : nullptr;
}

// The end of the process or of the host's application object, before the library's unload: Qt
// still exists then, and nothing of Qt is touched afterwards.
void EndOfProcess() {
  Detach();
  g_unusable = true;  // a call from a later exit handler must not build the windows again
}
void HostApplicationEnds() {
  g_postRoutine = false;  // Qt has taken the routine off its list
  EndOfProcess();
}

bool OnLoadingThread() {
  return g_loaded && pthread_equal(g_loadingThread, pthread_self());
}

struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

// The host function, after each row of the read lists; nothing it throws reaches the row writer.
void CallHostFunction() {
  const HostFunction f = g_callback;
  if (!f) return;
  DepthGuard guard(g_hostDepth);
  try {
    f();
  } catch (abi::__forced_unwind&) {
    throw;  // a cancelled thread must unwind
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Tellavix: the host function raised an error: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "Tellavix: the host function raised an error\n");
  }
}

// What the library watches of its run session: each row of the read lists of a RUN of its own
// calls the host function.
class RowWatch final : public RunObserver {
 public:
  void ReadListRowAdded() override {
    if (g_main && g_main->LibraryRun) CallHostFunction();
  }
};
RowWatch g_rowWatch;

std::uint8_t FrameRead(TfrmMain& main, IpcBlock& b) {
  // One entry a call: the others stay for the next FREAD.
  b.ByteOut1 = ipc::WaitingEntries(main);
  ipc::WriteFirstEntry(main, b);
  if (b.ByteOut1 != 0) ipc::DropEntries(main, 1);
  return ipc::kDone;
}

std::uint8_t Callback(IpcBlock& b) {
  const auto address = ipc::ParseAddress(ipc::ReadText(b.StringIn1));
  if (!address) return ipc::kFailed;
  g_callback = reinterpret_cast<HostFunction>(*address);
  return ipc::kDone;
}

// The words of the command table, in its order.
std::uint8_t Execute(const std::string& word, IpcBlock& b, bool nested) {
  if (!Session() || !g_main->Windows().frmRun) return ipc::kFailed;
  TfrmMain& main = *g_main;
  // Inside the host function or a wait of another call only what cannot tear the run down
  // under the caller is carried out.
  if (nested && word != "FREAD" && word != "FSENT" && word != "CLRBUF") return ipc::kFailed;
  using ipc::FrameInputs;
  if (word == "LOAD") return ipc::Load(main, b);
  if (word == "RUN") {
    main.LibraryRun = true;
    return ipc::Run(main, std::nullopt);
  }
  if (word == "IDFILTER") return ipc::IdFilter(main, b);
  if (word == "STOP") return ipc::Stop(main);
  if (word == "LFPWR") return ipc::LfPower(main, b);
  if (word == "SENDF") return ipc::SendFrame(main, b, FrameInputs::NameCountInterframe);
  if (word == "STOPF") return ipc::StopFrame(main);
  if (word == "FEXISTS") return ipc::FrameExists(main, b, FrameInputs::NameCountInterframe);
  if (word == "FSENT") {
    b.ByteOut1 = ipc::FrameSent(main) ? 1 : 0;
    return ipc::kDone;
  }
  if (word == "FREAD") return FrameRead(main, b);
  if (word == "CLRBUF") return ipc::ClearBuffers(main);
  if (word == "CALLBACK") return Callback(b);
  if (word == "IDREAD") return ipc::IdRead(main, b);
  return ipc::kUnknownCommand;
}

}  // namespace

void RecordLoadingThread() {
  g_loadingThread = pthread_self();
  g_loaded = true;
  g_unusable = false;
  g_callback = nullptr;
}

bool Attach() {
  if (g_main) return true;
  QCoreApplication* existing = QCoreApplication::instance();
  bool headless = false;
  if (!existing) {
    // Without a screen Qt would end the host's process: the windows go off screen then, and
    // nobody being there to answer, the prompts are answered unattended.
    headless = toolkit::NoDisplay();
    // QApplication keeps the references: they must outlive it.
    static int argc = 1;
    static char name[] = "tellavix";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[4];
    // The application takes the arguments it knows out of the array: set it afresh.
    argv[0] = name;
    argv[1] = headless ? platform : nullptr;
    argv[2] = headless ? offscreen : nullptr;
    argv[3] = nullptr;
    argc = headless ? 3 : 1;
    auto* app = new toolkit::TApplication(argc, argv);
    app->setQuitOnLastWindowClosed(false);
    g_ownApplication = app;
  } else if (!qobject_cast<QApplication*>(existing) ||
             existing->thread() != QThread::currentThread()) {
    std::fprintf(stderr,
                 "Tellavix: the host's application object cannot carry windows on the thread "
                 "that loaded the library\n");
    return false;
  }
  if (headless || std::getenv("TELLAVIX_UNATTENDED"))
    g_unattended = new toolkit::UnattendedResponder();
  // The host's command line is not the program's: no switch applies.
  toolkit::SetFirstArgument("");
  toolkit::SetApplicationTitle(kTitle);
  g_main = new TfrmMain(nullptr);
  g_main->FirstEdition = true;
  g_main->AppTitle = kTitle;
  g_main->IpcMode = false;
  if (RunSession* run = Session()) run->AddObserver(&g_rowWatch);
  g_main->Initialize();
  // The main window is never shown: the windows take here the state its first show gives them
  // (a new configuration's, with the manual panel's 1000 ms carrier duration), without the rest
  // of that show. Nothing is loaded: no default file, no "LastConfiguration.dat", so a RUN still
  // waits for a LOAD.
  g_main->ConfigurationFile(std::string(), 3);
  // A host that ends without unloading the library runs its unload after Qt's own static
  // objects are gone: the windows go at the exit handlers' turn instead (they run in reverse
  // order of registration, so this one before those Qt registered earlier), or with the host's
  // application object when that ends first.
  if (!g_exitHandler && std::atexit(EndOfProcess) == 0) g_exitHandler = true;
  if (!g_ownApplication && !g_postRoutine) {
    qAddPostRoutine(HostApplicationEnds);
    g_postRoutine = true;
  }
  return true;
}

void Detach() {
  if (g_postRoutine) {
    // The routine's code goes with the library; the list is guarded, any thread may do this.
    qRemovePostRoutine(HostApplicationEnds);
    g_postRoutine = false;
  }
  const bool anything = g_main || g_ownApplication || g_unattended;
  if (anything && !pthread_equal(g_loadingThread, pthread_self())) {
    // Qt objects may only be destroyed on their own thread: they are left as they are. The
    // reception tick runs this library's code on a thread of its own: it must end first.
    if (!g_leftBehind)
      std::fprintf(stderr,
                   "Tellavix: unloaded on another thread than the one that loaded it; its "
                   "windows are left in place (unload the library on its loading thread)\n");
    g_leftBehind = true;
    if (RunSession* run = Session()) run->StopReception();
    g_loaded = false;
    return;
  }
  if (g_main) {
    // The reception thread and the timers must not outlive the windows, nor the ports them; a
    // run's files are closed by its stop.
    RunSession* run = Session();
    if (run && (run->Running || run->State != RunSession::RunState::Idle)) run->StopRun();
    if (run) run->RemoveObserver(&g_rowWatch);
    delete g_main;
    g_main = nullptr;
  }
  g_callback = nullptr;
  delete g_unattended;
  g_unattended = nullptr;
  if (g_ownApplication) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete g_ownApplication;
    g_ownApplication = nullptr;
  }
  g_loaded = false;
}

std::uint8_t Call(const char* command, IpcBlock* block) {
  if (!command || !block || !OnLoadingThread() || g_unusable) return ipc::kFailed;
  try {
    if (!g_main && !Attach()) {
      g_unusable = true;
      return ipc::kFailed;
    }
  } catch (...) {
    g_unusable = true;
    return ipc::kFailed;
  }
  const bool nested = g_callDepth > 0 || g_hostDepth > 0;
  DepthGuard guard(g_callDepth);
  std::uint8_t result = ipc::kFailed;
  try {
    result = Execute(command, *block, nested);
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    result = ipc::kFailed;
  }
  // A nested call does not run the loop: its rows would call the host function again, and
  // that function this call.
  if (!nested) {
    try {
      QCoreApplication::processEvents();
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      // A handler's error inside a host's own application object; the command is done.
    }
  }
  return result;
}

HostFunction ReceiveCallback() {
  return g_callback;
}

TfrmMain* MainWindow() {
  return g_main;
}

}  // namespace api
