// The LF emission of a run: the state machine of each run mode on tmrLF, the manual sender and
// the LF script.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "boardlink/boards.h"
#include "frames/core/chip_encoder.h"
#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/lf_limits.h"
#include "frames/core/lf_script.h"
#include "model/configuration.h"
#include "run/image_index.h"
#include "run/tfrm_run.h"
#include "run/tfrm_run_engine.h"
#include "runconf/core/run_conf_check.h"
#include "session/run_host.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/list_text.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;
using toolkit::ToQ;

namespace {

constexpr int kTickMs = 50;  // tmrLF's interval, allowed for by the cyclic ON and OFF times
constexpr int kScriptVariables = 16;

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A script parameter that must be an integer; the script ends on anything else.
struct ScriptError {
  std::string text;
};

int ScriptInteger(const std::string& text) {
  if (const std::optional<int> v = ::ScriptInteger(text)) return *v;
  throw ScriptError{ScriptIntegerFault(text)};
}

// The first of the LF frame table's names equal to name, or -1.
int FrameByName(const TLFFrameTable& table, const std::string& name) {
  for (int i = 0;; ++i) {
    const TLFEMI* entry = table.LFFrameEntryAt(i);
    if (!entry) return -1;
    if (entry->FrameName == name) return i;
  }
}

}  // namespace

// ---- The tick ----

void TfrmRun::tmrLFTimer() {
  const RunTimerGuard rearm(*this, tmrLF);
  if (!session_.Running) return;
  // A box that is gone ends the run before any step is taken, sent or judged.
  if (session_.CheckBoxPorts()) return;
  // A level waiting for its answer holds every emission.
  for (const toolkit::TForm* w : {host_.LFConfirmWindow(), host_.LFStopWindow()})
    if (w && w->isVisible()) return;
  switch (session_.Settings.RunMode) {
    case LFMode::Manual:
      ManualTick();
      break;
    case LFMode::Script:
      ScriptTick();
      break;
    case LFMode::CyclicBroadcast:
      BroadcastTick();
      break;
    case LFMode::CyclicIndividual:
      IndividualTick();
      break;
    case LFMode::EMC:
    case LFMode::TSTLF:
      EMCTick();
      break;
    default:
      break;
  }
}

void TfrmRun::ShowElapsed(QLabel* label) {
  TickTime = NowMs();
  const std::int64_t s = std::max<std::int64_t>(TickTime - RunStartTime, 0) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%02dh %02dmn %02dsec", static_cast<int>((s / 3600) % 24),
                static_cast<int>((s / 60) % 60), static_cast<int>(s % 60));
  label->setText(QString::fromLatin1(text));
}

std::int64_t TfrmRun::PhaseElapsed() const {
  return TickTime - PhaseStart;
}

bool TfrmRun::EndBurst() {
  const unsigned generation = session_.RunGeneration;
  const std::uint8_t end = 0xFF;
  boardlink::TxLink& tx = boards_.Tx();
  tx.Write({&end, 1});
  for (int round = 0; round < 1000; ++round) {
    if (!tx.IsOpen()) return true;
    const int b = tx.ReadByte();
    if (b == 0xFF) return true;
    if (b == 0xFE) ++SentFrameCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    toolkit::ProcessMessages();
    if (session_.RunGeneration != generation) return false;
  }
  tx.PulseRts();
  return true;
}

bool TfrmRun::TxLinkIdle() const {
  switch (session_.Settings.RunMode) {
    case LFMode::Manual:
      return iStateLF == lf::kManualReady;
    case LFMode::Script:
      return iStateLF != lf::kScriptEmission &&
             !(iStateLF == lf::kScriptStopRequested && session_.LFLampLit);
    case LFMode::CyclicBroadcast:
    case LFMode::CyclicIndividual:
      return iStateLF == lf::kCyclicStart || iStateLF == lf::kCyclicOff;  // between two bursts
    default:
      return false;
  }
}

