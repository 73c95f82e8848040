// The IPC command server of the main window: the set-up of the shared block and its 1 ms poll,
// which runs the peer's command words against the windows as the user interface would.
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/ipc_commands.h"
#include "app/tfrm_debug.h"
#include "app/tfrm_main.h"
#include "model/configuration.h"
#include "platform/ipc_block.h"
#include "platform/shared_memory.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "session/run_session.h"
#include "toolkit/application.h"
#include "toolkit/core/program_args.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::ToQ;

void Trace(TfrmMain& main, const std::string& line) {
  if (TfrmRun* run = main.Windows().frmRun) run->AddDllTrace(line);
}

std::string Fixed2(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  std::string text(buf, r.ptr);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

int ReadLse(RunSession& run, IpcBlock& b) {
  const LseSensor& lse = run.Engine->Lse;
  ipc::WriteText(b.StringOut1, Fixed2(lse.LseAngle));
  ipc::WriteText(b.StringOut2, Fixed2(lse.LseAverageSpeed));
  b.ByteOut1 = lse.LseDirection ? 1 : 0;
  b.ByteOut2 = static_cast<std::uint8_t>(lse.LseTooth & 0xFF);
  return ipc::kDone;
}

int FrameSentFlag(TfrmMain& main, IpcBlock& b) {
  b.ByteOut1 = ipc::FrameSent(main) ? 1 : 0;
  Trace(main, "  ByteOut1=" + std::to_string(b.ByteOut1));
  return ipc::kDone;
}

// The server's FREAD: up to 255 entries at once, the further ones in the slots.
int FrameRead(TfrmMain& main, IpcBlock& b) {
  const std::vector<std::string>& l1 = ipc::ReadList1(main);
  const std::vector<std::string>& l2 = ipc::ReadList2(main);
  const std::size_t n = ipc::WaitingEntries(main);
  b.ByteOut1 = static_cast<std::uint8_t>(n);
  ipc::WriteFirstEntry(main, b);
  // Entry j of this read (0 the oldest) goes to slot n-1-j: the newest is in slot 0.
  for (std::size_t j = 1; j < n; ++j) {
    ipc::WriteText(b.FReadSlots1[n - 1 - j], l1[j]);
    ipc::WriteText(b.FReadSlots2[n - 1 - j], j < l2.size() ? l2[j] : std::string());
  }
  ipc::DropEntries(main, n);
  b.ByteOut4 = main.Session()->Engine->Acq.TriggerLevel ? 1 : 0;
  return ipc::kDone;
}

// The command table, in the order of comparison.
int Execute(TfrmMain& main, const std::string& word, IpcBlock& b) {
  RunSession* run = main.Session();
  TfrmRun* window = main.Windows().frmRun;
  if (!run || !window) return ipc::kFailed;
  using Mode = model::RunConfLFMode;
  if (word == "LOAD") return ipc::Load(main, b);
  if (word == "RUN") return ipc::Run(main, Mode::Manual);
  if (word == "RUN_MANUAL") return ipc::Run(main, Mode::Manual);
  if (word == "RUN_SCRIPT") return ipc::Run(main, Mode::Script);
  if (word == "RUN_BROADCAST") return ipc::Run(main, Mode::Broadcast);
  if (word == "RUN_INDIVIDUAL") return ipc::Run(main, Mode::Individual);
  if (word == "RUN_EMC") return ipc::Run(main, Mode::EMC);
  if (word == "RUN_TSTLF") return ipc::Run(main, Mode::TSTLF);
  if (word == "RUN_CFG") return ipc::Run(main, std::nullopt);
  if (word == "IDFILTER") return ipc::IdFilter(main, b);
  if (word == "READLSE") return ReadLse(*run, b);
  if (word == "STOP") return ipc::Stop(main);
  if (word == "LFPWR") return ipc::LfPower(main, b);
  if (word == "SENDF") return ipc::SendFrame(main, b, ipc::FrameInputs::All);
  if (word == "STOPF") return ipc::StopFrame(main);
  if (word == "SHOW") {
    main.show();
    return ipc::kDone;
  }
  if (word == "HIDE") {
    main.hide();
    return ipc::kDone;
  }
  if (word == "FEXISTS") return ipc::FrameExists(main, b, ipc::FrameInputs::All);
  if (word == "FSENT") return FrameSentFlag(main, b);
  if (word == "FREAD") return FrameRead(main, b);
  if (word == "CLRBUF") return ipc::ClearBuffers(main);
  if (word == "DLLTRACES") {
    window->ShowDllTraces();
    return ipc::kDone;
  }
  if (word == "IDREAD") return ipc::IdRead(main, b);
  return ipc::kUnknownCommand;
}

// Enables the timer again however the tick ends, unless the window closed meanwhile.
struct TimerRestart {
  TfrmMain& main;
  ~TimerRestart() {
    if (!main.Closed && main.SharedMemory) main.tmrIPC->start();
  }
};

// The peer changed the block's size under the server, or a page of it went under one of its
// accesses: IPC mode ends as it does when the block cannot be mapped.
void EndOnChangedBlock(TfrmMain& main) {
  main.tmrIPC->stop();
  main.SharedMemory = nullptr;
  main.IpcMapping.reset();
  const std::string message = "IPC mode request\r\nClose Program\r\n- Mapping error";
  std::fprintf(stderr, "%s (the shared block's size changed)\n", message.c_str());
  // Nothing must go on writing while the box is open, nor keep the window from closing.
  RunSession* run = main.Session();
  if (run && (run->Running || run->State != RunSession::RunState::Idle)) run->StopRun();
  toolkit::ShowMessage(message);
  // Seen inside another handler's wait (a drain of the run yields to the loop), the windows
  // close once that handler has returned: it still works in them.
  toolkit::WhenOutermost(main, [&main] {
    if (main.Closed) return;
    main.close();
    if (!main.Closed) {
      main.FormClose();
      QCoreApplication::quit();
    }
  });
}

// The outputs back into the peer's block: the output fields, and the slots a FREAD that was
// carried out filled (slots 0 .. n-2 for n entries). False when the block's pages went meanwhile.
bool WriteOutputs(const platform::SharedMemory& mapping, const std::string& word, int result,
                  const IpcBlock& b) {
  const auto from = [&b](std::size_t offset) { return reinterpret_cast<const char*>(&b) + offset; };
  const auto write = [&](std::size_t begin, std::size_t end) {
    return mapping.Write(begin, from(begin), end - begin);
  };
  if (!write(offsetof(IpcBlock, StringOut1), offsetof(IpcBlock, Command))) return false;
  const bool read = word == "FREAD" && result == ipc::kDone;
  const std::size_t filled = read && b.ByteOut1 > 1 ? b.ByteOut1 - 1u : 0u;
  for (const std::size_t first : {offsetof(IpcBlock, FReadSlots1), offsetof(IpcBlock, FReadSlots2)})
    if (filled && !write(first, first + filled * IpcBlock::kText)) return false;
  return true;
}

}  // namespace

