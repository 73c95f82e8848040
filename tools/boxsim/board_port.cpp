#include "board_port.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "pc_speed.h"

namespace boxsim {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "boxsim: " + what);
}

void CheckRange(const char* what, int value, int low, int high) {
  if (value < low || value > high) {
    throw std::invalid_argument(std::string("boxsim: ") + what + " " + std::to_string(value) +
                                " out of " + std::to_string(low) + ".." + std::to_string(high));
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// When the line is down the master cannot be polled (it reports the hang-up at once), so the
// service thread looks again after this time; the open watch normally wakes it sooner.
constexpr int kRecheckWithWatchMs = 50;
constexpr int kRecheckWithoutWatchMs = 10;
// How long a close that leaves the slave open is given to show what it was. The watch tells a
// close before the slave is released, and an open after it is made, so for a moment the master
// still shows the line held by the one closing, or by the one opening it again; either settles
// within the closing or opening call, which a loaded machine may hold up for long. Only a holder
// whose open the watch merged with another's keeps the line past this, and that rare case is
// all the wait costs.
constexpr auto kCloseSettleWait = std::chrono::milliseconds(1000);
// Bytes read from the master in one pass before the replies get their turn.
constexpr std::size_t kReadPerPass = 65536;
// The stream: 50000 bytes a second once the PC is at its speed, written every few ms.
constexpr int kStreamBaud = 1'000'000;
constexpr std::chrono::microseconds kBytePeriod{20};
constexpr int kStreamTickMs = 5;
// A PC that does not read loses the oldest bytes beyond this, as an overrun would.
constexpr std::size_t kStreamBacklog = 50'000;
// An unpaced stream keeps this much ready for the line (within the backlog).
constexpr std::size_t kUnpacedReady = 32'768;

}  // namespace

BoardPort::BoardPort(BoardKind kind, int comNumber)
    : kind_(kind), comNumber_(comNumber), firmware_(kind) {
  try {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) ThrowErrno("posix_openpt");
    if (fcntl(master_, F_SETFL, O_NONBLOCK) != 0 || fcntl(master_, F_SETFD, FD_CLOEXEC) != 0) {
      ThrowErrno("fcntl on the master");
    }
    if (grantpt(master_) != 0) ThrowErrno("grantpt");
    if (unlockpt(master_) != 0) ThrowErrno("unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) ThrowErrno("ptsname_r");
    devicePath_ = name;

    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wake_ < 0) ThrowErrno("eventfd");
    // The watch tells every open and close of the slave, even a close followed at once by a new
    // open, which the master alone may never show: the line hangs up when the last of those
    // that hold it closes. Without the watch the master's hang-up still tells that.
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, name, IN_OPEN | IN_CLOSE) < 0) CloseFd(watch_);

    thread_ = std::thread(&BoardPort::Serve, this);
  } catch (...) {
    CloseFd(watch_);
    CloseFd(wake_);
    CloseFd(master_);
    throw;
  }
}

BoardPort::~BoardPort() {
  stop_ = true;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
  thread_.join();
  CloseFd(busyFd_);
  CloseFd(watch_);
  CloseFd(wake_);
  CloseFd(master_);
}

void BoardPort::SetId(int id) {
  CheckRange("ID", id, 0, 255);
  std::lock_guard lock(mutex_);
  firmware_.SetId(id);
}

void BoardPort::SetVersion(int major, int minor, int build) {
  CheckRange("major version", major, 0, 255);
  CheckRange("minor version", minor, 0, 255);
  CheckRange("build number", build, 0, 255);
  std::lock_guard lock(mutex_);
  firmware_.SetVersion(major, minor, build);
}

void BoardPort::SetVersionReply(int firstByte, int bytesSent) {
  CheckRange("first version byte", firstByte, 0, 255);
  CheckRange("version bytes sent", bytesSent, 0, 3);
  std::lock_guard lock(mutex_);
  firmware_.SetVersionReply(firstByte, bytesSent);
}

void BoardPort::SetSilent(bool silent) {
  std::lock_guard lock(mutex_);
  firmware_.SetSilent(silent);
}

