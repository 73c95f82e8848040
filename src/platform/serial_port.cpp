/*
 * Maps COM numbers to device nodes: either the COMn entries of the TELLAVIX_PORTS folder, or the
 * ttyS, ttyUSB and ttyACM families in blocks of 32. Converter discovery reads a by-id folder,
 * resolves each FTDI interface to the node of a COM entry, and pairs interfaces 0 and 1 of one USB
 * device into a box. Open opens a port raw and nonblocking and keeps why it failed in a per-thread
 * buffer for LastOpenFailure. A SerialPort keeps the first error it saw and a sticky gone flag,
 * which Failure and Gone also update from a zero-timeout poll.
 */
#include "platform/serial_port.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <thread>

namespace platform {
namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Only these rates have a termios constant here; any other baud gives 0, which SetBaud takes as a
// refusal.
speed_t SpeedConstant(int baud) {
  switch (baud) {
    case 1200:
      return B1200;
    case 2400:
      return B2400;
    case 4800:
      return B4800;
    case 9600:
      return B9600;
    case 19200:
      return B19200;
    case 38400:
      return B38400;
    case 57600:
      return B57600;
    case 115200:
      return B115200;
    case 230400:
      return B230400;
    case 460800:
      return B460800;
    case 500000:
      return B500000;
    case 921600:
      return B921600;
    case 1000000:
      return B1000000;
    case 2000000:
      return B2000000;
    default:
      return 0;
  }
}

using Clock = std::chrono::steady_clock;

// A plain buffer: a thread_local with a destructor would keep the library build loaded after
// dlclose.
thread_local char t_lastOpenFailure[512];

void KeepFailure(const std::string& text) {
  // snprintf cuts the text at 511 characters and ends it with a NUL.
  std::snprintf(t_lastOpenFailure, sizeof t_lastOpenFailure, "%s", text.c_str());
}

// The node that a COM number without a device would map to: what the user must plug in or link.
std::string ExpectedDevice(int number) {
  // With TELLAVIX_PORTS set, every number maps to an entry COMn of that folder, without the range
  // check below.
  if (const char* folder = std::getenv("TELLAVIX_PORTS"); folder && *folder)
    return std::string(folder) + "/COM" + std::to_string(number);
  static const char* const families[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
  if (number < 1 || number > 96) return {};
  // Example: COM34 gives 33 / 32 = 1, the ttyUSB family, and 33 % 32 = 1, so /dev/ttyUSB1.
  return families[(number - 1) / 32] + std::to_string((number - 1) % 32);
}

// The group that may open the device (dialout on Debian), named by the device itself.
std::string DeviceGroup(const std::string& device) {
  struct stat st {};
  // A device that cannot be found, is owned by group 0 or whose group cannot be looked up in the
  // 1024-byte buffer gives the fallback name.
  if (::stat(device.c_str(), &st) == 0 && st.st_gid != 0) {
    group g{};
    group* found = nullptr;
    char buffer[1024];
    if (::getgrgid_r(st.st_gid, &g, buffer, sizeof buffer, &found) == 0 && found)
      return found->gr_name;
  }
  return "dialout";
}

// Keeps the text for LastOpenFailure and returns the null that Open passes on.
SerialPort* Refuse(int comNumber, const std::string& device, int err) {
  KeepFailure(OpenFailureText(comNumber, device, err));
  return nullptr;
}

}  // namespace

std::string ComPortName(int number) {
  std::string node = ComDevice(number);
  // The node the number would map to stands in for a missing one, so the user sees what to plug in
  // or link.
  if (node.empty()) node = ExpectedDevice(number);
  const std::string com = "COM" + std::to_string(number);
  return node.empty() ? com : com + " (" + node + ")";
}

std::string OpenFailureText(int comNumber, const std::string& device, int err) {
  const std::string node = device.empty() ? ExpectedDevice(comNumber) : device;
  std::string text = "COM" + std::to_string(comNumber);
  // Without TELLAVIX_PORTS a number outside 1..96 has no node; with it, every number has one.
  if (node.empty()) return text + ": no device (the COM map has COM1 to COM96)";
  text += " (" + node + "): ";
  // EWOULDBLOCK comes from the flock in Open, EBUSY from a tty that another holder opened with
  // TIOCEXCL.
  if (err == EWOULDBLOCK || err == EBUSY) return text + "in use by another program";
  // Untranslated: the text goes into Windows-1252 messages and logs.
  const char* reason = ::strerrordesc_np(err);
  // strerrordesc_np returns null for an errno it does not know; the number is shown then.
  text += reason ? reason : "error " + std::to_string(err);
  // "\x97": an em dash in Windows-1252.
  if (err == EACCES || err == EPERM)
    text += " \x97 is the user in the group " + DeviceGroup(node) + "?";
  return text;
}

std::string LastOpenFailure() {
  return t_lastOpenFailure;
}

std::vector<ComPort> ListComPorts() {
  std::map<int, std::string> ports;
  if (const char* folder = std::getenv("TELLAVIX_PORTS"); folder && *folder) {
    if (DIR* dir = ::opendir(folder)) {
      while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        // Names of 4 to 6 characters: COM followed by one to three digits.
        if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0) continue;
        // The number as Windows writes it: "COM07" would stand for COM7 beside "COM7" itself,
        // and which of the two a listing took would depend on the folder's order.
        if (name[3] == '0' || name.find_first_not_of("0123456789", 3) != std::string::npos)
          continue;
        const int n = std::atoi(name.c_str() + 3);
        const std::string path = std::string(folder) + "/" + name;
        // Dangling links fail stat and are left out. Since leading zeros are rejected, no two
        // names give the same number.
        if (n >= 1 && n <= 127 && Exists(path)) ports[n] = path;
      }
      ::closedir(dir);
    }
  } else {
    const char* families[] = {"/dev/ttyS", "/dev/ttyUSB", "/dev/ttyACM"};
    for (int f = 0; f < 3; ++f) {
      for (int i = 0; i < 32; ++i) {
        const std::string path = families[f] + std::to_string(i);
        // Example: /dev/ttyUSB1 is f = 1, i = 1, so COM 1*32 + 1 + 1 = 34.
        if (Exists(path)) ports[f * 32 + i + 1] = path;
      }
    }
  }
  std::vector<ComPort> out;
  // The map is keyed by number, so the list comes out in ascending COM order.
  for (const auto& [n, path] : ports) out.push_back({n, path});
  return out;
}

