/*
 * Builds the simulated box's port folder and the ports in it. The constructor checks that every
 * COM number is distinct and in 1..127, and takes either a fresh temporary folder or the given
 * one. It then creates the Tx and Rx BoardPorts plus silent dead ports, and links each as COMn and
 * the Tx/Rx pair again under by-id. Impl owns everything it made and its destructor undoes it in
 * reverse: links, the by-id folder, the ports, then a temporary folder.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

#include "board_port.h"
#include "boxsim.h"

namespace boxsim {

namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), "boxsim: " + what);
}

std::string TemporaryFolder() {
  const char* base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/boxsim-XXXXXX";
  // mkdtemp rewrites the XXXXXX in place, so pattern is now the created folder's name.
  if (!mkdtemp(pattern.data())) ThrowErrno("mkdtemp " + pattern);
  return pattern;
}

}  // namespace

struct Box::Impl {
  std::string folder;
  bool temporary = false;
  std::vector<std::string> links;
  std::string byId;  // the converter's links, as /dev/serial/by-id holds them
  std::unique_ptr<BoardPort> tx, rx;
  // Ports that exist but where no board answers, so that a port search meets them.
  std::vector<std::unique_ptr<BoardPort>> dead;

  // Links go first so the by-id folder and a temporary folder are empty when rmdir runs; rmdir
  // leaves a non-empty folder in place.
  ~Impl() {
    for (const std::string& link : links) unlink(link.c_str());
    if (!byId.empty()) rmdir(byId.c_str());
    tx.reset();
    rx.reset();
    dead.clear();
    if (temporary) rmdir(folder.c_str());
  }

  void Link(const BoardPort& port) {
    Link(port, folder + "/COM" + std::to_string(port.ComNumber()));
  }

  // Only a symbolic link is replaced; a file or folder of that name throws, and each made link is
  // recorded for removal at destruction.
  void Link(const BoardPort& port, const std::string& link) {
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
      // A link left by a simulator that was killed is replaced; anything else is not ours.
      if (!S_ISLNK(st.st_mode)) throw std::runtime_error("boxsim: " + link + " is in the way");
      if (unlink(link.c_str()) != 0) ThrowErrno("unlink " + link);
    }
    if (symlink(port.DevicePath().c_str(), link.c_str()) != 0) ThrowErrno("symlink " + link);
    links.push_back(link);
  }
};

Box::Box(const Options& options) : impl_(std::make_unique<Impl>()) {
  std::set<int> coms{options.txCom, options.rxCom};
  coms.insert(options.deadComs.begin(), options.deadComs.end());
  // The set drops duplicates, so any repeat shrinks it: txCom 1, rxCom 2, deadComs {3, 3} gives 3
  // entries against 4 expected and throws.
  if (coms.size() != 2 + options.deadComs.size()) {
    throw std::invalid_argument("boxsim: every port needs its own COM number");
  }
  for (const int com : coms) {
    if (com < 1 || com > 127) {
      throw std::invalid_argument("boxsim: COM" + std::to_string(com) + " is not in 1..127");
    }
  }

  Impl& impl = *impl_;
  if (options.portFolder.empty()) {
    impl.folder = TemporaryFolder();
    impl.temporary = true;
  } else {
    impl.folder = options.portFolder;
    // An existing folder is reused; only other mkdir failures throw.
    if (mkdir(impl.folder.c_str(), 0755) != 0 && errno != EEXIST) {
      ThrowErrno("mkdir " + impl.folder);
    }
  }

  impl.tx = std::make_unique<BoardPort>(BoardKind::Tx, options.txCom);
  impl.rx = std::make_unique<BoardPort>(BoardKind::Rx, options.rxCom);
  for (const int com : options.deadComs) {
    impl.dead.push_back(std::make_unique<BoardPort>(BoardKind::Tx, com));
    // A dead port is a Tx board that never replies.
    impl.dead.back()->SetSilent(true);
  }
  impl.Link(*impl.tx);
  impl.Link(*impl.rx);
  for (const auto& port : impl.dead) impl.Link(*port);
  // The box's dual USB converter: interface 00 leads to the Tx board, 01 to the Rx board.
  impl.byId = impl.folder + "/by-id";
  if (mkdir(impl.byId.c_str(), 0755) != 0 && errno != EEXIST) ThrowErrno("mkdir " + impl.byId);
  // With the suffixes below the names end in if00-port0 for Tx and if01-port0 for Rx.
  const std::string converter = impl.byId + "/usb-FTDI_Dual_RS232-HS_BOXSIM-if0";
  impl.Link(*impl.tx, converter + "0-port0");
  impl.Link(*impl.rx, converter + "1-port0");
}

Box::~Box() = default;

const std::string& Box::PortFolder() const {
  return impl_->folder;
}
Board& Box::Tx() {
  return *impl_->tx;
}
Board& Box::Rx() {
  return *impl_->rx;
}

}  // namespace boxsim