void BoardPort::SetCommandSilent(int command, bool silent) {
  CheckRange("command", command, 0, 255);
  std::lock_guard lock(mutex_);
  firmware_.SetCommandSilent(command, silent);
}

void BoardPort::SetReplyDelay(std::chrono::milliseconds delay) {
  if (delay.count() < 0) throw std::invalid_argument("boxsim: negative reply delay");
  std::lock_guard lock(mutex_);
  delay_ = delay;
}

void BoardPort::SetBusy(bool busy) {
  std::lock_guard lock(mutex_);
  if (!busy) {
    if (busyFd_ < 0) return;
    // The program may have set its exclusive flag before its lock failed; it would outlive us.
    // The other program leaves the line: the last one out hangs it up.
    ioctl(busyFd_, TIOCNXCL);
    CloseFd(busyFd_);
    return;
  }
  if (busyFd_ >= 0) return;
  // The program's exclusive open takes an flock on the device node; holding one here makes
  // its open fail the same way as a port that another program holds. That other program holds
  // the line as the program does.
  const int fd = open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) ThrowErrno("open " + devicePath_ + " to hold it");
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    ThrowErrno("flock " + devicePath_ + " (the program holds it)");
  }
  busyFd_ = fd;
}

void BoardPort::SetRegister(int reg, int value) {
  CheckRange("register", reg, 0, 255);
  CheckRange("register value", value, 0, 255);
  std::lock_guard lock(mutex_);
  firmware_.SetRegister(reg, value);
}

int BoardPort::Register(int reg) const {
  CheckRange("register", reg, 0, 255);
  std::lock_guard lock(mutex_);
  return firmware_.Register(reg);
}

void BoardPort::SetChannelLevel(int channel, int level) {
  CheckRange("channel", channel, 0, 3);
  CheckRange("level", level, 0, 1023);
  std::lock_guard lock(mutex_);
  firmware_.SetChannelLevel(channel, level);
}

std::vector<ReceivedByte> BoardPort::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

void BoardPort::ClearReceived() {
  std::lock_guard lock(mutex_);
  received_.clear();
}

bool BoardPort::WaitReceived(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return received_.size() >= count; });
}

int BoardPort::PcBaud() const {
  return PcSpeed(master_);
}

bool BoardPort::Streaming() const {
  std::lock_guard lock(mutex_);
  return firmware_.Streaming();
}

int BoardPort::HangUps() const {
  std::lock_guard lock(mutex_);
  return hangUps_;
}

bool BoardPort::WaitHangUps(int count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return hangUps_ >= count; });
}

void BoardPort::RequireRx(const char* what) const {
  if (kind_ != BoardKind::Rx) {
    throw std::logic_error(std::string("boxsim: ") + what + ": the Tx board has no sample stream");
  }
}

void BoardPort::SetIdleLevels(int levels) {
  RequireRx("SetIdleLevels");
  CheckRange("idle levels", levels, 0, 15);
  std::lock_guard lock(mutex_);
  samples_.SetIdle(static_cast<std::uint8_t>(levels));
}

void BoardPort::QueueSamples(const std::vector<std::uint8_t>& sampleLevels) {
  RequireRx("QueueSamples");
  std::lock_guard lock(mutex_);
  samples_.Queue(sampleLevels);
}

void BoardPort::QueueTelegram(int channel, const std::string& chips, int chipSamples,
                              int idleSamplesBefore) {
  RequireRx("QueueTelegram");
  CheckRange("channel", channel, 0, 3);
  CheckRange("chip samples", chipSamples, 1, std::numeric_limits<int>::max());
  CheckRange("idle samples", idleSamplesBefore, 0, std::numeric_limits<int>::max());
  if (chips.find_first_not_of("01") != std::string::npos) {
    throw std::invalid_argument("boxsim: chips other than 0 and 1 in \"" + chips + "\"");
  }
  std::lock_guard lock(mutex_);
  samples_.Queue(
      SampleSource::Telegram(channel, chips, chipSamples, idleSamplesBefore, samples_.Idle()));
}

