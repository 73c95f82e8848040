// The LF script of a run in Script mode: one line at a time on the LF state machine, its
// waits, its frames and carriers, its variables.
#include <algorithm>

#include "boardlink/boards.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/lf_limits.h"
#include "frames/core/lf_script.h"
#include "model/configuration.h"
#include "run/core/decoder.h"
#include "run/core/event_row.h"
#include "session/run_engine.h"
#include "session/run_session.h"
#include "toolkit/core/hooks.h"

namespace {

// Capacity of the SET variables. Sixteen different names fit; a SET on a seventeenth new name
// shows a message, stores nothing, and the script still goes on to the next line.
constexpr int kScriptVariables = 16;

// A script parameter that must be an integer; the script ends on anything else.
struct ScriptError {
  std::string text;
};

// Returns the parameter's integer or throws ScriptError with the text of ScriptIntegerFault.
// ScriptTick catches it, shows it with the 1-based line number and ends the script.
int ScriptInteger(const std::string& text) {
  if (const std::optional<int> v = ::ScriptInteger(text)) return *v;
  throw ScriptError{ScriptIntegerFault(text)};
}

// The first of the LF frame table's names equal to name, or -1.
int FrameByName(const TLFFrameTable& table, const std::string& name) {
  // Counts up from 0 until LFFrameEntryAt returns null, so the table size is found by the scan.
  // With duplicate names, the lowest index wins.
  for (int i = 0;; ++i) {
    const TLFEMI* entry = table.LFFrameEntryAt(i);
    if (!entry) return -1;
    if (entry->FrameName == name) return i;
  }
}

}  // namespace

// With ScriptReExec set, the next ReExecStop restarts the script from kScriptStart instead of
// requesting a stop.
void RunSession::ScriptEnded() {
  ScriptReExec = true;
  LFSenderChanged();
}

