// One board behind one pseudo-terminal: the simulator holds the master, the program opens the
// slave. A service thread reads the PC's bytes, feeds the board's firmware and writes its
// replies when they are due.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boxsim.h"
#include "firmware.h"
#include "sample_source.h"

namespace boxsim {

class BoardPort final : public Board {
 public:
  BoardPort(BoardKind kind, int comNumber);
  ~BoardPort() override;
  BoardPort(const BoardPort&) = delete;
  BoardPort& operator=(const BoardPort&) = delete;

  BoardKind Kind() const override { return kind_; }
  int ComNumber() const override { return comNumber_; }
  std::string DevicePath() const override { return devicePath_; }

  void SetId(int id) override;
  void SetVersion(int major, int minor, int build) override;
  void SetVersionReply(int firstByte, int bytesSent) override;
  void SetSilent(bool silent) override;
  void SetCommandSilent(int command, bool silent) override;
  void SetReplyDelay(std::chrono::milliseconds delay) override;
  void SetBusy(bool busy) override;

  void SetRegister(int reg, int value) override;
  int Register(int reg) const override;
  void SetChannelLevel(int channel, int level) override;

  std::vector<ReceivedByte> Received() const override;
  void ClearReceived() override;
  bool WaitReceived(std::size_t count, std::chrono::milliseconds timeout) const override;
  void Settle() const override;
  int PcBaud() const override;

  bool Streaming() const override;
  int HangUps() const override;
  bool WaitHangUps(int count, std::chrono::milliseconds timeout) const override;

  void SetIdleLevels(int levels) override;
  void QueueSamples(const std::vector<std::uint8_t>& sampleLevels) override;
  void QueueTelegram(int channel, const std::string& chips, int chipSamples,
                     int idleSamplesBefore) override;
  void PlayFile(const std::string& path) override;
  void SetStreamPaced(bool paced) override;
  std::uint64_t SamplesSent() const override;
  bool WaitSamplesSent(std::uint64_t count, std::chrono::milliseconds timeout) const override;

  int LfLevelCode() const override;
  std::vector<LfEmission> Emissions() const override;
  void ClearEmissions() override;
  bool WaitEmissions(std::size_t count, std::chrono::milliseconds timeout) const override;
  bool Emitting() const override;
  std::uint64_t FeSent() const override;
  bool WaitFeSent(std::uint64_t count, std::chrono::milliseconds timeout) const override;
  void SetFramePeriod(std::chrono::milliseconds period) override;
  void SetIgnoredStops(int count) override;
  void SetFeBeforeFc(bool on) override;
  void SetSpeedSwitchReply(int reply) override;
  BootLoader& Boot() override { return firmware_.Boot(); }

 private:
  using Clock = std::chrono::steady_clock;
  struct Reply {
    Clock::time_point due;
    std::vector<std::uint8_t> bytes;
  };

  void Serve();
  // Whether no slave is open: the master then reports a hang-up and has nothing left to read.
  bool LineDown() const;
  // Reads what the master holds; true when the line went down (EIO).
  bool ReadMaster(std::vector<std::uint8_t>& chunk);
  // From the open/close watch: how often the last of those that hold the slave (the program,
  // another program) closed it. The simulator's own short opens do not count.
  int ReadLastCloses();
  // The event masks the watch holds now.
  std::vector<std::uint32_t> ReadWatch();
  // After the last holder's close while the slave still shows open: whether the line hung up
  // (the slave released, or an open in the events that come, which are added to masks).
  bool CloseSettles(std::vector<std::uint32_t>& masks);
  // Whether any file of the slave is open.
  bool SlaveOpen() const;
  // A short open of the slave by the simulator itself, and its close.
  int OpenOwn();
  void CloseOwn(int fd);
  // Back to command mode; replies still waiting are lost.
  void HangUp();
  // Leaves the slave as a real port is after its last close: no unread input, not exclusive.
  void ClearLine();
  void Feed(const std::vector<std::uint8_t>& chunk, Clock::time_point now);
  // Queues what the firmware has due, never ahead of a reply already waiting.
  void Queue(std::vector<Firmware::Output>& outputs);
  void WriteDue(bool lineDown);
  // Sends the stream bytes due by the clock; sets streamTick_ while a stream runs or waits.
  void Stream(bool lineDown);
  // Drops what a stream of an earlier opening left unread in the slave.
  void FlushSlaveInput();
  int PollTimeout(bool lineDown) const;
  void RequireRx(const char* what) const;
  void RequireTx(const char* what) const;

  const BoardKind kind_;
  const int comNumber_;
  int master_ = -1;
  int wake_ = -1;
  int watch_ = -1;  // inotify on the slave node; -1 when the system has none
  std::string devicePath_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  Firmware firmware_;
  std::vector<ReceivedByte> received_;
  std::chrono::milliseconds delay_{0};
  int hangUps_ = 0;
  // Passes of the service thread done, and whether one is under way (Settle counts on them).
  std::uint64_t passes_ = 0;
  bool inPass_ = false;
  // The pass that the latest Settle waits for: its wake may be drained by the pass under way.
  mutable std::uint64_t settleUntil_ = 0;
  int busyFd_ = -1;
  SampleSource samples_;
  std::uint64_t samplesSent_ = 0;
  bool paced_ = true;

  // Service thread only.
  std::deque<Reply> replies_;
  // The stream: its schedule runs from streamStart_, streamBytes_ of it taken from samples_;
  // streamOut_ holds those not yet written.
  bool streamOn_ = false;
  bool streamTick_ = false;
  bool streamWrote_ = false;
  Clock::time_point streamStart_;
  std::uint64_t streamBytes_ = 0;
  std::vector<std::uint8_t> streamOut_;
  // Open files of the slave, the simulator's own left out; opens and closes of the simulator
  // still to be told apart in the watch.
  int holders_ = 0;
  // One holder counted from the master before its open's event was read.
  bool assumedHolder_ = false;
  int ownOpens_ = 0;
  int ownCloses_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace boxsim
