// Instrument simulator: a GPIB library with the bus library's names (ibdev, ibclr, ibonl, ibrd,
// ibwrt and the status variables ibsta, iberr, ibcnt) that plays a Druck pressure controller and
// a data acquisition unit (dtlg_unit.h), for tests and for users without a bus.
//
// Configuration: the file named by GPIBSIM_CONFIG, one setting a line, '#' starts a comment:
//   device druck|dtlg <board> <primary> <secondary>   (without any: druck 0 3 0, dtlg 0 2 0)
//   pressure <text>      reply to :SENS:PRES?  (default 1013.2500)
//   unit <text>          reply to :UNIT?       (default MBAR)
//   range <text>         reply to :SENS:RANG?  (default 2.0000barg)
//   dtlg value|inject|points ...  the data acquisition unit (dtlg_unit.h)
//   fail open|clear|write|read <n>...   the n-th call of that kind fails (ERR, iberr EBUS)
//   timeout clear|write|read <n>...     the n-th call of that kind times out (ERR|TIMO, EABO)
//   block <ms>           a call that times out (above, or a read with nothing to read) first
//                        waits that long, as a real bus waits out the device's time-out (10 s
//                        for code 13); it logs "<call> <device> waits <ms> ms" as it begins
// Calls are counted from 1 since the library was loaded. An ibdev
// at an address without a device gives -1 (ERR, ENOL).
// Log: the load, the unload and every call are appended as one line to the file named by
// GPIBSIM_LOG, for instance
//   ibdev 0 3 0 13 1 0 -> 1
//   ibwrt 1 ":SENS:PRES?" -> ok
//   ibrd 1 99 -> ok ":SENS:PRES?1013.2500\r\n"
//   ibclr 1 -> ERR
// Druck replies begin with the query, padded to 11 characters, then the value and CR LF:
//   ":UNIT?     MBAR\r\n". "*IDN?" gives "*IDN DRUCK,DPI 142,SIM0001,V1.00\r\n".
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dtlg_unit.h"

extern "C" {
__attribute__((visibility("default"))) volatile int ibsta = 0;
__attribute__((visibility("default"))) volatile int iberr = 0;
__attribute__((visibility("default"))) volatile int ibcnt = 0;
}

namespace {

constexpr int ERR = 0x8000;
constexpr int TIMO = 0x4000;
constexpr int END = 0x2000;
constexpr int CMPL = 0x0100;
constexpr int EDVR = 0;
constexpr int ENOL = 2;
constexpr int EABO = 6;
constexpr int EBUS = 14;

enum class Kind { Druck, Dtlg };

struct Address {
  int board, primary, secondary;
  bool operator<(const Address& o) const {
    if (board != o.board) return board < o.board;
    if (primary != o.primary) return primary < o.primary;
    return secondary < o.secondary;
  }
};

struct Descriptor {
  Kind kind;
  Address address;
  std::string pending;  // the reply waiting to be read
};

struct Sim {
  bool configured = false;
  std::map<Address, Kind> devices;
  std::string pressure = "1013.2500", unit = "MBAR", range = "2.0000barg";
  std::map<std::string, std::set<int>> fail, timeout;
  int blockMs = 0;
  std::map<std::string, int> calls;
  std::map<int, Descriptor> open;
  int nextDescriptor = 1;
  gpibsim::DtlgSettings dtlg;
  // A unit goes on scanning while no descriptor is open on it, as the instrument does.
  std::map<Address, gpibsim::DtlgUnit> units;
};

Sim sim;

void Configure() {
  sim = Sim{};
  sim.configured = true;
  if (const char* path = std::getenv("GPIBSIM_CONFIG"); path && *path) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
      if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
      std::istringstream words(line);
      std::string key;
      if (!(words >> key)) continue;
      if (key == "device") {
        std::string kind;
        Address a{};
        if (words >> kind >> a.board >> a.primary >> a.secondary)
          sim.devices[a] = kind == "dtlg" ? Kind::Dtlg : Kind::Druck;
      } else if (key == "pressure" || key == "unit" || key == "range") {
        std::string value;
        words >> value;
        (key == "pressure" ? sim.pressure : key == "unit" ? sim.unit : sim.range) = value;
      } else if (key == "dtlg") {
        gpibsim::ReadDtlgSetting(words, sim.dtlg);
      } else if (key == "block") {
        words >> sim.blockMs;
      } else if (key == "fail" || key == "timeout") {
        std::string call;
        words >> call;
        for (int n; words >> n;) (key == "fail" ? sim.fail : sim.timeout)[call].insert(n);
      }
    }
  }
  if (sim.devices.empty()) {
    sim.devices[{0, 3, 0}] = Kind::Druck;
    sim.devices[{0, 2, 0}] = Kind::Dtlg;
  }
}

void Ensure() {
  if (!sim.configured) Configure();
}

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out + "\"";
}

