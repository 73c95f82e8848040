// The COM map and the box's converters as the port folder gives them: the entries of the folder
// named COMn (n 1 to 127, written as Windows writes it) that lead to something are the COM ports,
// in ascending order, each once; the entries of its by-id subfolder named as a converter's port
// ("...FTDI...-ifNN-portM") that lead to a COM port's node are the converter ports, in the order
// of their names, each with the lowest such COM number; a USB device with both interface 00 and
// 01 among them is a box. Whatever the entries are named and wherever they lead.
//
// Input: entries, each a kind byte (a link in the folder, a link in by-id, a plain file, a
// folder), a target byte (one of four device nodes, a missing path, another entry), a name
// length and the name's bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/fuzz_support.h"
#include "platform/serial_port.h"

namespace {

namespace fs = std::filesystem;

std::string Real(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string out = real ? real : "";
  std::free(real);
  return out;
}

bool Leads(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// n when name is "COM" and the number n written without a leading zero, 0 otherwise.
int ComName(const std::string& name) {
  if (name.size() < 4 || name.size() > 6 || name.compare(0, 3, "COM") != 0 || name[3] == '0')
    return 0;
  int n = 0;
  for (std::size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n <= 127 ? n : 0;
}

// The interface of a converter port's name, -1 when it is none.
int Interface(const std::string& name, std::string* device) {
  if (name.find("FTDI") == std::string::npos) return -1;
  const std::size_t at = name.rfind("-if");
  if (at == std::string::npos || at + 10 > name.size()) return -1;
  const char a = name[at + 3], b = name[at + 4];
  if (a < '0' || a > '9' || b < '0' || b > '9' || name.compare(at + 5, 5, "-port") != 0) return -1;
  *device = name.substr(0, at);
  return (a - '0') * 10 + (b - '0');
}

void CheckComPorts(const std::string& folder) {
  const std::vector<platform::ComPort> ports = platform::ListComPorts();
  std::map<int, std::string> want;
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename();
    if (const int n = ComName(name); n > 0 && Leads(e.path())) want[n] = e.path();
  }
  FUZZ_CHECK(ports.size() == want.size(), std::to_string(ports.size()) + " COM ports");
  auto w = want.begin();
  for (const platform::ComPort& p : ports) {
    FUZZ_CHECK(p.number == w->first && p.device == w->second, "COM" + std::to_string(p.number));
    FUZZ_CHECK(platform::ComDevice(p.number) == p.device, "COM" + std::to_string(p.number));
    ++w;
  }
}

void CheckConverters(const std::string& byId) {
  const std::vector<platform::ComPort> coms = platform::ListComPorts();
  std::vector<platform::ConverterPort> want;
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(byId, ec)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string device;
    const int interface = Interface(name, &device);
    const std::string node = Real(byId + "/" + name);
    if (interface < 0 || node.empty()) continue;
    for (const platform::ComPort& p : coms) {
      if (Real(p.device) != node) continue;
      want.push_back({name, interface, p.number, device});
      break;
    }
  }
  const std::vector<platform::ConverterPort> got = platform::ListConverterPorts();
  FUZZ_CHECK(got.size() == want.size(), std::to_string(got.size()) + " converter ports");
  for (std::size_t i = 0; i < got.size(); ++i) {
    FUZZ_CHECK(got[i].name == want[i].name && got[i].interface == want[i].interface &&
                   got[i].com == want[i].com && got[i].device == want[i].device,
               got[i].name);
  }

  const std::vector<platform::BoxConverter> boxes = platform::ListBoxConverters(got);
  std::set<std::string> withTx, withRx;
  for (const platform::ConverterPort& p : got) {
    if (p.interface == 0) withTx.insert(p.device);
    if (p.interface == 1) withRx.insert(p.device);
  }
  std::vector<std::string> both;
  std::set_intersection(withTx.begin(), withTx.end(), withRx.begin(), withRx.end(),
                        std::back_inserter(both));
  FUZZ_CHECK(boxes.size() == both.size(), std::to_string(boxes.size()) + " boxes");
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const platform::BoxConverter& box = boxes[i];
    FUZZ_CHECK(box.device == both[i], box.device);
    FUZZ_CHECK(box.serial == box.device.substr(box.device.rfind('_') + 1), box.serial);
    // The last port of each interface in name order gives its COM number.
    int tx = -1, rx = -1;
    for (const platform::ConverterPort& p : got) {
      if (p.device != box.device) continue;
      if (p.interface == 0) tx = p.com;
      if (p.interface == 1) rx = p.com;
    }
    FUZZ_CHECK(box.txCom == tx && box.rxCom == rx, box.device);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  fuzz::ClearScratchFolder();
  const std::string root = fuzz::ScratchFolder();
  const std::string folder = root + "/ports", byId = folder + "/by-id", nodes = root + "/dev";
  fs::create_directories(byId);
  fs::create_directories(nodes);
  std::vector<std::string> targets;
  for (int i = 0; i < 4; ++i) {
    targets.push_back(nodes + "/ttyUSB" + std::to_string(i));
    std::ofstream(targets.back()) << "";
  }
  targets.push_back(nodes + "/missing");
  std::vector<std::string> made;
  for (int entries = 0; entries < 32 && at + 3 <= size; ++entries) {
    const int kind = data[at] % 4;
    const int target = data[at + 1];
    const std::size_t length = std::min<std::size_t>(data[at + 2] % 40 + 1, size - at - 3);
    std::string name(reinterpret_cast<const char*>(data + at + 3), length);
    at += 3 + length;
    for (char& c : name)
      if (c == '/' || c == '\0') c = '_';
    if (name == "." || name == ".." || name.empty() || (kind != 1 && name == "by-id")) continue;
    const std::string path = (kind == 1 ? byId : folder) + "/" + name;
    std::error_code ec;
    if (kind <= 1) {
      const std::string& to =
          target % 8 < 5 || made.empty() ? targets[target % 5] : made[target % made.size()];
      fs::create_symlink(to, path, ec);
    } else if (kind == 2) {
      std::ofstream(path) << "";
    } else {
      fs::create_directory(path, ec);
    }
    if (!ec) made.push_back(path);
  }
  setenv("TELLAVIX_PORTS", folder.c_str(), 1);
  CheckComPorts(folder);
  CheckConverters(byId);
  return 0;
}