// ---- Manual mode ----

void TfrmRun::ManualTick() {
  switch (iStateLF) {
    case lf::kManualStart:
      ManualSendRequest = false;
      iStateLF = lf::kManualReady;
      break;
    case lf::kManualReady:
      if (ManualSendRequest) {
        ManualSendRequest = false;
        if (SendManualFrame()) iStateLF = lf::kManualSending;
      }
      break;
    case lf::kManualSending: {
      bool ended = !session_.Settings.Hardware.TxEnabled;
      for (int b; !ended && (b = boards_.Tx().ReadByte()) >= 0;)
        if (b == 0xFF) ended = true;
      if (!ended) break;
      FrameSent = true;
      butSend->setEnabled(true);
      session_.SetLFLamp(false);
      if (session_.Settings.Hardware.TxEnabled && !panDLLTraces->isHidden())
        lstTraces->addItem(QStringLiteral("  LF Frame stopped"));
      iStateLF = lf::kManualReady;
      break;
    }
    default:
      break;
  }
}

void TfrmRun::butSendClick() {
  if (!session_.ManualFrame.Frame.empty()) ManualSendRequest = true;
}

bool TfrmRun::SendManualFrame() {
  FrameSent = false;
  ManualSendRequest = false;
  ManualFrameRequest& request = session_.ManualFrame;
  if (request.Frame.empty()) return false;
  butSend->setEnabled(false);
  butSend->repaint();
  // Nothing went out: the sender is ready again at once.
  auto notSent = [this] {
    session_.SetLFLamp(false);
    butSendStop->hide();
    butSend->setEnabled(true);
    return false;
  };
  auto refused = [&](const char* what, const std::string& why) {
    LogAdd(std::string(what) + " not sent: " + why);
    return notSent();
  };
  const int idx = request.FrameIndex();
  TLFEMI* entry = idx >= 0 ? LFFrameEntryAt(idx) : nullptr;
  if (!entry) return notSent();
  if (!entry->IsData) {
    const auto duration = toolkit::ParseInteger(toolkit::TrimBlanks(request.Duration));
    if (!duration) {
      toolkit::ShowMessage("'" + request.Duration + "' is not a valid integer value");
      return notSent();
    }
    if (std::string why = session_.LFCarrierRefusal(*duration); !why.empty())
      return refused("LF carrier", why);
    if (session_.Settings.Hardware.TxEnabled) SendLFCarrier(*duration);
    session_.SetLFLamp(true);
    return true;
  }
  int count = 0;
  if (request.Count != "Cont")
    count = toolkit::ParseInteger(toolkit::TrimBlanks(request.Count)).value_or(1);
  count = std::clamp(count, 0, kMaxLFCount);
  request.Count = count == 0 ? std::string("Cont") : std::to_string(count);
  if (count == 0) butSendStop->show();
  int interframe = toolkit::ParseInteger(toolkit::TrimBlanks(request.Interframe)).value_or(1);
  interframe = std::clamp(interframe, 0, kMaxLFInterframe);
  request.Interframe = std::to_string(interframe);
  ShowManualRequest();

  // Taken now: a message box of the encoder lets the user edit the panel.
  const std::array<std::string, 3> values = request.Parameters;
  ApplyFrameParameters(idx, values[0], values[1], values[2]);
  if (entry->SendChips.empty()) return notSent();  // the encoder's fault was shown
  entry->CommandText = BuildLFFrameCommand(idx);
  if (std::string why = session_.LFFrameRefusal(idx, count, interframe); !why.empty())
    return refused("LF frame", why);
  session_.SetLFLamp(true);
  if (session_.Settings.Hardware.TxEnabled)
    SendLFFrame(idx, count, interframe);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (std::size_t k = 0; k < 3; ++k) entry->ParamValue[k] = request.Parameters[k];
  return true;
}

