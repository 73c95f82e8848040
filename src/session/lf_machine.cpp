// The LF emission of a run's mode: the state machine of each mode on tmrLF, the manual sender
// and its request, and the end of a burst on the Tx board.
#include <algorithm>
#include <array>
#include <chrono>
#include <thread>

#include "boardlink/boards.h"
#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/lf_limits.h"
#include "model/configuration.h"
#include "session/run_host.h"
#include "session/run_session.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/number_text.h"

namespace {

constexpr int kTickMs = 50;  // tmrLF's interval, allowed for by the cyclic ON and OFF times

}  // namespace

// ---- The run's timers ----

RunSession::TimerHold::TimerHold(RunSession& session, toolkit::LoopTimer& timer)
    : session_(session), timer_(timer), generation_(session.RunGeneration) {
  // The timer stays stopped for the whole handler, so a tick that waits on the board and lets
  // messages run (EndBurst, the carrier wait) cannot be entered again. The run generation is
  // recorded at the start of the tick.
  timer_.Stop();
}

RunSession::TimerHold::~TimerHold() {
  // The timer is restarted only if the same run is still going. If a stop or a new run happened
  // during the tick, the timer is left as that run set it.
  if (session_.Running && session_.RunGeneration == generation_) timer_.Start();
}

// ---- The tick ----

