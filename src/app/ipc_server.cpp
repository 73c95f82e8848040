// The IPC command server of the main window: the set-up of the shared block and its 1 ms poll,
// which runs the peer's command words against the windows as the user interface would.
#include <QComboBox>
#include <QCoreApplication>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/tfrm_debug.h"
#include "app/tfrm_main.h"
#include "platform/ipc_block.h"
#include "platform/shared_memory.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/core/program_args.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::ToQ;
using RunState = TfrmRun::RunState;

constexpr int kReadyRounds = 200;  // of 10 ms: how long SENDF and FEXISTS wait for the sender
constexpr int kManualReady = 1;    // iStateLF of the manual mode
constexpr int kManualSending = 2;

bool Traces() {
  return frmRun && !frmRun->panDLLTraces->isHidden();
}
void Trace(const std::string& line) {
  if (Traces()) frmRun->lstTraces->addItem(ToQ(line));
}

// A run that is active, starting or stopping uses the configuration: nothing may change it.
bool RunBusy() {
  return frmRun->State != RunState::Idle || frmRun->Running;
}

std::vector<std::string>& ReadList1() {
  return frmRun->Engine->Rows.ReadList1;
}
std::vector<std::string>& ReadList2() {
  return frmRun->Engine->Rows.ReadList2;
}

// Removes the first n entries of both read lists together.
void DropEntries(std::size_t n) {
  for (std::vector<std::string>* list : {&ReadList1(), &ReadList2()})
    list->erase(list->begin(), list->begin() + static_cast<long>(std::min(n, list->size())));
}
std::string Entry(const std::vector<std::string>& list, std::size_t i) {
  return i < list.size() ? list[i] : std::string();
}

std::string Fixed2(double value) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  std::string text(buf, r.ptr);
  if (text.size() < 3) text.insert(0, 3 - text.size(), ' ');
  return text;
}

// The characters the ID list edit takes from the keyboard, lower-case hex digits raised.
std::string IdListText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == ' ' || c == ',') out += c;
  }
  return out;
}

int Load(IpcBlock& b) {
  const std::string path = ipc::ReadText(b.StringIn1);
  std::error_code ec;
  if (RunBusy() || path.empty() || !std::filesystem::is_regular_file(path, ec)) return ipc::kFailed;
  frmMain->ConfigurationName = path;
  frmMain->ConfigurationFile(path, 2);
  frmMain->NoConfiguration = false;
  return ipc::kDone;
}

int Run(QRadioButton* mode) {
  if (RunBusy()) return ipc::kFailed;
  if (mode) mode->setChecked(true);
  if (frmRun->StartRun() != 0) return ipc::kFailed;
  return frmRun->Running ? ipc::kDone : ipc::kFailed;
}

int IdFilter(IpcBlock& b) {
  const std::string ids = IdListText(ipc::ReadText(b.StringIn1));
  frmRunConf->txtID->setText(ToQ(ids));
  (ids.empty() ? frmRunConf->rdbIDAll : frmRunConf->rdbIDManual)->setChecked(true);
  return ipc::kDone;
}

int ReadLse(IpcBlock& b) {
  const LseSensor& lse = frmRun->Engine->Lse;
  ipc::WriteText(b.StringOut1, Fixed2(lse.LseAngle));
  ipc::WriteText(b.StringOut2, Fixed2(lse.LseAverageSpeed));
  b.ByteOut1 = lse.LseDirection ? 1 : 0;
  b.ByteOut2 = static_cast<std::uint8_t>(lse.LseTooth & 0xFF);
  return ipc::kDone;
}

// SENDF and FEXISTS: the manual sender must be ready within about 2 s.
bool WaitManualReady() {
  for (int round = 0; frmRun->iStateLF != kManualReady; ++round) {
    if (round >= kReadyRounds) return false;
    toolkit::SleepPumping(10);
  }
  return true;
}