std::string ComDevice(int number) {
  // Each call lists every port again: a rescan of the folder, or a stat of all 96 nodes.
  for (const ComPort& p : ListComPorts())
    if (p.number == number) return p.device;
  return {};
}

std::vector<ConverterPort> ListConverterPorts() {
  const char* folder = std::getenv("TELLAVIX_PORTS");
  const std::string byId =
      folder && *folder ? std::string(folder) + "/by-id" : std::string("/dev/serial/by-id");
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(byId.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      // Only names containing FTDI are kept; the sort below orders them by name rather than by
      // folder order.
      if (name.find("FTDI") != std::string::npos) names.push_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  auto device = [](const std::string& path) {
    // realpath follows the link to the node; a broken link gives "", and such a port is dropped.
    char* real = ::realpath(path.c_str(), nullptr);
    std::string out = real ? real : "";
    std::free(real);
    return out;
  };
  const std::vector<ComPort> coms = ListComPorts();
  std::vector<ConverterPort> out;
  for (const std::string& name : names) {
    // "...-ifNN-portM": the interface number of the USB device.
    const std::size_t at = name.rfind("-if");
    // Example: "usb-FTDI_Dual_RS232-HS_FT1234-if01-port0" has "-if" at the position at, digits
    // "01" and "-port" after them, so it is interface 1 of device "usb-FTDI_Dual_RS232-HS_FT1234".
    if (at == std::string::npos || at + 5 > name.size()) continue;
    const std::string digits = name.substr(at + 3, 2);
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    if (name.compare(at + 5, 5, "-port") != 0) continue;
    const std::string node = device(byId + "/" + name);
    if (node.empty()) continue;
    for (const ComPort& p : coms) {
      // A port counts only when some COM entry resolves to the same real node; the first such COM
      // number is taken.
      if (device(p.device) == node) {
        out.push_back({name, std::stoi(digits), p.number, name.substr(0, at)});
        break;
      }
    }
  }
  return out;
}

std::vector<BoxConverter> ListBoxConverters(const std::vector<ConverterPort>& ports) {
  std::map<std::string, BoxConverter> devices;
  for (const ConverterPort& p : ports) {
    // Interfaces other than 0 and 1 play no part in a box.
    if (p.interface != 0 && p.interface != 1) continue;
    auto [it, fresh] = devices.try_emplace(p.device);
    BoxConverter& box = it->second;
    if (fresh) {
      // The serial is the text after the last '_'; a name without '_' gives npos + 1 = 0, so the
      // whole name. Both COM numbers stay -1 until an interface fills them.
      box = {p.device, p.device.substr(p.device.rfind('_') + 1), -1, -1};
    }
    (p.interface == 0 ? box.txCom : box.rxCom) = p.com;
  }
  std::vector<BoxConverter> out;
  for (const auto& [device, box] : devices)
    if (box.txCom > 0 && box.rxCom > 0) out.push_back(box);
  return out;
}

SerialPort* SerialPort::Open(int comNumber, int baud, int rts, int dtr) {
  // Cleared first, so that LastOpenFailure is empty after a successful open.
  t_lastOpenFailure[0] = '\0';
  const std::string device = ComDevice(comNumber);
  if (device.empty()) return Refuse(comNumber, device, ENOENT);
  // O_NONBLOCK keeps the open from waiting for carrier and reads from blocking; O_NOCTTY keeps the
  // port from becoming the controlling terminal.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Refuse(comNumber, device, errno);
  // Exclusive as on Windows: the lock holds even against root, which TIOCEXCL alone does not.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return Refuse(comNumber, device, err);
  }
  ::ioctl(fd, TIOCEXCL);
  // From here port owns fd, so each failure path deletes port, and its destructor clears the
  // exclusive flag and closes fd.
  auto* port = new SerialPort(fd);
  // Linux raises both lines at opening; lower them at once where the caller wants them off.
  if (rts != -1) port->SetRts(rts != 0);
  if (dtr != -1) port->SetDtr(dtr != 0);

  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    const int err = errno;
    delete port;
    return Refuse(comNumber, device, err);
  }
  ::cfmakeraw(&tio);
  // Raw 8N1: 8 data bits, no parity, one stop bit, and no hardware or software flow control.
  // CLOCAL makes the port ignore the modem status lines, and VMIN and VTIME of 0 make a read
  // return at once with whatever is there.
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
  tio.c_cflag |= CS8 | CREAD | CLOCAL;
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    const int err = errno;
    delete port;
    return Refuse(comNumber, device, err);
  }
  // A rate outside SpeedConstant's list gives no errno, so the message names the refused rate
  // itself.
  if (!port->SetBaud(baud)) {
    delete port;
    KeepFailure("COM" + std::to_string(comNumber) + " (" + device + "): the driver refuses " +
                std::to_string(baud) + " baud");
    return nullptr;
  }
  return port;
}

