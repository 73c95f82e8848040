// The command routines shared by the IPC server and the library's API.
#include "app/ipc_commands.h"

#include <algorithm>
#include <string>

#include "app/ipc_texts.h"
#include "app/tfrm_main.h"
#include "model/configuration.h"
#include "platform/ipc_block.h"
#include "session/run_engine.h"
#include "session/run_session.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace ipc {
namespace {

using toolkit::ToQ;
using RunState = RunSession::RunState;

constexpr int kReadyRounds = 200;  // of 10 ms: how long SENDF and FEXISTS wait for the sender

std::string Entry(const std::vector<std::string>& list, std::size_t i) {
  return i < list.size() ? list[i] : std::string();
}

// The run, or null once the windows are gone (a wait lets the message loop run, and the main
// window may close in it).
RunSession* Session(TfrmMain& main) {
  return main.Session();
}

// The manual sender is ready: a manual run is active and between two frames. State 1 of the
// other modes is another step (a script's next line, an EMC run's configuration upload), and
// the state a stopped run left means nothing.
bool ManualReady(const RunSession& run) {
  return run.Running && run.Settings.RunMode == LFMode::Manual && run.iStateLF == lf::kManualReady;
}

// SENDF and FEXISTS: the manual sender must be ready within about 2 s.
bool WaitManualReady(TfrmMain& main) {
  for (int round = 0;; ++round) {
    const RunSession* run = Session(main);
    if (!run) return false;
    if (ManualReady(*run)) return true;
    if (round >= kReadyRounds) return false;
    toolkit::SleepPumping(10);
  }
}

// The frame of the block chosen as the manual request's; false when its name is unknown.
bool SelectFrame(RunSession& run, IpcBlock& b, FrameInputs inputs) {
  const int count = b.ByteIn1;
  const int interframe = b.ByteIn2;
  // 0 leaves the manual panel's duration as it is.
  const int duration = inputs == FrameInputs::All ? b.ByteIn3 + 256 * b.ByteIn4 : 0;
  return run.SelectManualFrame(ReadText(b.StringIn1), count, interframe, duration) == 0;
}

}  // namespace

bool RunBusy(TfrmMain& main) {
  const RunSession& run = *Session(main);
  return run.State != RunState::Idle || run.Running;
}

int Load(TfrmMain& main, IpcBlock& b) {
  const std::string path = ReadText(b.StringIn1);
  if (RunBusy(main) || path.empty()) return kFailed;
  // Nothing at the path fails without a word; a file that cannot be read or is no configuration
  // is refused as the menu refuses it, and the configuration in use stays.
  return main.LoadConfiguration(path, /*fileNeeded=*/true) ? kDone : kFailed;
}

int Run(TfrmMain& main, std::optional<model::RunConfLFMode> mode) {
  if (RunBusy(main)) return kFailed;
  if (mode) {
    model::Configuration& config = main.Config();
    config.runConf.lfMode = static_cast<int>(*mode);
    config.Changed(model::Section::RunConf);
  }
  if (Session(main)->StartRun() != 0) return kFailed;
  const RunSession* run = Session(main);
  return run && run->Running ? kDone : kFailed;
}

int IdFilter(TfrmMain& main, IpcBlock& b) {
  // As sent: the edit's key filter is for typing, and an ID a conversion table shows ("Left")
  // is no hexadecimal text.
  const std::string ids = ReadText(b.StringIn1);
  model::Configuration& config = main.Config();
  config.runConf.ids = ids;
  config.runConf.idFilter = ids.empty() ? 0 : 1;
  config.Changed(model::Section::RunConf);
  return kDone;
}

int Stop(TfrmMain& main) {
  Session(main)->StopRun();
  return kDone;
}

int LfPower(TfrmMain& main, IpcBlock& b) {
  Session(main)->SetLevelPercent(b.ByteIn1);
  return kDone;
}

int StopFrame(TfrmMain& main) {
  Session(main)->StopManualFrame();
  return kDone;
}

int SendFrame(TfrmMain& main, IpcBlock& b, FrameInputs inputs) {
  if (!WaitManualReady(main)) return kFailed;
  RunSession* run = Session(main);
  const unsigned generation = run->RunGeneration;
  run->FrameSent = false;
  const bool known = SelectFrame(*run, b, inputs);
  if (inputs == FrameInputs::All) {
    run->SetManualParameter(0, ReadText(b.StringIn2));
    run->SetManualParameter(1, ReadText(b.StringIn3));
    run->SetManualParameter(2, ReadText(b.StringIn4));
  }
  toolkit::ProcessMessages();
  // The run may have stopped while the message loop ran, and the windows may be gone.
  run = Session(main);
  if (!known || !run || run->RunGeneration != generation || !ManualReady(*run)) return kFailed;
  if (!run->SendManualFrame()) return kFailed;  // nothing went out
  run->iStateLF = lf::kManualSending;
  return kDone;
}

int FrameExists(TfrmMain& main, IpcBlock& b, FrameInputs inputs) {
  if (!WaitManualReady(main)) return kFailed;
  b.ByteOut1 = SelectFrame(*Session(main), b, inputs) ? 1 : 0;
  return kDone;
}

bool FrameSent(TfrmMain& main) {
  return Session(main)->FrameSent;
}

std::vector<std::string>& ReadList1(TfrmMain& main) {
  return Session(main)->Engine->Rows.ReadList1;
}
std::vector<std::string>& ReadList2(TfrmMain& main) {
  return Session(main)->Engine->Rows.ReadList2;
}

void DropEntries(TfrmMain& main, std::size_t n) {
  for (std::vector<std::string>* list : {&ReadList1(main), &ReadList2(main)})
    list->erase(list->begin(), list->begin() + static_cast<long>(std::min(n, list->size())));
}

std::uint8_t WaitingEntries(TfrmMain& main) {
  return static_cast<std::uint8_t>(std::min(ReadList1(main).size(), IpcBlock::kSlots));
}

void WriteFirstEntry(TfrmMain& main, IpcBlock& b) {
  if (ReadList1(main).empty()) {
    b.StringOut1[0] = '\0';
    return;
  }
  WriteText(b.StringOut1, ReadList1(main).front());
  WriteText(b.StringOut2, Entry(ReadList2(main), 0));
}

int ClearBuffers(TfrmMain& main) {
  ReadList1(main).clear();
  ReadList2(main).clear();
  return kDone;
}

int IdRead(TfrmMain& main, IpcBlock& b) {
  b.ByteOut1 = 0;
  b.StringOut1[0] = '\0';
  b.StringOut2[0] = '\0';
  if (!ReadList1(main).empty()) {
    const std::string row = ReadList1(main).front();
    DropEntries(main, 1);
    if (const std::optional<std::string> found = RowId(row)) {
      const std::string& id = *found;
      WriteText(b.StringOut1, id);
      WriteText(b.StringOut2, row);
      b.ByteOut1 = 1;
      Session(main)->SetManualParameter(0, id + "h");
    }
  }
  if (b.ByteOut1 == 1) {
    // The same telegram repeated by the sensor: what comes in the next 400 ms is dropped.
    for (int k = 0; k < 20; ++k) {
      toolkit::SleepPumping(20);
      if (Session(main) && !ReadList1(main).empty()) DropEntries(main, 1);
    }
  } else {
    b.StringOut1[0] = '\0';
  }
  return kDone;
}

}  // namespace ipc
