// The command routines shared by the IPC server and the library's API.
#include "app/ipc_commands.h"

#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/tfrm_main.h"
#include "model/configuration.h"
#include "platform/ipc_block.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace ipc {
namespace {

using toolkit::ToQ;
using RunState = TfrmRun::RunState;

constexpr int kReadyRounds = 200;  // of 10 ms: how long SENDF and FEXISTS wait for the sender
constexpr int kManualReady = 1;    // iStateLF of the manual mode
constexpr int kManualSending = 2;

std::string Entry(const std::vector<std::string>& list, std::size_t i) {
  return i < list.size() ? list[i] : std::string();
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

// SENDF and FEXISTS: the manual sender must be ready within about 2 s.
bool WaitManualReady() {
  for (int round = 0; frmRun->iStateLF != kManualReady; ++round) {
    if (round >= kReadyRounds) return false;
    toolkit::SleepPumping(10);
  }
  return true;
}

// The frame of the block chosen in the manual panel; false when its name is unknown.
bool SelectFrame(IpcBlock& b, FrameInputs inputs) {
  const int count = b.ByteIn1;
  const int interframe = b.ByteIn2;
  // 0 leaves the manual panel's duration as it is.
  const int duration = inputs == FrameInputs::All ? b.ByteIn3 + 256 * b.ByteIn4 : 0;
  return frmRun->SelectManualFrame(ReadText(b.StringIn1), count, interframe, duration) == 0;
}

}  // namespace

bool RunBusy() {
  return frmRun->State != RunState::Idle || frmRun->Running;
}

int Load(IpcBlock& b) {
  const std::string path = ReadText(b.StringIn1);
  std::error_code ec;
  if (RunBusy() || path.empty() || !std::filesystem::is_regular_file(path, ec)) return kFailed;
  frmMain->ConfigurationName = path;
  frmMain->ConfigurationFile(path, 2);
  frmMain->NoConfiguration = false;
  return kDone;
}

int Run(std::optional<model::RunConfLFMode> mode) {
  if (RunBusy()) return kFailed;
  if (mode) {
    model::Configuration& config = frmMain->Config();
    config.runConf.lfMode = static_cast<int>(*mode);
    config.Changed(model::Section::RunConf);
  }
  if (frmRun->StartRun() != 0) return kFailed;
  return frmRun->Running ? kDone : kFailed;
}

int IdFilter(IpcBlock& b) {
  const std::string ids = IdListText(ReadText(b.StringIn1));
  model::Configuration& config = frmMain->Config();
  config.runConf.ids = ids;
  config.runConf.idFilter = ids.empty() ? 0 : 1;
  config.Changed(model::Section::RunConf);
  return kDone;
}

int Stop() {
  frmRun->StopRun();
  return kDone;
}

int LfPower(IpcBlock& b) {
  frmRun->SetLFLevelPercent(b.ByteIn1);
  return kDone;
}

int StopFrame() {
  frmRun->StopManualFrame();
  return kDone;
}

int SendFrame(IpcBlock& b, FrameInputs inputs) {
  if (!WaitManualReady()) return kFailed;
  const unsigned generation = frmRun->RunGeneration;
  frmRun->FrameSent = false;
  const bool known = SelectFrame(b, inputs);
  if (inputs == FrameInputs::All) {
    frmRun->SetManualParameter(0, ReadText(b.StringIn2));
    frmRun->SetManualParameter(1, ReadText(b.StringIn3));
    frmRun->SetManualParameter(2, ReadText(b.StringIn4));
  }
  toolkit::ProcessMessages();
  // The run may have stopped while the message loop ran.
  if (!known || frmRun->RunGeneration != generation || frmRun->iStateLF != kManualReady)
    return kFailed;
  if (!frmRun->SendManualFrame()) return kFailed;  // nothing went out
  frmRun->iStateLF = kManualSending;
  return kDone;
}

int FrameExists(IpcBlock& b, FrameInputs inputs) {
  if (!WaitManualReady()) return kFailed;
  b.ByteOut1 = SelectFrame(b, inputs) ? 1 : 0;
  return kDone;
}

bool FrameSent() {
  return frmRun->FrameSent;
}

std::vector<std::string>& ReadList1() {
  return frmRun->Engine->Rows.ReadList1;
}
std::vector<std::string>& ReadList2() {
  return frmRun->Engine->Rows.ReadList2;
}

void DropEntries(std::size_t n) {
  for (std::vector<std::string>* list : {&ReadList1(), &ReadList2()})
    list->erase(list->begin(), list->begin() + static_cast<long>(std::min(n, list->size())));
}

std::uint8_t WaitingEntries() {
  return static_cast<std::uint8_t>(std::min(ReadList1().size(), IpcBlock::kSlots));
}

void WriteFirstEntry(IpcBlock& b) {
  if (ReadList1().empty()) {
    b.StringOut1[0] = '\0';
    return;
  }
  WriteText(b.StringOut1, ReadList1().front());
  WriteText(b.StringOut2, Entry(ReadList2(), 0));
}

int ClearBuffers() {
  ReadList1().clear();
  ReadList2().clear();
  return kDone;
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
      WriteText(b.StringOut1, id);
      WriteText(b.StringOut2, row);
      b.ByteOut1 = 1;
      frmRun->SetManualParameter(0, id + "h");
    }
  }
  if (b.ByteOut1 == 1) {
    // The same telegram repeated by the sensor: what comes in the next 400 ms is dropped.
    for (int k = 0; k < 20; ++k) {
      toolkit::SleepPumping(20);
      if (frmRun && frmRun->Engine && !ReadList1().empty()) DropEntries(1);
    }
  } else {
    b.StringOut1[0] = '\0';
  }
  return kDone;
}

}  // namespace ipc