SerialPort::~SerialPort() {
  if (fd_ < 0) return;
  // A pseudo-terminal keeps the exclusive flag after the last close; the next open (without
  // root) would fail.
  ::ioctl(fd_, TIOCNXCL);
  ::close(fd_);
}

void SerialPort::Write(const std::uint8_t* bytes, std::size_t count) {
  // Example: 8 bytes give 50 + 80 = 130 ms for the writes and, counted afresh, up to 130 ms for
  // the drain below.
  const auto budget = std::chrono::milliseconds(50 + 10 * static_cast<long>(count));
  auto deadline = Clock::now() + budget;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    // EAGAIN (driver buffer full), EINTR and a write of 0 all wait below for room; any other error
    // ends the write.
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      NoteError();
      return;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Once the budget is spent, the bytes not yet written are dropped without a report.
    if (left.count() <= 0) return;
    pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, static_cast<int>(left.count()));
  }
  // Wait for the driver to send it, bounded like the write (never an unbounded tcdrain).
  deadline = Clock::now() + budget;
  for (;;) {
    int queued = 0;
    // TIOCOUTQ gives the bytes still queued in the driver; when the ioctl fails, the wait ends at
    // once.
    if (::ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
    if (Clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int SerialPort::ReadByte() {
  std::uint8_t b;
  const ssize_t n = ::read(fd_, &b, 1);
  if (n == 1) return b;
  // An empty line (EAGAIN) or an interrupted read gives -1 without noting a failure.
  if (n < 0 && errno != EAGAIN && errno != EINTR) NoteError();
  return -1;
}

std::size_t SerialPort::Read(std::uint8_t* buffer, std::size_t max) {
  const ssize_t n = ::read(fd_, buffer, max);
  if (n < 0 && errno != EAGAIN && errno != EINTR) NoteError();
  // Errors and an empty line both give 0; Failure and Gone tell them apart.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

void SerialPort::NoteError() {
  const int err = errno;
  // Only these errno values mean the device has gone; other errors mark a failure but keep the
  // port.
  if (err == EIO || err == ENODEV || err == ENXIO) gone_ = true;
  // The first error text is kept; later errors do not replace it.
  if (failure_.empty()) failure_ = std::strerror(err);
}

std::string SerialPort::Failure() {
  if (!failure_.empty()) return failure_;
  // Reads of a hung-up line give nothing, like a silent one: only the line state tells.
  pollfd p{fd_, POLLIN, 0};
  // A zero-timeout poll reads the line state without waiting. POLLERR or POLLNVAL set a failure,
  // but only POLLHUP marks the port gone.
  if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
    gone_ = gone_ || (p.revents & POLLHUP) != 0;
    failure_ = "the line hung up";
  }
  return failure_;
}

bool SerialPort::Gone() {
  if (gone_) return true;
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, 0) > 0 && (p.revents & POLLHUP)) {
    gone_ = true;
    // What went wrong first stays the failure told.
    if (failure_.empty()) failure_ = "the line hung up";
  }
  return gone_;
}

void SerialPort::PurgeOutput() {
  ::tcflush(fd_, TCOFLUSH);
  ::ioctl(fd_, TIOCCBRK);
}

void SerialPort::SetModemLine(int line, bool on) {
  // A device without modem lines (a pseudo-terminal) refuses; that is fine.
  ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &line);
}