void TfrmRun::cboManualFramesChange() {
  ManualPanelEdited();  // the user's choice
  const int idx = cboManualFrames->currentIndex();
  const TLFEMI* entry = idx >= 0 ? LFFrameEntryAt(idx) : nullptr;
  if (!entry) return;
  const bool data = entry->IsData != 0;
  for (QWidget* w :
       std::initializer_list<QWidget*>{lblNFrame, cboNFrame, lblInterFrame, cboInterFrame})
    w->setVisible(data);
  for (QWidget* w : std::initializer_list<QWidget*>{lblDuration, txtDuration, lblDurationUnit})
    w->setVisible(!data);
  for (std::size_t k = 0; k < 3; ++k) {
    const bool used = entry->ParamCount > static_cast<int>(k);
    lblParam[k]->setVisible(used);
    txtParam[k]->setVisible(used);
    lblParam[k]->setText(ToQ(entry->ParamName[k] + ":"));
    session_.ManualFrame.Parameters[k] = entry->ParamValue[k];
    txtParam[k]->setText(ToQ(entry->ParamValue[k]));
  }
}

// ---- Script mode ----

void TfrmRun::ScriptEnded() {
  ScriptReExec = true;
  butReExecStop->setText(QStringLiteral("Re-Exec"));
  butReExecStop->setToolTip(QStringLiteral("Execute another time the script"));
}

void TfrmRun::ScriptTick() {
  ShowElapsed(lblSCRIPTElapsed);
  const unsigned generation = session_.RunGeneration;
  try {
    switch (iStateLF) {
      case lf::kScriptStart:
        ScriptLine = 0;
        ScriptLineCount = static_cast<int>(config_.lfConf.Script.size());
        ScriptReExec = false;
        butReExecStop->setText(QStringLiteral("Stop"));
        butReExecStop->setToolTip(QStringLiteral("Stop script execution"));
        iStateLF = lf::kScriptNextLine;
        [[fallthrough]];
      case lf::kScriptNextLine:
        RunScriptLine();
        break;
      case lf::kScriptDelay:
        if (PhaseElapsed() >= ScriptWaitMs) {
          ++ScriptLine;
          iStateLF = lf::kScriptNextLine;
        }
        break;
      case lf::kScriptEmission:
        if (!session_.Settings.Hardware.TxEnabled) {
          ++ScriptLine;
          session_.SetLFLamp(false);
          iStateLF = lf::kScriptNextLine;
          break;
        }
        // The first end of emission moves the script on; what follows waits for the next line.
        for (int b; (b = boards_.Tx().ReadByte()) >= 0;) {
          if (b != 0xFF) continue;
          ++ScriptLine;
          session_.SetLFLamp(false);
          iStateLF = lf::kScriptNextLine;
          break;
        }
        break;
      case lf::kScriptStopRequested: {
        bool ended = !session_.LFLampLit;
        for (int b; !ended && (b = boards_.Tx().ReadByte()) >= 0;)
          if (b == 0xFF) ended = true;
        if (!boards_.Tx().IsOpen()) ended = true;
        if (!ended) break;
        if (session_.LFLampLit) {
          butSend->setEnabled(true);
          session_.SetLFLamp(false);
        }
        ScriptEnded();
        butReExecStop->setEnabled(true);
        iStateLF = lf::kScriptEnded;
        break;
      }
      case lf::kScriptWaitIn:
        if ((session_.Engine->Acq.TriggerHigh ? 1 : 0) == WaitInLevel) {
          ++ScriptLine;
          iStateLF = lf::kScriptNextLine;
        }
        break;
      case lf::kScriptIdStop: {
        const bool seen = session_.Engine->Rows.AwaitedIdSeen;
        const bool timeUp = PhaseElapsed() >= ScriptWaitMs;
        if (!(seen && IdStopAbort) && !timeUp) break;
        if (!(seen && IdStopAbort) && !seen && IdStopReport) {
          EventRow event;
          event.RowText = TimePrefix(nullptr);
          AppendAttribute(event.RowText, "ID", session_.Engine->Rows.AwaitedId);
          AppendAttribute(event.RowText, "Desc", "No frame received");
          WriteEventRow(event);
        }
        ++ScriptLine;
        iStateLF = lf::kScriptNextLine;
        break;
      }
      default:
        break;
    }
  } catch (const ScriptError& e) {
    if (session_.RunGeneration != generation) return;
    toolkit::ShowMessage("Script line [" + std::to_string(ScriptLine + 1) + "] : " + e.text);
    ScriptLine = ScriptLineCount;
  }
  if (session_.RunGeneration != generation || iStateLF == lf::kScriptEnded) return;
  if (ScriptLine >= ScriptLineCount) {
    ScriptEnded();
    lblSCRIPTCommande->setText(QStringLiteral("END"));
    iStateLF = lf::kScriptEnded;
  }
}