// Each call moves the LF state machine by at most one step. kScriptNextLine runs one line through
// RunScriptLine. Each waiting state advances ScriptLine and returns to kScriptNextLine once its
// condition holds, so the next line runs on a later tick.
void RunSession::ScriptTick() {
  ReadElapsed();
  // If RunGeneration changes while this tick runs, neither the error message nor the END handling
  // below is applied to the new run.
  const unsigned generation = RunGeneration;
  auto show = [this](const std::string& text) {
    Tell([&text](RunObserver& o) { o.ScriptCommandShown(text); });
  };
  try {
    switch (iStateLF) {
      case lf::kScriptStart:
        ScriptLine = 0;
        // The count is fixed at start. Lines added during the run beyond it are not reached,
        // because the script ends once ScriptLine reaches this count.
        ScriptLineCount = static_cast<int>(config_.lfConf.Script.size());
        ScriptReExec = false;
        LFSenderChanged();
        iStateLF = lf::kScriptNextLine;
        // The first line runs in the same tick as the start.
        [[fallthrough]];
      case lf::kScriptNextLine:
        RunScriptLine();
        break;
      case lf::kScriptDelay:
        // Measured from the PhaseStart that DELAY set. For example, DELAY;500 lets the next line
        // run on the first tick at least 500 ms later.
        if (PhaseElapsed() >= ScriptWaitMs) {
          ++ScriptLine;
          iStateLF = lf::kScriptNextLine;
        }
        break;
      case lf::kScriptEmission:
        // With transmission disabled, no end byte will come, so the emission counts as done at
        // once.
        if (!Settings.Hardware.TxEnabled) {
          ++ScriptLine;
          SetLFLamp(false);
          iStateLF = lf::kScriptNextLine;
          break;
        }
        // The first end of emission moves the script on; what follows waits for the next line.
        for (int b; (b = boards_.Tx().ReadByte()) >= 0;) {
          // 0xFF from the Tx board marks the end of an emission; any other byte read here is
          // dropped.
          if (b != 0xFF) continue;
          ++ScriptLine;
          SetLFLamp(false);
          iStateLF = lf::kScriptNextLine;
          break;
        }
        break;
      case lf::kScriptStopRequested: {
        // The stop completes when the lamp is already off, when the Tx board sends 0xFF, or when
        // its port is closed; otherwise it waits for a later tick.
        bool ended = !LFLampLit;
        for (int b; !ended && (b = boards_.Tx().ReadByte()) >= 0;)
          if (b == 0xFF) ended = true;
        if (!boards_.Tx().IsOpen()) ended = true;
        if (!ended) break;
        // An emission was under way: manual sending is enabled again and the lamp is turned off
        // before the script ends.
        if (LFLampLit) {
          ManualSendEnabled = true;
          LFSenderChanged();
          SetLFLamp(false);
        }
        // Sets ScriptReExec, so the script button's next ReExecStop restarts the script.
        ScriptEnded();
        ScriptButtonEnabled = true;
        LFSenderChanged();
        iStateLF = lf::kScriptEnded;
        break;
      }
      case lf::kScriptWaitIn:
        // The trigger is read as 0 or 1, so a WAITIN with any other integer never matches and
        // waits until a stop.
        if ((Engine->Acq.TriggerHigh ? 1 : 0) == WaitInLevel) {
          ++ScriptLine;
          iStateLF = lf::kScriptNextLine;
        }
        break;
      case lf::kScriptIdStop: {
        const bool seen = Engine->Rows.AwaitedIdSeen;
        const bool timeUp = PhaseElapsed() >= ScriptWaitMs;
        // The wait continues until the awaited ID is seen with abort requested, or the time is up.
        // For example, IDSTOP;1000;Y;N moves on as soon as the ID is seen, otherwise after 1000
        // ms.
        if (!(seen && IdStopAbort) && !timeUp) break;
        // A "No frame received" row is written only on timeout, when the ID was never seen and a
        // report was asked for.
        if (!(seen && IdStopAbort) && !seen && IdStopReport) {
          EventRow event;
          event.RowText = RowTimePrefix();
          AppendAttribute(event.RowText, "ID", Engine->Rows.AwaitedId);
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
    // An error raised after the run changed is dropped.
    if (RunGeneration != generation) return;
    const std::string text = "Script line [" + std::to_string(ScriptLine + 1) + "] : " + e.text;
    Tell([&text](RunObserver& o) { o.MessageToShow(text); });
    // Jumping to ScriptLineCount lets the check below end the script and show END.
    ScriptLine = ScriptLineCount;
  }
  // Once kScriptEnded is set, later ticks skip this check, so END is shown once.
  if (RunGeneration != generation || iStateLF == lf::kScriptEnded) return;
  if (ScriptLine >= ScriptLineCount) {
    ScriptEnded();
    show("END");
    iStateLF = lf::kScriptEnded;
  }
}

// Commands such as LEVEL, IDSTART, SET and unknown words advance ScriptLine themselves. DELAY,
// IDSTOP, SENDF/SENDCW and WAITIN switch iStateLF to a waiting state that advances it later. END,
// an unknown frame and a refused send set ScriptLine to ScriptLineCount, so ScriptTick ends the
// script.
void RunSession::RunScriptLine() {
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
  // For example, the line "DELAY;500" at index 2 is shown as "[3] DELAY 500".
  std::replace(shown.begin(), shown.end(), ';', ' ');
  shown = "[" + std::to_string(ScriptLine + 1) + "] " + shown;
  Tell([&shown](RunObserver& o) { o.ScriptCommandShown(shown); });
  auto message = [this](const std::string& text) {
    Tell([&text](RunObserver& o) { o.MessageToShow(text); });
  };

  if (command == "DELAY") {
    // PhaseStart and TickTime are set to now so PhaseElapsed counts from this line.
    ScriptWaitMs = ScriptInteger(p[0]);
    PhaseStart = NowMs();
    TickTime = PhaseStart;
    iStateLF = lf::kScriptDelay;
  } else if (command == "LEVEL") {
    SetLevelPercent(ScriptInteger(p[0]));
    ++ScriptLine;
  } else if (command == "IDSTART") {
    // Clearing the seen flag means only an ID seen after this line can satisfy a later IDSTOP.
    Engine->Rows.AwaitedId = p[0];
    Engine->Rows.AwaitedIdSeen = false;
    ++ScriptLine;
  } else if (command == "IDSTOP") {
    ScriptWaitMs = ScriptInteger(p[0]);
    // Only a first character of uppercase 'Y' turns abort or report on; an empty or other value
    // leaves it off.
    IdStopAbort = !p[1].empty() && p[1][0] == 'Y';
    IdStopReport = !p[2].empty() && p[2][0] == 'Y';
    PhaseStart = NowMs();
    TickTime = PhaseStart;
    iStateLF = lf::kScriptIdStop;
  } else if (command == "SENDF" || command == "SENDCW") {
    const int i = FrameByName(lfFrames_, p[0]);
    // An unknown frame name shows a message and ends the script without a ScriptError.
    if (i < 0) {
      message(p[0] + " description not found");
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
        // The chips are rebuilt from the current variable values and the command text from them,
        // so values set by earlier SET lines go into this frame.
        BuildScriptFrameChips(i);
        lfFrames_.LFFrameEntryAt(i)->CommandText = lfFrames_.BuildFrameCommand(i);
        // Empty text means the send is under way; otherwise the text holds the reason for the
        // refusal.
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
    // The lamp stays lit until kScriptEmission reads the board's 0xFF.
    SetLFLamp(true);
    iStateLF = lf::kScriptEmission;
  } else if (command == "SET") {
    // Searches only the first ScriptVariableCount names. A known name has its value replaced in
    // place; a new one is appended while room remains.
    auto* names = ScriptVariableNames.data();
    const auto held = names + ScriptVariableCount;
    if (auto* n = std::find(names, held, p[0]); n != held) {
      ScriptVariableValues[static_cast<std::size_t>(n - names)] = p[1];
    } else if (ScriptVariableCount < kScriptVariables) {
      ScriptVariableNames[static_cast<std::size_t>(ScriptVariableCount)] = p[0];
      ScriptVariableValues[static_cast<std::size_t>(ScriptVariableCount)] = p[1];
      ++ScriptVariableCount;
    } else {
      message("No room for the script variable " + p[0] + " (16 at most)");
    }
    ++ScriptLine;
  } else if (command == "END") {
    ScriptLine = ScriptLineCount;
  } else if (command == "RESTART") {
    ScriptLine = 0;
    iStateLF = lf::kScriptStart;
  } else if (command == "WAITIN") {
    // ScriptLine is not advanced here; kScriptWaitIn advances it once the level matches.
    WaitInLevel = ScriptInteger(p[0]);
    iStateLF = lf::kScriptWaitIn;
  } else {
    ++ScriptLine;  // COMMENT, and words no script command has
  }
}

// A linear search over the stored names; an unknown name gives an empty string.
std::string RunSession::ScriptVariableValue(const std::string& name) const {
  for (int i = 0; i < ScriptVariableCount; ++i)
    if (ScriptVariableNames[static_cast<std::size_t>(i)] == name)
      return ScriptVariableValues[static_cast<std::size_t>(i)];
  return {};
}

void RunSession::BuildScriptFrameChips(int frameIndex) {
  TLFEMI* entry = lfFrames_.LFFrameEntryAt(frameIndex);
  // An index past the table leaves the entry and its send chips unchanged.
  if (!entry) return;
  // Variables in the chips are resolved through ScriptVariableValue. Each message it produces is
  // shown, and only SendChips is replaced, so the written Chips stay as they were.
  const ScriptChips chips =
      ScriptFrameChips(entry->Chips, entry->Inverted == 1,
                       [this](const std::string& name) { return ScriptVariableValue(name); });
  for (const std::string& message : chips.messages)
    Tell([&message](RunObserver& o) { o.MessageToShow(message); });
  entry->SendChips = chips.chips;
}

// The script button toggles. After the script ended (ScriptReExec set), it restarts the script.
// Otherwise it disables the button, shows STOP and enters kScriptStopRequested, which ScriptTick
// completes once the emission is over.
void RunSession::ReExecStop() {
  if (!ScriptReExec) {
    ScriptButtonEnabled = false;
    LFSenderChanged();
    Tell([](RunObserver& o) { o.ScriptCommandShown("STOP"); });
    iStateLF = lf::kScriptStopRequested;
  } else {
    ScriptReExec = false;
    LFSenderChanged();
    iStateLF = lf::kScriptStart;
  }
}
