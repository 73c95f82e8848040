#include "platform/sound.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

extern char** environ;

namespace platform {
namespace {

std::mutex mutex_;
pid_t child_ = 0;  // the player of the sound in progress, not yet reaped
SoundRecorder recorder_;

bool Exists(const std::string& path, bool regular) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return !regular || S_ISREG(st.st_mode);
}

// The executable of that name in PATH; empty entries (the current folder) are not searched.
std::string FindInPath(const char* name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  for (;;) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    if (!dir.empty()) {
      std::string full = std::string(dir) + "/" + name;
      if (Exists(full, true) && ::access(full.c_str(), X_OK) == 0) return full;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

bool RuntimeSocket(const char* name) {
  const char* dir = std::getenv("XDG_RUNTIME_DIR");
  return dir && *dir && Exists(std::string(dir) + "/" + name, false);
}

bool PulseServer() {
  const char* server = std::getenv("PULSE_SERVER");
  return (server && *server) || RuntimeSocket("pulse/native");
}

bool PipeWireServer() {
  const char* remote = std::getenv("PIPEWIRE_REMOTE");
  return (remote && *remote) || RuntimeSocket("pipewire-0");
}

struct Player {
  std::string path;
  std::vector<std::string> options;
};

Player FindPlayer() {
  if (PulseServer())
    if (std::string p = FindInPath("paplay"); !p.empty()) return {p, {}};
  if (PipeWireServer())
    if (std::string p = FindInPath("pw-play"); !p.empty()) return {p, {}};
  if (std::string p = FindInPath("aplay"); !p.empty()) return {p, {"-q"}};
  return {};
}

// Mutex held. Only a child that has not been reaped is signalled: its pid cannot have been
// given to another process.
void StopChild() {
  if (child_ <= 0) return;
  const pid_t pid = child_;
  child_ = 0;
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != 0) return;  // ended already, or not ours any more
  ::kill(pid, SIGTERM);
  for (int n = 0; n < 40; ++n) {  // players end at once on SIGTERM; 200 ms at most
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return;
    ::usleep(5000);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Mutex held. The file name goes to the player as one argument, never through a shell; the
// player gets /dev/null for its standard files and none of the program's other descriptors.
void Spawn(const Player& player, const std::string& path) {
  std::vector<std::string> args{player.path};
  args.insert(args.end(), player.options.begin(), player.options.end());
  args.push_back("--");  // a file name starting with '-' is not an option
  args.push_back(path);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  if (posix_spawnattr_init(&attr) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return;
  }
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // A player that outlives a port's close must not hold the port's lock.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  // The player starts with default signal handling whatever this process blocks or ignores.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGCHLD}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  if (posix_spawn(&pid, player.path.c_str(), &actions, &attr, argv.data(), environ) == 0)
    child_ = pid;
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

// A sound still playing when the program ends stops with it.
struct StopAtExit {
  ~StopAtExit() {
    std::lock_guard lock(mutex_);
    StopChild();
  }
} stopAtExit_;

}  // namespace

void PlaySoundFile(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (recorder_) {
    recorder_({true, path});
    return;
  }
  StopChild();
  if (path.empty() || !Exists(path, true)) return;
  const Player player = FindPlayer();
  if (!player.path.empty()) Spawn(player, path);
}

void StopSound() {
  std::lock_guard lock(mutex_);
  if (recorder_) {
    recorder_({false, {}});
    return;
  }
  StopChild();
}

std::string SoundPlayer() {
  return FindPlayer().path;
}

void SetSoundRecorder(SoundRecorder recorder) {
  std::lock_guard lock(mutex_);
  recorder_ = std::move(recorder);
}

}  // namespace platform