void TfrmRun::RunScriptLine() {
  // The line as the script editor holds it now: one moved or edited during the run is run in
  // its new place and form. Lines deleted meanwhile end the script where the list ends.
  const std::vector<std::string>& script = config_.lfConf.Script;
  if (ScriptLine < 0 || ScriptLine >= static_cast<int>(script.size())) {
    ScriptLine = ScriptLineCount;
    return;
  }
  const std::string line = script[static_cast<std::size_t>(ScriptLine)];
  const ::ScriptLine parsed = SplitScriptLine(line, 3);
  const std::string& command = parsed.command;
  const std::vector<std::string>& p = parsed.params;

  std::string shown = line;
  std::replace(shown.begin(), shown.end(), ';', ' ');
  lblSCRIPTCommande->setText(ToQ("[" + std::to_string(ScriptLine + 1) + "] " + shown));
  lblSCRIPTCommande->repaint();

  if (command == "DELAY") {
    ScriptWaitMs = ScriptInteger(p[0]);
    PhaseStart = NowMs();
    TickTime = PhaseStart;
    iStateLF = lf::kScriptDelay;
  } else if (command == "LEVEL") {
    SetLFLevelPercent(ScriptInteger(p[0]));
    ++ScriptLine;
  } else if (command == "IDSTART") {
    session_.Engine->Rows.AwaitedId = p[0];
    session_.Engine->Rows.AwaitedIdSeen = false;
    ++ScriptLine;
  } else if (command == "IDSTOP") {
    ScriptWaitMs = ScriptInteger(p[0]);
    IdStopAbort = !p[1].empty() && p[1][0] == 'Y';
    IdStopReport = !p[2].empty() && p[2][0] == 'Y';
    PhaseStart = NowMs();
    TickTime = PhaseStart;
    iStateLF = lf::kScriptIdStop;
  } else if (command == "SENDF" || command == "SENDCW") {
    const int i = FrameByName(lfFrames_, p[0]);
    if (i < 0) {
      toolkit::ShowMessage(p[0] + " description not found");
      ScriptLine = ScriptLineCount;
      return;
    }
    std::string refusal;
    if (command == "SENDF") {
      const int count = ScriptInteger(p[1]);
      const int interframe = ScriptInteger(p[2]);
      if (count < kMinScriptCount || count > kMaxLFCount) {
        refusal = "the count must be " + std::to_string(kMinScriptCount) + " to " +
                  std::to_string(kMaxLFCount) + " in a script, not " + std::to_string(count);
      } else {
        BuildScriptFrameChips(i);
        LFFrameEntryAt(i)->CommandText = BuildLFFrameCommand(i);
        refusal = SendLFFrame(i, count, interframe);
      }
    } else {
      refusal = SendLFCarrier(ScriptInteger(p[1]));
    }
    if (!refusal.empty()) {
      // Nothing is under way: the script ends here rather than wait for the board.
      LogAdd("Script line [" + std::to_string(ScriptLine + 1) +
             "] : " + (command == "SENDF" ? "LF frame" : "LF carrier") + " not sent: " + refusal +
             "; the script ends");
      ScriptLine = ScriptLineCount;
      return;
    }
    session_.SetLFLamp(true);
    iStateLF = lf::kScriptEmission;
  } else if (command == "SET") {
    auto* names = ScriptVariableNames.data();
    const auto held = names + ScriptVariableCount;
    if (auto* n = std::find(names, held, p[0]); n != held) {
      ScriptVariableValues[static_cast<std::size_t>(n - names)] = p[1];
    } else if (ScriptVariableCount < kScriptVariables) {
      ScriptVariableNames[static_cast<std::size_t>(ScriptVariableCount)] = p[0];
      ScriptVariableValues[static_cast<std::size_t>(ScriptVariableCount)] = p[1];
      ++ScriptVariableCount;
    } else {
      toolkit::ShowMessage("No room for the script variable " + p[0] + " (16 at most)");
    }
    ++ScriptLine;
  } else if (command == "END") {
    ScriptLine = ScriptLineCount;
  } else if (command == "RESTART") {
    ScriptLine = 0;
    iStateLF = lf::kScriptStart;
  } else if (command == "WAITIN") {
    WaitInLevel = ScriptInteger(p[0]);
    iStateLF = lf::kScriptWaitIn;
  } else {
    ++ScriptLine;  // COMMENT, and words no script command has
  }
}