// The frame of the block chosen in the manual panel; false when its name is unknown.
bool SelectFrame(IpcBlock& b) {
  const int count = b.ByteIn1;
  const int interframe = b.ByteIn2;
  const int duration = b.ByteIn3 + 256 * b.ByteIn4;
  return frmRun->SelectManualFrame(ipc::ReadText(b.StringIn1), count, interframe, duration) == 0;
}

int SendFrame(IpcBlock& b) {
  if (!WaitManualReady()) return ipc::kFailed;
  const unsigned generation = frmRun->RunGeneration;
  frmRun->FrameSent = false;
  const bool known = SelectFrame(b);
  frmRun->txtParam[0]->setText(ToQ(ipc::ReadText(b.StringIn2)));
  frmRun->txtParam[1]->setText(ToQ(ipc::ReadText(b.StringIn3)));
  frmRun->txtParam[2]->setText(ToQ(ipc::ReadText(b.StringIn4)));
  toolkit::ProcessMessages();
  // The run may have stopped while the message loop ran.
  if (!known || frmRun->RunGeneration != generation || frmRun->iStateLF != kManualReady)
    return ipc::kFailed;
  if (!frmRun->SendManualFrame()) return ipc::kFailed;  // nothing went out
  frmRun->iStateLF = kManualSending;
  return ipc::kDone;
}

int FrameExists(IpcBlock& b) {
  if (!WaitManualReady()) return ipc::kFailed;
  b.ByteOut1 = SelectFrame(b) ? 1 : 0;
  return ipc::kDone;
}

int FrameSentFlag(IpcBlock& b) {
  b.ByteOut1 = frmRun->FrameSent ? 1 : 0;
  Trace("  ByteOut1=" + std::to_string(b.ByteOut1));
  return ipc::kDone;
}

int FrameRead(IpcBlock& b) {
  const std::vector<std::string>& l1 = ReadList1();
  const std::vector<std::string>& l2 = ReadList2();
  const std::size_t n = std::min(l1.size(), IpcBlock::kSlots);
  b.ByteOut1 = static_cast<std::uint8_t>(n);
  if (n == 0) {
    b.StringOut1[0] = '\0';
  } else {
    ipc::WriteText(b.StringOut1, l1[0]);
    ipc::WriteText(b.StringOut2, Entry(l2, 0));
    // Entry j of this read (0 the oldest) goes to slot n-1-j: the newest is in slot 0.
    for (std::size_t j = 1; j < n; ++j) {
      ipc::WriteText(b.FReadSlots1[n - 1 - j], l1[j]);
      ipc::WriteText(b.FReadSlots2[n - 1 - j], Entry(l2, j));
    }
    DropEntries(n);
  }
  b.ByteOut4 = frmRun->Engine->Acq.TriggerLevel ? 1 : 0;
  return ipc::kDone;
}

int ClearBuffers() {
  ReadList1().clear();
  ReadList2().clear();
  return ipc::kDone;
}

int IdRead(IpcBlock& b) {
  b.ByteOut1 = 0;
  b.StringOut1[0] = '\0';
  b.StringOut2[0] = '\0';
  if (!ReadList1().empty()) {
    const std::string row = ReadList1().front();
    DropEntries(1);
    if (const auto at = row.find("ID="); at != std::string::npos) {
      const std::size_t start = std::min(at + 4, row.size());
      const std::string id = row.substr(start, row.find('"', start) - start);
      ipc::WriteText(b.StringOut1, id);
      ipc::WriteText(b.StringOut2, row);
      b.ByteOut1 = 1;
      frmRun->txtParam[0]->setText(ToQ(id + "h"));
    }
  }
  if (b.ByteOut1 == 1) {
    // The same telegram repeated by the sensor: what comes in the next 400 ms is dropped.
    for (int k = 0; k < 20; ++k) {
      toolkit::SleepPumping(20);
      if (frmRun->Engine && !ReadList1().empty()) DropEntries(1);
    }
  } else {
    b.StringOut1[0] = '\0';
  }
  return ipc::kDone;
}