void SerialPort::SetDtr(bool on) {
  SetModemLine(TIOCM_DTR, on);
}
void SerialPort::SetRts(bool on) {
  SetModemLine(TIOCM_RTS, on);
}

bool SerialPort::SetBaud(int baud) {
  const speed_t speed = SpeedConstant(baud);
  termios tio{};
  // An unknown rate is refused before the port is touched; baud_ changes only when tcsetattr
  // succeeds.
  if (speed == 0 || ::tcgetattr(fd_, &tio) != 0) return false;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return false;
  baud_ = baud;
  return true;
}

namespace {
// A plain function pointer stored atomically, so a test may set it while another thread is
// reading.
std::atomic<ReplyWait> CurrentReplyWait{nullptr};
}  // namespace

void SetReplyWait(ReplyWait wait) {
  CurrentReplyWait.store(wait);
}

int ReadByteTimeout(SerialPort* port) {
  if (!port) return -1;
  // A set wait replaces the loop below entirely; the null-port check still comes first.
  if (const ReplyWait wait = CurrentReplyWait.load()) return wait(port);
  // Example: 50 tries with 2 ms sleeps wait about 100 ms or more for a silent line.
  for (int i = 0; i < 50; ++i) {
    const int b = port->ReadByte();
    if (b >= 0) return b;
    // A device that is gone never answers: no use waiting for it.
    if (port->Gone()) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

void DrainInput(SerialPort* port) {
  if (!port) return;
  std::uint8_t buffer[256];
  // Loops until a read gives 0, which happens on an empty line or a failure; a device that keeps
  // sending keeps it looping.
  while (port->Read(buffer, sizeof buffer) > 0) {
  }
}

}  // namespace platform
