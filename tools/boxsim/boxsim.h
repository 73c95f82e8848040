// Simulator of the box: the Tx and Rx boards behind pseudo-terminals, as a library for tests
// and as the program `boxsim`. It speaks the boards' byte exchanges with its own small code.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace boxsim {

enum class BoardKind { Tx, Rx };
class BootLoader;

// One byte received by a board, with the time it arrived (steady clock).
struct ReceivedByte {
  std::uint8_t value;
  std::chrono::steady_clock::time_point at;
};

// One LF command the Tx board took: a frame command (03 ...) or a carrier (12 ...).
struct LfEmission {
  std::vector<std::uint8_t> command;  // as received
  bool carrier = false;
  // Level code of the last 11 cc before it; -1 when none came since the start.
  int levelCode = -1;
  // Frame: the number of frames (0 = until stopped), the interframe in ms, the chips its
  // run-length pairs stand for ('0' and '1', a multiple of four) and the chip duration its
  // bit-time bytes give.
  int count = 0;
  int interframe = 0;
  std::string chips;
  int chipUs = 0;
  // Carrier: its duration in ms (its 2 us count rounded down).
  int carrierMs = 0;
};

// Behaviour of one board; every setter may be called while the box runs, and throws
// std::invalid_argument for a value out of its range.
class Board {
 public:
  virtual ~Board() = default;

  virtual BoardKind Kind() const = 0;
  // COM number of its port in the port folder.
  virtual int ComNumber() const = 0;
  // Path of the pseudo-terminal slave the port folder points at.
  virtual std::string DevicePath() const = 0;

  // Identification: the ID byte (Tx 105, Rx 150) and the version numbers: the 0xB2 reply
  // (major) and the version query reply 0xF8, minor, build.
  virtual void SetId(int id) = 0;
  virtual void SetVersion(int major, int minor, int build) = 0;
  // Version query reply: the first byte instead of 0xF8, and how many of the three reply bytes
  // are sent at all (3 = all, 0 = none).
  virtual void SetVersionReply(int firstByte, int bytesSent) = 0;
  // No reply at all to any command.
  virtual void SetSilent(bool silent) = 0;
  // No reply to one command: a framed command by its command byte (0xB8, 0xB2, 0xB4), any other
  // by its first byte (0x07, 0x0C, 0x04, 0x11, 0x03, 0x12, 0x00, 0xFF). The board still acts on
  // it. For the LF commands the reply is the acknowledgement (FC, ED) or the FF answering 00 and
  // FF; the FE of each frame and the FF at the natural end of a burst or carrier still come.
  virtual void SetCommandSilent(int command, bool silent) = 0;
  // Delay before every reply.
  virtual void SetReplyDelay(std::chrono::milliseconds delay) = 0;
  // Holds the port so that the program cannot open it (an flock on the device); throws
  // std::system_error when the program holds it already.
  virtual void SetBusy(bool busy) = 0;

  // Registers of the register command (0C 80 rr vv writes, 0C 00 rr 00 reads).
  virtual void SetRegister(int reg, int value) = 0;
  virtual int Register(int reg) const = 0;
  // Level read on each receiver channel (0..3) by the ADC, as the receiver-type query sees it.
  virtual void SetChannelLevel(int channel, int level) = 0;

  // Every byte received since the start or the last ClearReceived.
  virtual std::vector<ReceivedByte> Received() const = 0;
  virtual void ClearReceived() = 0;
  // Waits until at least count bytes were received; false on time-out.
  virtual bool WaitReceived(std::size_t count, std::chrono::milliseconds timeout) const = 0;
  // Returns once the board has read and acted on every byte that had reached it before the
  // call: the replies due by then are written, those with a later time (a reply delay, the LF
  // reports) wait for it. However slow the machine, a reader may then wait for a reply by the
  // clock alone, as the program does against a real board.
  virtual void Settle() const = 0;
  // Speed the program has set on its side of the port, read on the master (which carries the
  // slave's settings); a custom rate such as 1000000 shows as itself.
  virtual int PcBaud() const = 0;

  // The Rx board has accepted the speed switch (04 00) and left command mode; a close of the
  // port brings it back.
  virtual bool Streaming() const = 0;
  // How many times the program closed the port (each close puts the board back in command mode),
  // and a wait for that count; false on time-out.
  virtual int HangUps() const = 0;
  virtual bool WaitHangUps(int count, std::chrono::milliseconds timeout) const = 0;