void BoardPort::PlayFile(const std::string& path) {
  RequireRx("PlayFile");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) ThrowErrno("open " + path);
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      bytes.insert(bytes.end(), buffer, buffer + n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      const int error = errno;
      close(fd);
      errno = error;
      ThrowErrno("read " + path);
    }
  }
  close(fd);
  std::lock_guard lock(mutex_);
  samples_.QueueBytes(bytes);
}

void BoardPort::SetStreamPaced(bool paced) {
  RequireRx("SetStreamPaced");
  std::lock_guard lock(mutex_);
  paced_ = paced;
}

std::uint64_t BoardPort::SamplesSent() const {
  std::lock_guard lock(mutex_);
  return samplesSent_;
}

bool BoardPort::WaitSamplesSent(std::uint64_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return samplesSent_ >= count; });
}

void BoardPort::RequireTx(const char* what) const {
  if (kind_ != BoardKind::Tx) {
    throw std::logic_error(std::string("boxsim: ") + what + ": the Rx board has no LF output");
  }
}

int BoardPort::LfLevelCode() const {
  RequireTx("LfLevelCode");
  std::lock_guard lock(mutex_);
  return firmware_.LfLevelCode();
}

std::vector<LfEmission> BoardPort::Emissions() const {
  RequireTx("Emissions");
  std::lock_guard lock(mutex_);
  return firmware_.Emissions();
}

void BoardPort::ClearEmissions() {
  RequireTx("ClearEmissions");
  std::lock_guard lock(mutex_);
  firmware_.ClearEmissions();
}

bool BoardPort::WaitEmissions(std::size_t count, std::chrono::milliseconds timeout) const {
  RequireTx("WaitEmissions");
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return firmware_.Emissions().size() >= count; });
}

bool BoardPort::Emitting() const {
  RequireTx("Emitting");
  std::lock_guard lock(mutex_);
  return firmware_.Emitting();
}

std::uint64_t BoardPort::FeSent() const {
  RequireTx("FeSent");
  std::lock_guard lock(mutex_);
  return firmware_.FeSent();
}

bool BoardPort::WaitFeSent(std::uint64_t count, std::chrono::milliseconds timeout) const {
  RequireTx("WaitFeSent");
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return firmware_.FeSent() >= count; });
}

void BoardPort::SetFramePeriod(std::chrono::milliseconds period) {
  RequireTx("SetFramePeriod");
  if (period.count() < 0) throw std::invalid_argument("boxsim: negative frame period");
  std::lock_guard lock(mutex_);
  firmware_.SetFramePeriod(period);
}

void BoardPort::SetIgnoredStops(int count) {
  RequireTx("SetIgnoredStops");
  CheckRange("ignored stops", count, 0, 255);
  std::lock_guard lock(mutex_);
  firmware_.SetIgnoredStops(count);
}

void BoardPort::SetFeBeforeFc(bool on) {
  RequireTx("SetFeBeforeFc");
  std::lock_guard lock(mutex_);
  firmware_.SetFeBeforeFc(on);
}

void BoardPort::SetSpeedSwitchReply(int reply) {
  RequireRx("SetSpeedSwitchReply");
  CheckRange("speed switch reply", reply, 0, 255);
  std::lock_guard lock(mutex_);
  firmware_.SetSpeedSwitchReply(static_cast<std::uint8_t>(reply));
}

