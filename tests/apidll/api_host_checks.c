/* What a C host of libtellavix.so meets beyond the calling order that examples/api_host.c shows
 * (tests/apidll/api_host_example_test.cpp runs that one): calls from another thread or without a
 * word or a block, a library that is really gone after dlclose and loads afresh in the same
 * process (its second load in the middle of a run unloaded), and hosts that end without
 * dlclose, idle and in the middle of a run ("exit-idle", "exit-run"), or that unload it from
 * another thread ("unload-elsewhere"); for those it runs itself again, with the simulator's
 * input descriptor and the configuration as further arguments. Against the box simulator
 * (boxsim --control, a child process on pseudo-terminals). Exit status 0 when every check
 * passed; each failure is one line on standard error.
 *
 * The parameter block is the 8,197 bytes the library may use (up to and including ByteOut1),
 * so that a sanitizer sees any access past it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <inttypes.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "common/hang_limit.h"

enum {
  kStringIn1 = 0,
  kByteIn1 = 4096,
  kByteIn2 = 4097,
  kStringOut1 = 4100,
  kStringOut2 = 5124,
  kByteOut1 = 8196,
  kBlockSize = 8197
};

typedef unsigned char (*ApiFunction)(const char* command, void* block);

static int failures = 0;
static ApiFunction api = NULL;
static unsigned char* block = NULL;
static volatile int rows = 0;
static char home[64] = "/tmp/tellavix-host-XXXXXX";
static pid_t boxsim = -1;
static FILE* boxsimInput = NULL;

#define CHECK(cond)                                                            \
  do {                                                                         \
    if (!(cond)) {                                                             \
      fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                              \
    }                                                                          \
  } while (0)

static void OnRow(void) {
  ++rows;
}

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static void Pause(int ms) {
  struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
  nanosleep(&t, NULL);
}

static int Api(const char* word, const char* text) {
  strncpy((char*)block + kStringIn1, text ? text : "", 1023);
  ((char*)block)[kStringIn1 + 1023] = '\0';
  return api(word, block);
}

/* The library lets its message loop run inside every call: FSENT serves as the host's pump. */
static int PumpUntilRows(int expected) {
  const double end = Now() + TESTWAIT_HANG_LIMIT_SECONDS;
  while (rows < expected && Now() < end) {
    Api("FSENT", NULL);
    Pause(5);
  }
  return rows >= expected;
}

/* Manchester chips of the preamble 101010101010 and an 8-bit ID, as the test configuration's
 * description "Tpms" expects them, queued on receiver channel 1. */
static void Telegram(int id) {
  char chips[64] = "";
  char bits[32] = "101010101010";
  for (int k = 7; k >= 0; --k) strcat(bits, (id >> k) & 1 ? "1" : "0");
  for (const char* b = bits; *b; ++b) strcat(chips, *b == '1' ? "10" : "01");
  fprintf(boxsimInput, "telegram 1 %s 5 300\n", chips);
  fflush(boxsimInput);
}

static int Contains(const char* text, const char* part) {
  return strstr(text, part) != NULL;
}

static void* CallFromAnotherThread(void* result) {
  *(int*)result = api("FSENT", block);
  return NULL;
}

static void* Load(void) {
  void* handle = dlopen(TELLAVIX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return NULL;
  }
  /* The object pointer dlsym returns, copied into a function pointer as POSIX allows. */
  void* symbol = dlsym(handle, "API");
  memcpy(&api, &symbol, sizeof api);
  return api ? handle : NULL;
}

static int StartBoxsim(void) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return 0;
  boxsim = fork();
  if (boxsim == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    close(in[1]);
    close(out[0]);
    execl(BOXSIM_PROGRAM, BOXSIM_PROGRAM, "--control", "--receivers", "not connected,RF 433.92MHz",
          (char*)NULL);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  boxsimInput = fdopen(in[1], "w");
  FILE* output = fdopen(out[0], "r");
  char folder[512];
  if (boxsim < 0 || !boxsimInput || !output || !fgets(folder, sizeof folder, output)) return 0;
  folder[strcspn(folder, "\n")] = '\0';
  setenv("TELLAVIX_PORTS", folder, 1);
  fclose(output);
  return 1;
}