std::string TfrmRun::ScriptVariableValue(const std::string& name) const {
  for (int i = 0; i < ScriptVariableCount; ++i)
    if (ScriptVariableNames[static_cast<std::size_t>(i)] == name)
      return ScriptVariableValues[static_cast<std::size_t>(i)];
  return {};
}

void TfrmRun::BuildScriptFrameChips(int frameIndex) {
  TLFEMI* entry = LFFrameEntryAt(frameIndex);
  if (!entry) return;
  const ScriptChips chips =
      ScriptFrameChips(entry->Chips, entry->Inverted == 1,
                       [this](const std::string& name) { return ScriptVariableValue(name); });
  for (const std::string& message : chips.messages) toolkit::ShowMessage(message);
  entry->SendChips = chips.chips;
}

void TfrmRun::butReExecStopClick() {
  if (!ScriptReExec) {
    butReExecStop->setEnabled(false);
    lblSCRIPTCommande->setText(QStringLiteral("STOP"));
    iStateLF = lf::kScriptStopRequested;
  } else {
    ScriptReExec = false;
    butReExecStop->setText(QStringLiteral("Stop"));
    iStateLF = lf::kScriptStart;
  }
}

void TfrmRun::butViewScriptClick() {
  lstScriptView->clear();
  const std::vector<std::string> lines = config_.lfConf.Script;
  for (std::size_t n = 0; n < lines.size(); ++n) {
    std::string line = lines[n];
    if (const auto semi = line.find(';'); semi != std::string::npos) line[semi] = ' ';
    lstScriptView->addItem(ToQ("[" + std::to_string(n + 1) + "] " + line));
  }
  panViewScript->show();
  panViewScript->raise();
}

// ---- Cyclic modes ----

// Every cycle would send the same refused command: the run stops with the reason.
void TfrmRun::CyclicSendRefused(bool data, const std::string& refusal) {
  LogAdd(std::string(data ? "LF frame" : "LF carrier") + " not sent: " + refusal +
         "; the run stops");
  StopRun();
  LogShow();
}

// The OFF time of both cyclic modes; the next cycle starts at its end.
void TfrmRun::OffPhaseTick(const TCYCLIC& c) {
  if (PhaseElapsed() + kTickMs >= c.OffMs) {
    ++CyclicCycle;
    iStateLF = lf::kCyclicStart;
  }
}