void BoardPort::Serve() {
  bool lineDown = false;
  std::vector<std::uint8_t> chunk;
  while (!stop_) {
    pollfd fds[3];
    nfds_t count = 0;
    fds[count++] = {wake_, POLLIN, 0};
    if (watch_ >= 0) fds[count++] = {watch_, POLLIN, 0};
    if (!lineDown) {
      short events = POLLIN;
      if (!replies_.empty() && replies_.front().due <= Clock::now()) events |= POLLOUT;
      fds[count++] = {master_, events, 0};
    }
    if (poll(fds, count, PollTimeout(lineDown)) < 0 && errno != EINTR) break;
    if (stop_) break;
    {
      std::lock_guard lock(mutex_);
      inPass_ = true;
    }
    std::uint64_t drained;
    while (read(wake_, &drained, sizeof drained) > 0) {
    }

    chunk.clear();
    bool down = lineDown && LineDown();
    if (!down) down = ReadMaster(chunk);
    int closes = ReadLastCloses();
    // The close may have come after the read above: look again before taking it for a new open.
    if (closes > 0 && !down) down = ReadMaster(chunk);
    // Without the watch the hang-up itself is the only sign of a close.
    if (watch_ < 0 && down && !lineDown) closes = 1;

    {
      std::lock_guard lock(mutex_);
      const auto now = Clock::now();
      for (const std::uint8_t b : chunk) received_.push_back({b, now});
      if (closes > 0 && !down) {
        // Closed and opened again before this pass: what came belongs to the new opening.
        const bool stale = streamWrote_;
        HangUp();
        if (stale) FlushSlaveInput();
        Feed(chunk, now);
      } else {
        // The bytes sent before a close still reached the board; their replies are lost.
        Feed(chunk, now);
        if (closes > 0) HangUp();
      }
      // The LF output goes on by the clock, with or without bytes from the PC.
      std::vector<Firmware::Output> reports;
      firmware_.Advance(Clock::now(), reports);
      Queue(reports);
      if (!chunk.empty() || !reports.empty()) changed_.notify_all();
    }
    if (closes > 0) {
      if (down) ClearLine();
      // Counted once the line is clean, so that a test waiting for it may open again at once.
      std::lock_guard lock(mutex_);
      ++hangUps_;
      changed_.notify_all();
    }
    lineDown = down;
    WriteDue(lineDown);
    Stream(lineDown);
    bool again = false;
    {
      std::lock_guard lock(mutex_);
      inPass_ = false;
      ++passes_;
      again = passes_ < settleUntil_;
      changed_.notify_all();
    }
    // A Settle that came during this pass may have had its wake drained by it: pass once more.
    if (again) {
      const std::uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
    }
  }
}

void BoardPort::Settle() const {
  std::unique_lock lock(mutex_);
  // A pass under way may have read the port before the call: the one after it has not.
  const std::uint64_t until = passes_ + (inPass_ ? 2 : 1);
  settleUntil_ = std::max(settleUntil_, until);
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_, &one, sizeof one);
  changed_.wait(lock, [&] { return passes_ >= until || stop_; });
}

