/*
 * Drives the simulated ports with plain POSIX calls. Open sets the device raw at 115200 baud and
 * non-blocking, and Send and Read wait with poll rather than blocking. Ask pairs a write with a
 * read of known length, and ReadChannelLevel builds one converter reading from six Ask exchanges.
 */
#include "port_client.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

PortClient::PortClient(std::string path) : path_(std::move(path)) {
  Open();
}

PortClient::~PortClient() {
  Close();
}

bool PortClient::Open() {
  // Closes any descriptor first, so a second Open reopens the port instead of leaking the old one.
  Close();
  fd_ = open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return false;
  termios settings{};
  tcgetattr(fd_, &settings);
  cfmakeraw(&settings);
  settings.c_cflag |= CLOCAL | CREAD;
  cfsetspeed(&settings, B115200);
  // A failed setup closes the descriptor, so Open returns false.
  if (tcsetattr(fd_, TCSANOW, &settings) != 0) Close();
  return IsOpen();
}

void PortClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

void PortClient::Send(const Bytes& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + sent, bytes.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // A non-blocking write may be refused; this waits up to 100 ms for room, then retries.
      pollfd p{fd_, POLLOUT, 0};
      poll(&p, 1, 100);
    } else {
      // Any other error, or a zero write, gives up silently with the rest unsent.
      return;
    }
  }
}

Bytes PortClient::Read(std::size_t count, std::chrono::milliseconds timeout) {
  Bytes got;
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (got.size() < count) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() < 0) break;
    pollfd p{fd_, POLLIN, 0};
    // The extra 1 ms keeps a sub-millisecond remainder from polling with 0 and spinning.
    if (poll(&p, 1, static_cast<int>(left.count()) + 1) <= 0) continue;
    std::uint8_t buffer[256];
    // Never asks for more than is still missing, so bytes past count stay for the next read.
    const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - got.size()));
    if (n > 0) got.insert(got.end(), buffer, buffer + n);
  }
  return got;
}

Bytes PortClient::Ask(const Bytes& bytes, std::size_t replyLength) {
  Send(bytes);
  return Read(replyLength);
}

bool PortClient::SetSpeed(unsigned speedConstant) {
  termios settings{};
  if (tcgetattr(fd_, &settings) != 0) return false;
  if (cfsetspeed(&settings, static_cast<speed_t>(speedConstant)) != 0) return false;
  return tcsetattr(fd_, TCSANOW, &settings) == 0;
}

bool PortClient::SetCustomSpeed(int baud) {
  return SetBotherSpeed(fd_, baud);
}

int PortClient::TryLock() {
  return flock(fd_, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
}

int ReadChannelLevel(PortClient& tx, int channel) {
  // Channel k adds 8·k to the last byte of the two selecting writes, so channel 2 sends 0x91 and
  // 0x95.
  const auto c = static_cast<std::uint8_t>(8 * channel);
  for (const Bytes& write : {Bytes{0x0C, 0x80, 0x85, 0xFF}, Bytes{0x0C, 0x80, 0x9F, 0x80},
                             Bytes{0x0C, 0x80, 0x1F, static_cast<std::uint8_t>(0x81 + c)},
                             Bytes{0x0C, 0x80, 0x1F, static_cast<std::uint8_t>(0x85 + c)}}) {
    if (tx.Ask(write, 2).size() != 2) return -1;
  }
  const Bytes high = tx.Ask({0x0C, 0x00, 0x1E, 0x00}, 2);
  const Bytes low = tx.Ask({0x0C, 0x00, 0x9E, 0x00}, 2);
  if (high.size() != 2 || low.size() != 2) return -1;
  // The reading comes from the second byte of each reply: high 0x02 and low 0x64 give 612.
  return high[1] * 256 + low[1];
}