void TfrmRun::BroadcastTick() {
  ShowElapsed(lblBRODElapsed);
  SentFrameCount += CountTxSentFrames();
  lblBRODSentFrames->setText(QString::number(SentFrameCount));
  TCYCLIC& c = CyclicList;
  switch (iStateLF) {
    case lf::kCyclicStart: {
      lblBRODCycle->setText(QString::number(CyclicCycle));
      session_.SetLFLamp(true);
      TLFEMI* entry = LFFrameEntryAt(c.FrameIndex);
      if (!entry) break;
      std::string refusal;
      if (entry->IsData) {
        entry->SendChips = entry->Chips;
        entry->CommandText = BuildLFFrameCommand(c.FrameIndex);
        refusal = SendLFFrame(c.FrameIndex, 0, c.InterFrame);
        iStateLF = lf::kCyclicOn;
      } else {
        refusal = SendLFCarrier(c.OnMs);
        iStateLF = lf::kCyclicOnCarrier;
      }
      if (!refusal.empty()) return CyclicSendRefused(entry->IsData, refusal);
      PhaseStart = NowMs();
      break;
    }
    case lf::kCyclicOn:
      if (PhaseElapsed() + kTickMs >= c.OnMs) {
        if (!EndBurst()) return;
        session_.SetLFLamp(false);
        PhaseStart = NowMs();
        iStateLF = lf::kCyclicOff;
      }
      break;
    case lf::kCyclicOff:
      OffPhaseTick(c);
      break;
    case lf::kCyclicOnCarrier: {
      // The board ends the carrier itself after its time; a board that never says so is reset.
      const unsigned generation = session_.RunGeneration;
      const std::int64_t deadline = PhaseStart + c.OnMs + 1000;
      bool ended = false;
      while (!ended && boards_.Tx().IsOpen()) {
        ShowElapsed(lblBRODElapsed);
        if (TickTime > deadline) {
          boards_.Tx().PulseRts();
          break;
        }
        const int b = boards_.Tx().ReadByte();
        if (b == 0xFE) ++SentFrameCount;
        ended = b == 0xFF;
        if (b < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        toolkit::ProcessMessages();
        if (session_.RunGeneration != generation) return;
      }
      session_.SetLFLamp(false);
      PhaseStart = NowMs();
      iStateLF = lf::kCyclicOff;
      break;
    }
    default:
      break;
  }
}

void TfrmRun::IndividualTick() {
  ShowElapsed(lblINDElapsed);
  SentFrameCount += CountTxSentFrames();
  lblINDSentFrames->setText(QString::number(SentFrameCount));
  TCYCLIC& c = CyclicList;
  switch (iStateLF) {
    case lf::kCyclicStart: {
      lblINDCycle->setText(QString::number(CyclicCycle));
      const std::string id = c.Ids[static_cast<std::size_t>(std::clamp(c.IdIndex, 0, 99))];
      lblCurrentID->setText(ToQ("[" + std::to_string(c.IdIndex + 1) + "] " + id));
      session_.SetLFLamp(true);
      if (ApplyFrameParameters(c.FrameIndex, id + "h", "", "") != 0) {
        StopRun();
        return;
      }
      LFFrameEntryAt(c.FrameIndex)->CommandText = BuildLFFrameCommand(c.FrameIndex);
      if (std::string refusal = SendLFFrame(c.FrameIndex, 0, c.InterFrame); !refusal.empty())
        return CyclicSendRefused(true, refusal);
      PhaseStart = NowMs();
      iStateLF = lf::kCyclicOn;
      break;
    }
    case lf::kCyclicOn:
      if (PhaseElapsed() + kTickMs >= c.OnMs) {
        session_.SetLFLamp(false);
        if (!EndBurst()) return;
        if (++c.IdIndex >= c.IdCount) {
          c.IdIndex = 0;
          PhaseStart = NowMs();
          iStateLF = lf::kCyclicOff;
        } else {
          iStateLF = lf::kCyclicStart;
        }
      }
      break;
    case lf::kCyclicOff:
      OffPhaseTick(c);
      break;
    default:
      break;
  }
}