bool TfrmMain::SetUpIpc() {
  const std::string name = platform::SharedMemoryPath(SharedMemoryName);
  IpcMapping = std::make_unique<platform::SharedMemory>();
  std::string error;
  bool mapped = false;
  // A new block is zero-filled: its Status is already kDone, the idle state. Nothing is written
  // to it here, as a peer may post its first command as soon as the block is there.
  if (toolkit::FirstArgument() == "+IPC+SIMU")
    mapped = IpcMapping->Create(name, sizeof(IpcBlock), &error);
  std::string message = "IPC mode request";
  if (!mapped) {
    switch (IpcMapping->Open(name, sizeof(IpcBlock), &error)) {
      case platform::SharedMemory::Outcome::Mapped:
        mapped = true;
        break;
      case platform::SharedMemory::Outcome::NotFound:
        message += "\r\nShared Memory not found";
        break;
      case platform::SharedMemory::Outcome::Refused:
        message += "\r\nClose Program\r\n- Mapping error";
        break;
    }
  }
  if (!mapped) {
    IpcMapping.reset();
    ExitStatus = 1;
    // Without a window a peer has nobody to read the box: the reason goes to standard error too.
    std::fprintf(stderr, "%s (%s)\n", message.c_str(), error.c_str());
    toolkit::ShowMessage(message);
    close();
    if (!Closed) FormClose();
    return false;
  }
  if (toolkit::HasSwitch("+IPC+SIMU")) windows_.frmDebug->show();
  SharedMemory = static_cast<IpcBlock*>(IpcMapping->Data());
  QObject::connect(tmrIPC, &QTimer::timeout, this, &TfrmMain::tmrIPCTimer);
  tmrIPC->start();
  return true;
}

void TfrmMain::tmrIPCTimer() {
  tmrIPC->stop();
  // The peer owns the block and may shrink it at any moment: the server works on a copy of it
  // and touches the mapping only in guarded copies, each after a look at the block's size.
  const auto usable = [this] { return IpcMapping && IpcMapping->Intact(); };
  if (!usable()) {
    EndOnChangedBlock(*this);
    return;
  }
  TimerRestart restart{*this};
  const platform::SharedMemory& mapping = *IpcMapping;
  const std::optional<std::uint8_t> status = mapping.LoadByte(offsetof(IpcBlock, Status));
  if (!status) {
    EndOnChangedBlock(*this);
    return;
  }
  if (*status == ipc::kClear) {
    // Only while it still says so: a peer may post its next command right after the clear.
    if (!mapping.ExchangeByte(offsetof(IpcBlock, Status), ipc::kClear, ipc::kDone).has_value())
      EndOnChangedBlock(*this);
    return;
  }
  if (*status != ipc::kPosted) return;
  // Everything before Status: the inputs, the outputs a command leaves alone and the word.
  const auto block = std::make_unique_for_overwrite<IpcBlock>();
  if (!mapping.Read(0, block.get(), offsetof(IpcBlock, Status))) {
    EndOnChangedBlock(*this);
    return;
  }
  IpcBlock& b = *block;
  const std::string word = ipc::ReadText(b.Command);
  Trace(*this, word);
  int result = ipc::kFailed;
  try {
    result = Execute(*this, word, b);
  } catch (...) {
    result = ipc::kFailed;
  }
  Trace(*this, "  =" + std::to_string(result));
  // The command let the message loop run: the block may have changed under it meanwhile.
  if (!usable() || !WriteOutputs(*IpcMapping, word, result, b) ||
      !IpcMapping->StoreByte(offsetof(IpcBlock, Status), static_cast<std::uint8_t>(result)))
    EndOnChangedBlock(*this);
}
