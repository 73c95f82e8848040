// The LF emission on the Tx board: frames and carriers with the level in force, the frames'
// parameters, and the count of frames sent.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

#include "boardlink/boards.h"
#include "frames/core/chip_encoder.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/lf_limits.h"
#include "session/run_session.h"

namespace {

// The frame command is at most 256 bytes.
constexpr std::size_t kMaxCommandText = 512;

std::uint8_t LevelCode(int index) {
  return kLFLevels[std::clamp(index, 0, kLFLevelCount - 1)].code;
}

// Replaces the first blank-delimited occurrence of token in work by value.
void ReplaceToken(std::string& work, const std::string& token, const std::string& value) {
  for (std::size_t at = work.find(token); at != std::string::npos; at = work.find(token, at + 1)) {
    const std::size_t end = at + token.size();
    const bool startsToken = at == 0 || work[at - 1] == ' ';
    const bool endsToken = end == work.size() || work[end] == ' ';
    if (startsToken && endsToken) {
      work.replace(at, token.size(), value);
      return;
    }
  }
}

// The board's reply to the level command 11 cc.
constexpr int kLevelTaken = 0xEE;

// A board slower than the wait for its level reply sends that reply once the input has been
// drained before the frame or the carrier: it is not their reply, which comes after it and starts
// the emission (the ON time counts from there). Up to 20 reads while nothing comes; stillRunning,
// when given, is asked after every empty read: false ends the wait with -2.
int PastLateLevelReply(boardlink::TxLink& tx, int reply,
                       const std::function<bool()>& stillRunning) {
  if (reply != kLevelTaken) return reply;
  for (int i = 0; i < 20; ++i) {
    const int b = tx.ReadByteTimeout();
    if (b >= 0) return b;
    if (stillRunning && !stillRunning()) return -2;
  }
  return -1;
}

}  // namespace

std::string RunSession::LFFrameRefusal(int frameIndex, int count, int interframe) const {
  if (count < 0 || count > kMaxLFCount)
    return "the count must be 0 to " + std::to_string(kMaxLFCount) + ", not " +
           std::to_string(count);
  if (interframe < 0 || interframe > kMaxLFInterframe)
    return "the interframe must be 0 to " + std::to_string(kMaxLFInterframe) + " ms, not " +
           std::to_string(interframe);
  const TLFEMI* entry = lfFrames_.LFFrameEntryAt(frameIndex);
  if (!entry) return "no LF frame " + std::to_string(frameIndex);
  if (entry->CommandText.empty()) {
    // The builder refused the frame; its reason again, for the caller's own line.
    const std::string fault = BuildFrameCommand(*entry).Fault;
    return "the frame '" + entry->FrameName + "' has no command" +
           (fault.empty() ? std::string() : ": " + fault);
  }
  if (entry->CommandText.size() > kMaxCommandText)
    return "the frame '" + entry->FrameName + "' is longer than 256 bytes";
  return {};
}

std::string RunSession::LFCarrierRefusal(std::int64_t durationMs) {
  if (durationMs < kMinCarrierMs || durationMs > kMaxCarrierMs)
    return "the duration must be " + std::to_string(kMinCarrierMs) + " to " +
           std::to_string(kMaxCarrierMs) + " ms, not " + std::to_string(durationMs);
  return {};
}

std::string RunSession::SendLFFrame(int frameIndex, int count, int interframe) {
  if (std::string refusal = LFFrameRefusal(frameIndex, count, interframe); !refusal.empty())
    return refusal;
  const TLFEMI* entry = lfFrames_.LFFrameEntryAt(frameIndex);
  const std::string bytes = FrameCommandBytes(entry->CommandText, static_cast<std::uint8_t>(count),
                                              static_cast<std::uint8_t>(interframe));
  const bool waitReply = Settings.Hardware.TxEnabled;
  const std::function<bool()> running = [this] { return Running; };
  const int reply = PastLateLevelReply(
      boards_.Tx(), boards_.Tx().SendFrame(LevelCode(LFLevelIndex), bytes, waitReply, running),
      running);
  if (reply == -2) return {};  // the run stopped while the board was silent
  if (Running) SetTxLamp(reply == 0xFC ? BoardLamp::Answered : BoardLamp::NotAnswered);
  return {};
}

std::string RunSession::SendLFCarrier(std::int64_t durationMs) {
  if (std::string refusal = LFCarrierRefusal(durationMs); !refusal.empty()) return refusal;
  const int reply = PastLateLevelReply(
      boards_.Tx(), boards_.Tx().SendCarrier(LevelCode(LFLevelIndex), durationMs), nullptr);
  SetTxLamp(reply == 0xED ? BoardLamp::Answered : BoardLamp::NotAnswered);
  return {};
}

int RunSession::ApplyFrameParameters(int frameIndex, const std::string& value1,
                                     const std::string& value2, const std::string& value3) {
  TLFEMI* entry = lfFrames_.LFFrameEntryAt(frameIndex);
  if (!entry) return 1;
  if (entry->ParamCount == 0) {
    entry->SendChips = entry->Chips;
    return 0;
  }
  const std::string* values[3] = {&value1, &value2, &value3};
  std::string work = entry->Chips;
  for (int i = 0; i < entry->ParamCount && i < kLFMaxParams; ++i) {
    std::string v = EncodeFrameText(*values[i], entry->Inverted == 1 ? 1 : 0);
    // Chips are '0' and '1', which sort before '@'; the encoder's faults begin with a letter.
    if (std::string_view(v) > "@") {
      Tell([&v](RunObserver& o) { o.MessageToShow(v); });
      entry->SendChips.clear();
      return 1;
    }
    const int size = entry->ParamSize[static_cast<std::size_t>(i)];
    if (size != -1) {
      const std::size_t keep = 2 * static_cast<std::size_t>(std::max(size, 0));
      if (v.size() > keep) v.erase(0, v.size() - keep);
    }
    ReplaceToken(work, "@" + entry->ParamToken[static_cast<std::size_t>(i)], v);
  }
  work.erase(std::remove(work.begin(), work.end(), ' '), work.end());
  entry->SendChips = work;
  return 0;
}

int RunSession::CountTxSentFrames() {
  return boards_.Tx().CountSentFrames();
}