// The command table, in the order of comparison.
int Execute(const std::string& word, IpcBlock& b) {
  if (!frmRun || !frmRun->Engine || !frmRunConf) return ipc::kFailed;
  if (word == "LOAD") return Load(b);
  if (word == "RUN") return Run(frmRunConf->rdbLFManual);
  if (word == "RUN_MANUAL") return Run(frmRunConf->rdbLFManual);
  if (word == "RUN_SCRIPT") return Run(frmRunConf->rdbLFScript);
  if (word == "RUN_BROADCAST") return Run(frmRunConf->rdbLFBrodcast);
  if (word == "RUN_INDIVIDUAL") return Run(frmRunConf->rdbLFIndividual);
  if (word == "RUN_EMC") return Run(frmRunConf->rdbLFEMC);
  if (word == "RUN_TSTLF") return Run(frmRunConf->rdbLFTSTLF);
  if (word == "RUN_CFG") return Run(nullptr);
  if (word == "IDFILTER") return IdFilter(b);
  if (word == "READLSE") return ReadLse(b);
  if (word == "STOP") {
    frmRun->StopRun();
    return ipc::kDone;
  }
  if (word == "LFPWR") {
    frmRun->SetLFLevelPercent(b.ByteIn1);
    return ipc::kDone;
  }
  if (word == "SENDF") return SendFrame(b);
  if (word == "STOPF") {
    frmRun->butSendStopClick();
    return ipc::kDone;
  }
  if (word == "SHOW") {
    frmMain->show();
    return ipc::kDone;
  }
  if (word == "HIDE") {
    frmMain->hide();
    return ipc::kDone;
  }
  if (word == "FEXISTS") return FrameExists(b);
  if (word == "FSENT") return FrameSentFlag(b);
  if (word == "FREAD") return FrameRead(b);
  if (word == "CLRBUF") return ClearBuffers();
  if (word == "DLLTRACES") {
    frmRun->panDLLTraces->show();
    return ipc::kDone;
  }
  if (word == "IDREAD") return IdRead(b);
  return ipc::kUnknownCommand;
}

// Enables the timer again however the tick ends, unless the window closed meanwhile.
struct TimerRestart {
  TfrmMain& main;
  ~TimerRestart() {
    if (!main.Closed && main.SharedMemory) main.tmrIPC->start();
  }
};

}  // namespace

bool TfrmMain::SetUpIpc() {
  const std::string name = platform::SharedMemoryPath(SharedMemoryName);
  IpcMapping = std::make_unique<platform::SharedMemory>();
  std::string error;
  bool mapped = false;
  if (toolkit::FirstArgument() == "+IPC+SIMU" &&
      IpcMapping->Create(name, sizeof(IpcBlock), &error)) {
    ipc::StoreStatus(*static_cast<IpcBlock*>(IpcMapping->Data()), ipc::kDone);
    mapped = true;
  }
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
    // Without a window a peer has nobody to read the box: the reason goes to standard error too.
    std::fprintf(stderr, "%s (%s)\n", message.c_str(), error.c_str());
    toolkit::ShowMessage(message);
    close();
    if (!Closed) FormClose();
    return false;
  }
  if (toolkit::HasSwitch("+IPC+SIMU")) frmDebug->show();
  SharedMemory = static_cast<IpcBlock*>(IpcMapping->Data());
  tmrIPC->start();
  return true;
}

void TfrmMain::tmrIPCTimer() {
  tmrIPC->stop();
  TimerRestart restart{*this};
  IpcBlock& b = *SharedMemory;
  const std::uint8_t status = ipc::LoadStatus(b);
  if (status == ipc::kClear) {
    ipc::StoreStatus(b, ipc::kDone);
    return;
  }
  if (status != ipc::kPosted) return;
  const std::string word = ipc::ReadText(b.Command);
  Trace(word);
  int result = ipc::kFailed;
  try {
    result = Execute(word, b);
  } catch (...) {
    result = ipc::kFailed;
  }
  Trace("  =" + std::to_string(result));
  ipc::StoreStatus(b, static_cast<std::uint8_t>(result));
}