  // Sample stream of the Rx board: once it is streaming and the PC's side is at 1000000 baud,
  // 50000 bytes a second, paced by the clock. A byte holds two 10 us samples, the first in the
  // low nibble; bit k of a sample is channel k (0 the trigger input, 1..3 the receivers).
  // Queued content goes out in order, then idle samples; what is still queued at a close waits
  // for the next stream. A silent board sends none. The Tx board has no stream: its queueing
  // calls throw std::logic_error.
  //
  // Levels of the idle samples (bit k = channel k, 0..15; 0 at the start).
  virtual void SetIdleLevels(int levels) = 0;
  // One entry a sample; only the low four bits count.
  virtual void QueueSamples(const std::vector<std::uint8_t>& sampleLevels) = 0;
  // A chip string of '0' and '1' on one channel (0..3), each chip chipSamples samples long,
  // after idleSamplesBefore idle samples; the other channels stay at their idle levels.
  virtual void QueueTelegram(int channel, const std::string& chips, int chipSamples,
                             int idleSamplesBefore) = 0;
  // A recorded acquisition: stream bytes as received, sent byte for byte after what is queued;
  // throws std::system_error when the file cannot be read.
  virtual void PlayFile(const std::string& path) = 0;
  // true (the default): the stream keeps to its clock, 50000 bytes a second. false: it goes out
  // as fast as the PC's side takes it, and nothing is dropped however slowly the PC reads: a
  // long stream played in a short time (the samples' times are their places in the stream).
  virtual void SetStreamPaced(bool paced) = 0;
  // Samples (two a byte) written to the port since the start, over every stream.
  virtual std::uint64_t SamplesSent() const = 0;
  virtual bool WaitSamplesSent(std::uint64_t count, std::chrono::milliseconds timeout) const = 0;

  // LF output of the Tx board; the Rx board has none and throws std::logic_error for all of
  // these. A frame command is answered FC, then FE at the end of each frame and FF after the
  // last; frames follow each other at chips x chip duration + interframe. A carrier is answered
  // ED, then FF after its time. 00 stops at once (FF); FF lets the frame under way finish (FE)
  // and then ends (FF). Any other command, and a close of the port, drops the emission without
  // a word. The emission starts when its acknowledgement is due (after the reply delay).
  //
  // Level code of the last 11 cc; -1 when none came since the start.
  virtual int LfLevelCode() const = 0;
  // Every frame and carrier command taken since the start or the last ClearEmissions.
  virtual std::vector<LfEmission> Emissions() const = 0;
  virtual void ClearEmissions() = 0;
  virtual bool WaitEmissions(std::size_t count, std::chrono::milliseconds timeout) const = 0;
  // A burst or a carrier is under way.
  virtual bool Emitting() const = 0;
  // FE bytes sent (or due) since the start, those of SetFeBeforeFc included.
  virtual std::uint64_t FeSent() const = 0;
  virtual bool WaitFeSent(std::uint64_t count, std::chrono::milliseconds timeout) const = 0;
  // Frame period of the frame commands taken from now on, in place of the one their bytes give
  // (the interframe then adds nothing); 0 goes back to the bytes.
  virtual void SetFramePeriod(std::chrono::milliseconds period) = 0;
  // In each emission the board lets the first count stop commands (00) go by (0..255).
  virtual void SetIgnoredStops(int count) = 0;
  // A frame command is answered FE FC instead of FC.
  virtual void SetFeBeforeFc(bool on) = 0;
  // Rx board: the byte that answers the speed switch (04 00), 0xFB by default; any other byte
  // refuses it and the board stays in command mode.
  virtual void SetSpeedSwitchReply(int reply) = 0;

  // The boot loader: the EEPROM write of the ID (F5 B4), the flash records (F5 B1), their faults
  // and the flash the PC wrote (boot_loader.h). The B2 reply is the board's first version number.
  virtual BootLoader& Boot() = 0;
};

struct Options {
  int txCom = 1;
  int rxCom = 2;
  // Further ports in the folder that exist but never answer.
  std::vector<int> deadComs;
  // Folder for the COMn links; a fresh temporary folder when empty.
  std::string portFolder;
};

class Box {
 public:
  explicit Box(const Options& options = {});
  ~Box();  // stops the boards and removes a temporary port folder
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  // The folder to put in TELLAVIX_PORTS.
  const std::string& PortFolder() const;
  Board& Tx();
  Board& Rx();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace boxsim