void RunSession::tmrLFTimer() {
  // Held on every return path, so each early return below still re-arms the timer.
  const TimerHold rearm(*this, *tmrLF);
  if (!Running) return;
  // A box that is gone ends the run before any step is taken, sent or judged.
  if (CheckBoxPorts()) return;
  // A level waiting for its answer holds every emission.
  if (host_.LevelQuestionOpen()) return;
  // EMC and TSTLF share one machine; any other mode emits nothing.
  switch (Settings.RunMode) {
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

void RunSession::ReadElapsed() {
  // TickTime is the reading that PhaseElapsed measures from PhaseStart.
  TickTime = NowMs();
  Tell([](RunObserver& o) { o.ElapsedTimeChanged(); });
}

std::int64_t RunSession::PhaseElapsed() const {
  return TickTime - PhaseStart;
}

// Sends the end byte 0xFF and waits for the board to echo 0xFF, counting each 0xFE on the way as a
// sent frame. There are up to 1000 rounds of about 1 ms with messages let run. A closed port
// counts as ended, and no echo ends with an RTS reset. The result is false only when the run
// generation changed while messages ran. The caller must then return without touching the state.
bool RunSession::EndBurst() {
  const unsigned generation = RunGeneration;
  const std::uint8_t end = 0xFF;
  boardlink::TxLink& tx = boards_.Tx();
  tx.Write({&end, 1});
  for (int round = 0; round < 1000; ++round) {
    if (!tx.IsOpen()) return true;
    const int b = tx.ReadByte();
    if (b == 0xFF) return true;
    if (b == 0xFE) ++SentFrameCount;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    toolkit::LetMessagesRun();
    if (RunGeneration != generation) return false;
  }
  tx.PulseRts();
  return true;
}

// Tells whether nothing is being emitted in the current mode. EMC, TSTLF and any other mode always
// answer false.
bool RunSession::TxLinkIdle() const {
  switch (Settings.RunMode) {
    case LFMode::Manual:
      return iStateLF == lf::kManualReady;
    case LFMode::Script:
      return iStateLF != lf::kScriptEmission &&
             !(iStateLF == lf::kScriptStopRequested && LFLampLit);
    case LFMode::CyclicBroadcast:
    case LFMode::CyclicIndividual:
      return iStateLF == lf::kCyclicStart || iStateLF == lf::kCyclicOff;  // between two bursts
    default:
      return false;
  }
}

bool RunSession::BetweenManualFrames() const {
  return Settings.RunMode == LFMode::Manual && iStateLF == lf::kManualReady;
}

// ---- Manual mode ----

void RunSession::LFSenderChanged() {
  Tell([](RunObserver& o) { o.LFSenderChanged(); });
}

void RunSession::ManualRequestChanged() {
  Tell([](RunObserver& o) { o.ManualRequestChanged(); });
}

void RunSession::ManualTick() {
  switch (iStateLF) {
    // A request left from before the start is dropped.
    case lf::kManualStart:
      ManualSendRequest = false;
      iStateLF = lf::kManualReady;
      break;
    case lf::kManualReady:
      // The flag is consumed even when nothing goes out. The state moves to sending only when
      // SendManualFrame reports an emission.
      if (ManualSendRequest) {
        ManualSendRequest = false;
        if (SendManualFrame()) iStateLF = lf::kManualSending;
      }
      break;
    case lf::kManualSending: {
      // Without the Tx board nothing replies, so the frame ends at once. Otherwise every pending
      // byte is read this tick. If no 0xFF arrives, the state is kept and the next tick reads
      // again.
      bool ended = !Settings.Hardware.TxEnabled;
      for (int b; !ended && (b = boards_.Tx().ReadByte()) >= 0;)
        if (b == 0xFF) ended = true;
      if (!ended) break;
      FrameSent = true;
      ManualSendEnabled = true;
      LFSenderChanged();
      SetLFLamp(false);
      if (Settings.Hardware.TxEnabled)
        Tell([](RunObserver& o) { o.TraceLine("  LF Frame stopped"); });
      iStateLF = lf::kManualReady;
      break;
    }
    default:
      break;
  }
}

void RunSession::RequestManualSend() {
  // Without a chosen frame a request is never raised.
  if (!ManualFrame.Frame.empty()) ManualSendRequest = true;
}

bool RunSession::SendManualFrame() {
  FrameSent = false;
  ManualSendRequest = false;
  ManualFrameRequest& request = ManualFrame;
  if (request.Frame.empty()) return false;
  ManualSendEnabled = false;
  LFSenderChanged();
  // Nothing went out: the sender is ready again at once.
  auto notSent = [this] {
    SetLFLamp(false);
    ContinuousStopShown = false;
    ManualSendEnabled = true;
    LFSenderChanged();
    return false;
  };
  auto refused = [&](const char* what, const std::string& why) {
    LogAdd(std::string(what) + " not sent: " + why);
    return notSent();
  };
  const int idx = request.FrameIndex();
  TLFEMI* entry = idx >= 0 ? lfFrames_.LFFrameEntryAt(idx) : nullptr;
  if (!entry) return notSent();
  // An entry that is not data is a carrier. Its duration in ms is parsed, checked by
  // LFCarrierRefusal and then sent.
  if (!entry->IsData) {
    const auto duration = toolkit::ParseInteger(toolkit::TrimBlanks(request.Duration));
    if (!duration) {
      const std::string text = "'" + request.Duration + "' is not a valid integer value";
      Tell([&text](RunObserver& o) { o.MessageToShow(text); });
      return notSent();
    }
    if (std::string why = LFCarrierRefusal(*duration); !why.empty())
      return refused("LF carrier", why);
    if (Settings.Hardware.TxEnabled) SendLFCarrier(*duration);
    SetLFLamp(true);
    return true;
  }
  int count = 0;
  // "Cont" gives 0, meaning continuous; other text that is not a number gives 1. After clamping,
  // the request is written back normalised: "abc" becomes "1", and "0" or "-5" become "Cont".
  if (request.Count != "Cont")
    count = toolkit::ParseInteger(toolkit::TrimBlanks(request.Count)).value_or(1);
  count = std::clamp(count, 0, kMaxLFCount);
  request.Count = count == 0 ? std::string("Cont") : std::to_string(count);
  if (count == 0) {
    ContinuousStopShown = true;
    LFSenderChanged();
  }
  // An interframe that is not a number gives 1, clamped to 0..kMaxLFInterframe and shown back as
  // typed digits.
  int interframe = toolkit::ParseInteger(toolkit::TrimBlanks(request.Interframe)).value_or(1);
  interframe = std::clamp(interframe, 0, kMaxLFInterframe);
  request.Interframe = std::to_string(interframe);
  ManualRequestChanged();

  // Taken now: a message box of the encoder lets the user edit the request.
  const std::array<std::string, 3> values = request.Parameters;
  // This fills the entry's SendChips, which it leaves empty when the encoder refused a value.
  ApplyFrameParameters(idx, values[0], values[1], values[2]);
  if (entry->SendChips.empty()) return notSent();  // the encoder's fault was shown
  // The command is rebuilt from the new chips before the check, because LFFrameRefusal judges
  // CommandText.
  entry->CommandText = lfFrames_.BuildFrameCommand(idx);
  if (std::string why = LFFrameRefusal(idx, count, interframe); !why.empty())
    return refused("LF frame", why);
  SetLFLamp(true);
  if (Settings.Hardware.TxEnabled)
    SendLFFrame(idx, count, interframe);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Kept in the entry only once the frame went out, so TakeFrameParameters brings these values
  // back when the frame is chosen again.
  for (std::size_t k = 0; k < 3; ++k) entry->ParamValue[k] = request.Parameters[k];
  return true;
}

void RunSession::StopManualFrame() {
  ContinuousStopShown = false;
  LFSenderChanged();
  // The stop byte 0x00 is sent up to 5 times. Each time there is a wait of up to 50 × 10 ms, with
  // messages let run, for ManualTick to see the board's end and return to ready. After five
  // unanswered tries it simply returns.
  for (int attempt = 0; attempt < 5; ++attempt) {
    const std::uint8_t stop = 0x00;
    boards_.Tx().Write({&stop, 1});
    for (int round = 0; round < 50; ++round) {
      toolkit::WaitLettingMessagesRun(10);
      if (iStateLF == lf::kManualReady) return;
    }
    Tell([](RunObserver& o) { o.TraceLine("*********** Retry STOPF ************"); });
  }
}

void RunSession::TakeFrameParameters() {
  // With no chosen frame the request's parameters stay as typed.
  const int idx = ManualFrame.FrameIndex();
  if (const TLFEMI* entry = idx >= 0 ? lfFrames_.LFFrameEntryAt(idx) : nullptr)
    ManualFrame.Parameters = entry->ParamValue;
}

int RunSession::SelectManualFrame(const std::string& name, int count, int interframe,
                                  int duration) {
  // Refilling keeps the current frame when it is still a frame: an unknown name changes nothing.
  ManualFrameRequest& r = ManualFrame;
  std::vector<std::string> names;
  const std::string text = ItemNames(config_.lfConf.Frames);
  // The names are split at each CR or LF.
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    names.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  r.Frames = names;
  // A current frame that is no longer in the list is dropped.
  if (r.FrameIndex() < 0) r.Frame.clear();
  // The refilled list stands on the current frame, or on its first frame when none is current.
  if (const TLFEMI* entry = lfFrames_.LFFrameEntryAt(std::max(r.FrameIndex(), 0));
      entry && !r.Frames.empty())
    r.Parameters = entry->ParamValue;
  const std::string kept = r.Frame;
  r.Frame = name;
  // For an unknown name the kept frame is restored and 1 is returned; 0 means the frame was
  // chosen.
  if (r.FrameIndex() < 0) {
    r.Frame = kept;
    ManualRequestChanged();
    return 1;
  }
  TakeFrameParameters();
  // Only the low byte is kept, so 300 becomes 44. A duration of 0 keeps the previous one.
  r.Interframe = std::to_string(interframe & 0xFF);
  r.Count = std::to_string(count & 0xFF);
  if (duration != 0) r.Duration = std::to_string(duration);
  ManualRequestChanged();
  return 0;
}

void RunSession::ChooseManualFrame(int index) {
  ManualFrameRequest& r = ManualFrame;
  // Choosing the same frame again keeps the parameters as typed instead of reloading the stored
  // ones. An index outside Frames clears the choice.
  if (index == r.FrameIndex()) return;  // already the one chosen
  r.Frame = index >= 0 && index < static_cast<int>(r.Frames.size())
                ? r.Frames[static_cast<std::size_t>(index)]
                : std::string();
  TakeFrameParameters();
  ManualRequestChanged();
}

void RunSession::SetManualParameter(int index, const std::string& value) {
  // The index must be 0..2, for the three parameters of the request.
  ManualFrame.Parameters[static_cast<std::size_t>(index)] = value;
  ManualRequestChanged();
}

// ---- Cyclic modes ----

// Every cycle would send the same refused command: the run stops with the reason.
void RunSession::CyclicSendRefused(bool data, const std::string& refusal) {
  LogAdd(std::string(data ? "LF frame" : "LF carrier") + " not sent: " + refusal +
         "; the run stops");
  // Stops the run and then shows the log.
  StopRun();
  LogShow();
}

// Each tick of both cyclic modes reads the clock and counts the frames the board reported.
void RunSession::CountCyclicTick() {
  ReadElapsed();
  // Adds the frames the board reported since the last tick.
  SentFrameCount += CountTxSentFrames();
  Tell([](RunObserver& o) { o.SentFramesCounted(); });
}

// The OFF time of both cyclic modes; the next cycle starts at its end.
void RunSession::OffPhaseTick(const TCYCLIC& c) {
  // The switch comes one tick early, so the next start falls near the end of the OFF time rather
  // than up to 50 ms after it. With OffMs 500 it switches once 450 ms have passed.
  if (PhaseElapsed() + kTickMs >= c.OffMs) {
    ++CyclicCycle;
    iStateLF = lf::kCyclicStart;
  }
}

void RunSession::BroadcastTick() {
  CountCyclicTick();
  TCYCLIC& c = CyclicList;
  switch (iStateLF) {
    case lf::kCyclicStart: {
      Tell([](RunObserver& o) { o.CycleStarted(); });
      SetLFLamp(true);
      TLFEMI* entry = lfFrames_.LFFrameEntryAt(c.FrameIndex);
      // Without an entry the lit lamp and the start state remain, and the next tick tries again.
      if (!entry) break;
      std::string refusal;
      if (entry->IsData) {
        entry->SendChips = entry->Chips;
        entry->CommandText = lfFrames_.BuildFrameCommand(c.FrameIndex);
        // The frame goes out unparametrised with count 0, so it repeats until EndBurst stops it
        // after the ON time.
        refusal = SendLFFrame(c.FrameIndex, 0, c.InterFrame);
        iStateLF = lf::kCyclicOn;
      } else {
        // The carrier gets the ON time as its duration, and the board ends it by itself.
        refusal = SendLFCarrier(c.OnMs);
        iStateLF = lf::kCyclicOnCarrier;
      }
      if (!refusal.empty()) return CyclicSendRefused(entry->IsData, refusal);
      // The ON time counts from after the send, which waited for the board's reply.
      PhaseStart = NowMs();
      break;
    }
    case lf::kCyclicOn:
      if (PhaseElapsed() + kTickMs >= c.OnMs) {
        // A changed run generation means the run was stopped or restarted, so the lamp and state
        // are left to it.
        if (!EndBurst()) return;
        SetLFLamp(false);
        PhaseStart = NowMs();
        iStateLF = lf::kCyclicOff;
      }
      break;
    case lf::kCyclicOff:
      OffPhaseTick(c);
      break;
    case lf::kCyclicOnCarrier: {
      // The board ends the carrier itself after its time; a board that never says so is reset.
      const unsigned generation = RunGeneration;
      // The carrier is given its ON time plus 1 s of grace. The loop holds the tick, reads bytes
      // and sleeps 1 ms when none is there. A 0xFF ends the wait; past the deadline the board is
      // reset with RTS.
      const std::int64_t deadline = PhaseStart + c.OnMs + 1000;
      bool ended = false;
      while (!ended && boards_.Tx().IsOpen()) {
        ReadElapsed();
        if (TickTime > deadline) {
          boards_.Tx().PulseRts();
          break;
        }
        const int b = boards_.Tx().ReadByte();
        if (b == 0xFE) ++SentFrameCount;
        ended = b == 0xFF;
        if (b < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        toolkit::LetMessagesRun();
        if (RunGeneration != generation) return;
      }
      SetLFLamp(false);
      PhaseStart = NowMs();
      iStateLF = lf::kCyclicOff;
      break;
    }
    default:
      break;
  }
}

void RunSession::IndividualTick() {
  CountCyclicTick();
  TCYCLIC& c = CyclicList;
  switch (iStateLF) {
    case lf::kCyclicStart: {
      Tell([](RunObserver& o) { o.CycleStarted(); });
      // The index is clamped to 0..99, the places of Ids. The ID goes in as the first parameter
      // with "h" appended, so "1A2B" is encoded as "1A2Bh".
      const std::string id = c.Ids[static_cast<std::size_t>(std::clamp(c.IdIndex, 0, 99))];
      SetLFLamp(true);
      // An encoder fault, already shown by ApplyFrameParameters, stops the run.
      if (ApplyFrameParameters(c.FrameIndex, id + "h", "", "") != 0) {
        StopRun();
        return;
      }
      lfFrames_.LFFrameEntryAt(c.FrameIndex)->CommandText =
          lfFrames_.BuildFrameCommand(c.FrameIndex);
      if (std::string refusal = SendLFFrame(c.FrameIndex, 0, c.InterFrame); !refusal.empty())
        return CyclicSendRefused(true, refusal);
      PhaseStart = NowMs();
      iStateLF = lf::kCyclicOn;
      break;
    }
    case lf::kCyclicOn:
      if (PhaseElapsed() + kTickMs >= c.OnMs) {
        SetLFLamp(false);
        if (!EndBurst()) return;
        // Each ID gets one ON burst in turn, and the OFF time follows only the last one. With
        // IdCount 3 the cycle is id0, id1, id2, then OFF, and the index goes back to 0.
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