static int Remove(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  (void)st;
  (void)flag;
  (void)ftw;
  return remove(path);
}

static void CopyFile(const char* from, const char* to) {
  FILE* in = fopen(from, "rb");
  FILE* out = fopen(to, "wb");
  char buf[4096];
  size_t n;
  CHECK(in && out);
  while (in && out && (n = fread(buf, 1, sizeof buf, in)) > 0) fwrite(buf, 1, n, out);
  if (in) fclose(in);
  if (out) fclose(out);
}

static void RegisterOnRow(void) {
  char address[32];
  snprintf(address, sizeof address, "%" PRIuPTR, (uintptr_t)OnRow);
  CHECK(Api("CALLBACK", address) == 0);
}

static void* Unload(void* handle) {
  CHECK(dlclose(handle) == 0);
  return NULL;
}

/* The host that returns from main with the library loaded, or unloaded from another thread. */
static int EndWithoutUnload(const char* mode, int boxsimFd, const char* cfg) {
  boxsimInput = fdopen(boxsimFd, "w");
  block = calloc(1, kBlockSize);
  void* handle = Load();
  if (!boxsimInput || !block || !handle) return 10;
  CHECK(Api("LOAD", cfg) == 0);
  if (strcmp(mode, "exit-idle") != 0) {
    RegisterOnRow();
    CHECK(Api("RUN", NULL) == 0);
    Telegram(0x55);
    CHECK(PumpUntilRows(1));
  }
  if (strcmp(mode, "unload-elsewhere") == 0) {
    pthread_t thread;
    pthread_create(&thread, NULL, Unload, handle);
    pthread_join(thread, NULL);
  }
  return failures == 0 ? 0 : 1;
}

/* The Full result files under a program folder (each run writes into a folder of its own):
 * how many end with their closing tag and how many do not. */
static int closedFiles = 0, openFiles = 0;
static int CountResultFile(const char* path, const struct stat* st, int flag, struct FTW* ftw) {
  static const char kFooter[] = "</ROWDATA>\r\n";
  const size_t footer = sizeof kFooter - 1;
  char tail[sizeof kFooter] = "";
  (void)st;
  if (flag != FTW_F || !strstr(path + ftw->base, "_Full#")) return 0;
  FILE* f = fopen(path, "rb");
  if (f && fseek(f, -(long)footer, SEEK_END) == 0 && fread(tail, 1, footer, f) == footer &&
      memcmp(tail, kFooter, footer) == 0)
    ++closedFiles;
  else
    ++openFiles;
  if (f) fclose(f);
  return 0;
}

/* A fresh process of this program, in a program folder of its own, that ends without dlclose
 * or unloads the library on the wrong thread; its standard error is kept in errors. */