void Log(const std::string& line) {
  const char* path = std::getenv("GPIBSIM_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

int Done(int status, int error = 0) {
  ibsta = status;
  if (status & ERR) iberr = error;
  return status;
}

// A time-out as the bus has it: the call waits first.
int TimedOut(const std::string& call, int device) {
  if (sim.blockMs > 0) {
    Log(call + " " + std::to_string(device) + " waits " + std::to_string(sim.blockMs) + " ms");
    std::this_thread::sleep_for(std::chrono::milliseconds(sim.blockMs));
  }
  return Done(ERR | TIMO, EABO);
}

// The injected fault of this call, if any: 0, or the status it ends with.
int Fault(const std::string& call, int device) {
  const int n = ++sim.calls[call];
  if (sim.timeout[call].count(n)) {
    const char* name = call == "open"    ? "ibdev"
                       : call == "clear" ? "ibclr"
                       : call == "write" ? "ibwrt"
                                         : "ibrd";
    return TimedOut(name, device);
  }
  if (sim.fail[call].count(n)) return Done(ERR, EBUS);
  return 0;
}

const char* Outcome(int status) {
  return (status & TIMO) ? "TIMEOUT" : (status & ERR) ? "ERR" : "ok";
}

std::string Padded(const std::string& query) {
  std::string out = query;
  if (out.size() < 11) out.resize(11, ' ');
  return out;
}

std::string Reply(const Descriptor& d, const std::string& command) {
  const Kind kind = d.kind;
  std::string query = command;
  while (!query.empty() && (query.back() == '\n' || query.back() == '\r')) query.pop_back();
  if (kind == Kind::Druck) {
    if (query == "*IDN?") return "*IDN DRUCK,DPI 142,SIM0001,V1.00\r\n";
    if (query == ":SENS:PRES?") return Padded(query) + sim.pressure + "\r\n";
    if (query == ":UNIT?") return Padded(query) + sim.unit + "\r\n";
    if (query == ":SENS:RANG?") return Padded(query) + sim.range + "\r\n";
    return {};
  }
  auto unit = sim.units.try_emplace(d.address, &sim.dtlg).first;
  return unit->second.Write(command);
}

}  // namespace

extern "C" {

// Loads and unloads are logged too: each load starts afresh, its calls counted from 1.
__attribute__((constructor)) static void Loaded() {
  Log("load");
}
__attribute__((destructor)) static void Unloaded() {
  Log("unload");
}

__attribute__((visibility("default"))) int ibdev(int board, int primary, int secondary, int timeout,
                                                 int eoi, int eos) {
  Ensure();
  std::ostringstream line;
  line << "ibdev " << board << ' ' << primary << ' ' << secondary << ' ' << timeout << ' ' << eoi
       << ' ' << eos << " -> ";
  int result = -1;
  auto found = sim.devices.find({board, primary, secondary});
  if (Fault("open", -1)) {
  } else if (found == sim.devices.end()) {
    Done(ERR, ENOL);
  } else {
    result = sim.nextDescriptor++;
    sim.open[result] = Descriptor{found->second, found->first, {}};
    Done(CMPL);
  }
  line << result;
  Log(line.str());
  return result;
}

__attribute__((visibility("default"))) int ibonl(int device, int online) {
  Ensure();
  const bool known = sim.open.erase(device) > 0;
  Done(known ? CMPL : ERR, EDVR);
  Log("ibonl " + std::to_string(device) + " " + std::to_string(online) + " -> " + Outcome(ibsta));
  return ibsta;
}

#ifndef GPIBSIM_WITHOUT_IBCLR
__attribute__((visibility("default"))) int ibclr(int device) {
  Ensure();
  auto d = sim.open.find(device);
  if (d == sim.open.end())
    Done(ERR, EDVR);
  else if (!Fault("clear", device)) {
    d->second.pending.clear();
    Done(CMPL);
  }
  Log("ibclr " + std::to_string(device) + " -> " + Outcome(ibsta));
  return ibsta;
}
#endif

__attribute__((visibility("default"))) int ibwrt(int device, const void* buffer, long count) {
  Ensure();
  const std::string text(static_cast<const char*>(buffer), count > 0 ? std::size_t(count) : 0);
  ibcnt = 0;
  auto d = sim.open.find(device);
  if (d == sim.open.end())
    Done(ERR, EDVR);
  else if (!Fault("write", device)) {
    d->second.pending = Reply(d->second, text);
    ibcnt = static_cast<int>(text.size());
    Done(CMPL | END);
  }
  Log("ibwrt " + std::to_string(device) + " " + Quoted(text) + " -> " + Outcome(ibsta));
  return ibsta;
}

__attribute__((visibility("default"))) int ibrd(int device, void* buffer, long count) {
  Ensure();
  ibcnt = 0;
  std::string sent;
  auto d = sim.open.find(device);
  if (d == sim.open.end()) {
    Done(ERR, EDVR);
  } else if (!Fault("read", device)) {
    if (d->second.pending.empty()) {
      TimedOut("ibrd", device);  // nothing to say: the bus times out
    } else {
      const std::size_t n =
          std::min<std::size_t>(d->second.pending.size(), count > 0 ? std::size_t(count) : 0);
      sent = d->second.pending.substr(0, n);
      std::memcpy(buffer, sent.data(), n);
      d->second.pending.erase(0, n);
      ibcnt = static_cast<int>(n);
      Done(d->second.pending.empty() ? (CMPL | END) : CMPL);
    }
  }
  std::string line =
      "ibrd " + std::to_string(device) + " " + std::to_string(count) + " -> " + Outcome(ibsta);
  if (!(ibsta & ERR)) line += " " + Quoted(sent);
  Log(line);
  return ibsta;
}

}  // extern "C"