int BoardPort::PollTimeout(bool lineDown) const {
  int timeout = -1;
  if (lineDown) timeout = watch_ >= 0 ? kRecheckWithWatchMs : kRecheckWithoutWatchMs;
  const auto until = [&timeout](Clock::time_point due) {
    const auto ms = std::max<long long>(
        std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count(), 0);
    const int wait = static_cast<int>(std::min<long long>(ms, 60'000));
    if (timeout < 0 || wait < timeout) timeout = wait;
  };
  // A reply that is due waits for POLLOUT instead of a time-out.
  if (!lineDown && !replies_.empty() && replies_.front().due > Clock::now()) {
    until(replies_.front().due);
  }
  {
    std::lock_guard lock(mutex_);
    if (const auto next = firmware_.NextDue()) until(*next);
  }
  if (streamTick_ && (timeout < 0 || timeout > kStreamTickMs)) timeout = kStreamTickMs;
  return timeout;
}

bool BoardPort::LineDown() const {
  pollfd fd{master_, POLLIN, 0};
  if (poll(&fd, 1, 0) <= 0) return false;
  return (fd.revents & POLLHUP) && !(fd.revents & POLLIN);
}

bool BoardPort::ReadMaster(std::vector<std::uint8_t>& chunk) {
  std::uint8_t buffer[4096];
  while (chunk.size() < kReadPerPass) {
    const ssize_t n = read(master_, buffer, sizeof buffer);
    if (n > 0) {
      chunk.insert(chunk.end(), buffer, buffer + n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return false;
    } else {
      return true;  // EIO: the last slave was closed and its bytes are all read
    }
  }
  return false;
}

std::vector<std::uint32_t> BoardPort::ReadWatch() {
  std::vector<std::uint32_t> masks;
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t n = read(watch_, buffer, sizeof buffer);
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      masks.push_back(event->mask);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
  }
  return masks;
}

bool BoardPort::SlaveOpen() const {
  // The master reports a hang-up exactly while no file of the slave is open.
  pollfd fd{master_, POLLIN, 0};
  return poll(&fd, 1, 0) >= 0 && !(fd.revents & POLLHUP);
}

int BoardPort::ReadLastCloses() {
  if (watch_ < 0) return 0;
  // Each open file of the slave is one open and one close in the watch. A second program's
  // open that the first one's lock refuses is opened and closed all the same and hangs
  // nothing up: the line hangs up when the last of those that hold it closes it. The watch
  // merges an event with the same one before it while neither is read (two opens in a row),
  // so the count is checked against the master, which knows whether any file is open.
  std::vector<std::uint32_t> masks = ReadWatch();
  int lastCloses = 0;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    const std::uint32_t mask = masks[i];
    if (mask & IN_Q_OVERFLOW) {
      // Events were lost: one hang-up too many does no harm, a missed one would.
      ++lastCloses;
      holders_ = SlaveOpen() ? 1 : 0;
      assumedHolder_ = false;
      continue;
    }
    if (mask & IN_OPEN) {
      if (ownOpens_ > 0)
        --ownOpens_;
      else if (assumedHolder_)
        assumedHolder_ = false;  // the holder counted already from the master
      else
        ++holders_;
    }
    if (!(mask & IN_CLOSE)) continue;
    if (ownCloses_ > 0) {
      --ownCloses_;
      continue;
    }
    if (holders_ == 0 || --holders_ > 0) continue;
    assumedHolder_ = false;
    auto openFollows = [&] {
      for (std::size_t j = i + 1; j < masks.size(); ++j)
        if (masks[j] & IN_OPEN) return true;
      return false;
    };
    if (!openFollows() && !CloseSettles(masks)) {
      // Still held by one whose open was merged with another's.
      holders_ = 1;
      continue;
    }
    ++lastCloses;
  }
  // Closes merged the same way: nobody holds the slave now.
  if (holders_ > 0 && !SlaveOpen()) {
    holders_ = 0;
    assumedHolder_ = false;
    ++lastCloses;
  } else if (holders_ == 0 && SlaveOpen()) {
    // Opens merged the same way (a program's with one of the simulator's own, which are all
    // closed by now), or an open whose event is still to come: the slave is held, and its close
    // must count. Should the event come, it is this holder's.
    holders_ = 1;
    assumedHolder_ = true;
  }
  return lastCloses;
}

bool BoardPort::CloseSettles(std::vector<std::uint32_t>& masks) {
  // The close just read took the last holder: the line hung up if the slave is released, or if
  // an open follows (the same program or another opening it again).
  const std::size_t from = masks.size();
  const auto deadline = Clock::now() + kCloseSettleWait;
  for (;;) {
    for (std::size_t j = from; j < masks.size(); ++j)
      if (masks[j] & IN_OPEN) return true;
    if (!SlaveOpen()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Woken by the watch's next event or by the master's hang-up.
    pollfd fds[2] = {{watch_, POLLIN, 0}, {master_, 0, 0}};
    if (poll(fds, 2, static_cast<int>(left) + 1) < 0 && errno != EINTR) return false;
    const std::vector<std::uint32_t> more = ReadWatch();
    masks.insert(masks.end(), more.begin(), more.end());
  }
}

void BoardPort::HangUp() {
  firmware_.HangUp();
  replies_.clear();
  streamOn_ = false;
  streamWrote_ = false;
  streamOut_.clear();
}

void BoardPort::FlushSlaveInput() {
  // Fails when the new opening is exclusive and we may not pass that; its reads then begin with
  // the old stream's last bytes, as a real line may have them in flight.
  const int fd = OpenOwn();
  if (fd < 0) return;
  tcflush(fd, TCIFLUSH);
  CloseOwn(fd);
}

void BoardPort::ClearLine() {
  // A real port drops its unread input and its exclusive flag at the last close; a
  // pseudo-terminal slave keeps both until the master goes, so clear them through a short open.
  const int fd = OpenOwn();
  if (fd < 0) return;  // opened again meanwhile, exclusively
  ioctl(fd, TIOCNXCL);
  tcflush(fd, TCIFLUSH);
  CloseOwn(fd);
}

int BoardPort::OpenOwn() {
  // Told apart in the watch: the simulator holds no line.
  if (watch_ >= 0) ++ownOpens_;
  const int fd = open(devicePath_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && watch_ >= 0) --ownOpens_;
  return fd;
}

void BoardPort::CloseOwn(int fd) {
  if (watch_ >= 0) ++ownCloses_;
  close(fd);
}

void BoardPort::Feed(const std::vector<std::uint8_t>& chunk, Clock::time_point now) {
  if (chunk.empty()) return;
  auto at = now + delay_;
  // A shorter delay set meanwhile must not overtake replies already waiting.
  if (!replies_.empty() && replies_.back().due > at) at = replies_.back().due;
  std::vector<Firmware::Output> outputs;
  firmware_.Receive(chunk, at, outputs);
  Queue(outputs);
}

void BoardPort::Queue(std::vector<Firmware::Output>& outputs) {
  for (Firmware::Output& output : outputs) {
    if (!replies_.empty() && replies_.back().due > output.due) output.due = replies_.back().due;
    replies_.push_back({output.due, std::move(output.bytes)});
  }
}

void BoardPort::WriteDue(bool lineDown) {
  if (lineDown) {
    replies_.clear();  // nobody to hear them
    return;
  }
  while (!replies_.empty() && replies_.front().due <= Clock::now()) {
    auto& bytes = replies_.front().bytes;
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n == static_cast<ssize_t>(bytes.size())) {
      replies_.pop_front();
    } else if (n > 0) {
      bytes.erase(bytes.begin(), bytes.begin() + n);
      return;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      return;
    } else {
      replies_.clear();
      return;
    }
  }
}

void BoardPort::Stream(bool lineDown) {
  streamTick_ = false;
  if (kind_ != BoardKind::Rx || lineDown) return;
  {
    std::lock_guard lock(mutex_);
    if (!firmware_.Streaming()) return;
    streamTick_ = true;
    const bool heard = PcSpeed(master_) == kStreamBaud;
    if (!streamOn_) {
      // The FB reply goes out first, and the PC hears the stream only once it has switched too.
      if (!replies_.empty() || !heard) return;
      streamOn_ = true;
      streamStart_ = Clock::now();
      streamBytes_ = 0;
    }
    // By the absolute schedule: a late pass sends more, so the rate never drifts. Unpaced, what
    // the line took is made again; the schedule starts afresh for a paced stream after it.
    std::size_t count = 0;
    if (paced_) {
      const auto due = static_cast<std::uint64_t>((Clock::now() - streamStart_) / kBytePeriod);
      count = static_cast<std::size_t>(due - streamBytes_);
      streamBytes_ = due;
    } else {
      streamStart_ = Clock::now();
      streamBytes_ = 0;
      // Nobody hears it: nothing is due then.
      if (heard && !firmware_.Silent())
        count = kUnpacedReady - std::min(kUnpacedReady, streamOut_.size());
    }
    if (heard && !firmware_.Silent()) {
      samples_.Next(count, streamOut_);
    } else {
      // The schedule goes on: a silent board sends nothing, a PC at another speed hears nothing.
      std::vector<std::uint8_t> lost;
      samples_.Next(count, lost);
    }
  }

  std::size_t written = 0;
  bool down = false;
  while (written < streamOut_.size()) {
    const ssize_t n = write(master_, streamOut_.data() + written, streamOut_.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      down = !(n < 0 && errno == EAGAIN);
      break;
    }
  }
  streamOut_.erase(streamOut_.begin(), streamOut_.begin() + static_cast<std::ptrdiff_t>(written));
  if (down) streamOut_.clear();  // the line is going down: nobody hears the rest
  if (streamOut_.size() > kStreamBacklog) {
    streamOut_.erase(streamOut_.begin(),
                     streamOut_.end() - static_cast<std::ptrdiff_t>(kStreamBacklog));
  }
  if (written == 0) return;
  streamWrote_ = true;
  std::lock_guard lock(mutex_);
  samplesSent_ += 2 * static_cast<std::uint64_t>(written);
  changed_.notify_all();
}

}  // namespace boxsim