static void HostEndingWithoutUnload(const char* mode, const char* cfg, char* errors, size_t size) {
  char folder[128], fd[16], errorFile[160];
  snprintf(folder, sizeof folder, "%s/%s", home, mode);
  snprintf(errorFile, sizeof errorFile, "%s/%s.stderr", home, mode);
  snprintf(fd, sizeof fd, "%d", fileno(boxsimInput));
  CHECK(mkdir(folder, 0700) == 0);
  fflush(NULL);
  const pid_t child = fork();
  if (child == 0) {
    setenv("TELLAVIX_HOME", folder, 1);
    /* Windows left behind on purpose are no leak to report. */
    if (strcmp(mode, "unload-elsewhere") == 0) setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const int err = open(errorFile, O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (err >= 0) dup2(err, STDERR_FILENO);
    execl("/proc/self/exe", "api_host", mode, fd, cfg, (char*)NULL);
    _exit(127);
  }
  int status = -1;
  CHECK(child > 0 && waitpid(child, &status, 0) == child);
  FILE* err = fopen(errorFile, "rb");
  const size_t n = err ? fread(errors, 1, size - 1, err) : 0;
  errors[n] = '\0';
  if (err) fclose(err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    fprintf(stderr, "%s: the host ended with status %d:\n%s\n", mode, status, errors);
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  if (strcmp(mode, "unload-elsewhere") == 0) return; /* its run was left as it was */
  closedFiles = openFiles = 0;
  nftw(folder, CountResultFile, 16, FTW_PHYS);
  CHECK(openFiles == 0);
  CHECK(closedFiles == (strcmp(mode, "exit-run") == 0 ? 1 : 0));
}

int main(int argc, char** argv) {
  if (argc == 4) return EndWithoutUnload(argv[1], atoi(argv[2]), argv[3]);
  if (!mkdtemp(home)) return 2;
  setenv("TELLAVIX_HOME", home, 1);
  setenv("TELLAVIX_UNATTENDED", "1", 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  signal(SIGPIPE, SIG_IGN);
  if (!StartBoxsim()) {
    fprintf(stderr, "the box simulator did not start\n");
    return 2;
  }
  char cfg[128];
  snprintf(cfg, sizeof cfg, "%s/Host.cfg", home);
  CopyFile(HOST_CONFIGURATION, cfg);
  block = calloc(1, kBlockSize);

  /* First load: what any host may do wrong, then a library really gone after dlclose. */
  void* handle = Load();
  CHECK(handle != NULL);
  if (!handle) return 1;
  int fromThread = -1;
  pthread_t thread;
  pthread_create(&thread, NULL, CallFromAnotherThread, &fromThread);
  pthread_join(thread, NULL);
  CHECK(fromThread == 3);
  CHECK(api(NULL, block) == 3);
  CHECK(api("FSENT", NULL) == 3);
  CHECK(Api("LOAD", cfg) == 0);
  CHECK(dlclose(handle) == 0);
  CHECK(dlopen(TELLAVIX_LIBRARY, RTLD_NOW | RTLD_NOLOAD) == NULL);

  /* Second load in the same process: a second run. */
  handle = Load();
  CHECK(handle != NULL);
  if (!handle) return 1;
  rows = 0;
  CHECK(Api("LOAD", cfg) == 0);
  RegisterOnRow();
  CHECK(Api("RUN", NULL) == 0);
  Telegram(0x44);
  CHECK(PumpUntilRows(1));
  CHECK(Api("FREAD", NULL) == 0);
  CHECK(block[kByteOut1] == 1);
  CHECK(Contains((char*)block + kStringOut1, "ID=\"44\""));
  /* Unloaded in the middle of the run: the run stops first, so the ports are free again. */
  CHECK(dlclose(handle) == 0);

  handle = Load();
  CHECK(handle != NULL);
  if (!handle) return 1;
  CHECK(Api("LOAD", cfg) == 0);
  CHECK(Api("RUN", NULL) == 0);
  CHECK(Api("STOP", NULL) == 0);
  CHECK(dlclose(handle) == 0);

  /* Ending without dlclose: the library cleans up before Qt goes, a run's files are closed. */
  char errors[4096];
  HostEndingWithoutUnload("exit-idle", cfg, errors, sizeof errors);
  HostEndingWithoutUnload("exit-run", cfg, errors, sizeof errors);
  /* Unloaded on another thread: no Qt object is touched there, and the host is told once. */
  HostEndingWithoutUnload("unload-elsewhere", cfg, errors, sizeof errors);
  const char* told = strstr(errors, "Tellavix: unloaded on another thread");
  CHECK(told != NULL);
  CHECK(told && !strstr(told + 1, "Tellavix: unloaded on another thread"));
  CHECK(!Contains(errors, "Timers cannot be stopped from another thread"));

  fclose(boxsimInput); /* the simulator ends with its input */
  int status = 0;
  waitpid(boxsim, &status, 0);
  free(block);
  nftw(home, Remove, 16, FTW_DEPTH | FTW_PHYS);
  if (failures == 0) printf("the C host met the library through every check\n");
  return failures == 0 ? 0 : 1;
}
