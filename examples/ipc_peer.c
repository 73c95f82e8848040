/* ipc_peer: a peer of `tellavix +IPC` (docs/ipc.md). It creates the IPC block, starts the
 * program on it, posts the commands it reads on standard input, one a line, and prints each
 * result with the outputs the command gives:
 *
 *     ipc_peer PATH/TO/tellavix <<'EOF'
 *     LOAD /home/bench/Station.cfg
 *     RUN
 *     FREAD
 *     SENDF Wake 2 5
 *     FSENT
 *     STOP
 *     EOF
 *
 * A line is the command word, a blank and its arguments: LOAD and IDFILTER take the rest of the
 * line (StringIn1), LFPWR a percentage (ByteIn1), SENDF and FEXISTS a frame name, a frame count,
 * an interframe in ms and optionally a carrier duration in ms and up to three parameter values.
 * At the end of its input it ends the program with SIGTERM and removes the block. The block is
 * TELLAVIX_SM when that is set, else /Tellavix_SM.
 *
 * Build: cc -std=c11 ipc_peer.c $(pkg-config --cflags tellavix-ipc) -o ipc_peer */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <tellavix/ipc_block.h>

static IpcBlock* block;
static pid_t program = -1;
static int programStatus;

static void Sleep100us(void) {
  const struct timespec t = {0, 100000};
  nanosleep(&t, NULL);
}

/* Still running? Once it has ended its status is kept in programStatus. */
static int ProgramRuns(void) {
  if (program > 0 && waitpid(program, &programStatus, WNOHANG) == program) program = -1;
  return program > 0;
}

/* At most 1023 characters and a NUL into a text field. */
static void CopyText(char* field, const char* text) {
  const size_t n = strnlen(text, TELLAVIX_IPC_TEXT - 1);
  memcpy(field, text, n);
  field[n] = '\0';
}

/* Prints a text field of the block: up to its NUL, never past its end. */
static void PrintText(const char* name, const char* field) {
  printf("  %s %.*s\n", name, (int)strnlen(field, TELLAVIX_IPC_TEXT), field);
}

/* The handshake: the inputs are in the block already; writes the word, then Status, and waits
 * for the answer. -1 when the program ended first. */
static int Post(const char* word) {
  while (__atomic_load_n(&block->Status, __ATOMIC_ACQUIRE) == TELLAVIX_IPC_POSTED) {
    if (!ProgramRuns()) return -1;
    Sleep100us();
  }
  CopyText(block->Command, word);
  __atomic_store_n(&block->Status, TELLAVIX_IPC_POSTED, __ATOMIC_RELEASE);
  unsigned char status;
  while ((status = __atomic_load_n(&block->Status, __ATOMIC_ACQUIRE)) == TELLAVIX_IPC_POSTED) {
    if (!ProgramRuns()) return -1;
    Sleep100us();
  }
  return status;
}

/* The inputs of SENDF and FEXISTS: name count interframe [duration [p1 [p2 [p3]]]]. */
static void FrameInputs(char* arguments) {
  char* fields[7] = {0};
  int n = 0;
  for (char* f = strtok(arguments, " \t"); f && n < 7; f = strtok(NULL, " \t")) fields[n++] = f;
  const unsigned duration = n > 3 ? (unsigned)atoi(fields[3]) : 0;
  CopyText(block->StringIn1, n > 0 ? fields[0] : "");
  block->ByteIn1 = (uint8_t)(n > 1 ? atoi(fields[1]) : 1);
  block->ByteIn2 = (uint8_t)(n > 2 ? atoi(fields[2]) : 0);
  block->ByteIn3 = (uint8_t)(duration & 0xFF);
  block->ByteIn4 = (uint8_t)(duration >> 8);
  CopyText(block->StringIn2, n > 4 ? fields[4] : "");
  CopyText(block->StringIn3, n > 5 ? fields[5] : "");
  CopyText(block->StringIn4, n > 6 ? fields[6] : "");
}

static void PrintOutputs(const char* word) {
  if (strcmp(word, "FREAD") == 0) {
    /* The oldest row is in StringOut1/StringOut2, the next ones in slots n-2 down to 0. */
    const int n = block->ByteOut1;
    printf("  ByteOut1 %d\n  ByteOut4 %d\n", n, block->ByteOut4);
    if (n == 0) return;
    PrintText("row", block->StringOut1);
    PrintText("hex", block->StringOut2);
    for (int slot = n - 2; slot >= 0; --slot) {
      PrintText("row", block->FReadSlots1[slot]);
      PrintText("hex", block->FReadSlots2[slot]);
    }
  } else if (strcmp(word, "IDREAD") == 0) {
    printf("  ByteOut1 %d\n", block->ByteOut1);
    PrintText("StringOut1", block->StringOut1);
    PrintText("StringOut2", block->StringOut2);
  } else if (strcmp(word, "READLSE") == 0) {
    PrintText("StringOut1", block->StringOut1);
    PrintText("StringOut2", block->StringOut2);
    printf("  ByteOut1 %d\n  ByteOut2 %d\n", block->ByteOut1, block->ByteOut2);
  } else if (strcmp(word, "FEXISTS") == 0 || strcmp(word, "FSENT") == 0) {
    printf("  ByteOut1 %d\n", block->ByteOut1);
  }
}

/* One input line: the inputs, the command, its result and outputs. 0 once the program ended. */
static int Command(char* line) {
  line[strcspn(line, "\r\n")] = '\0';
  char* arguments = line + strcspn(line, " \t");
  if (*arguments) *arguments++ = '\0';
  const char* word = line;
  if (!*word) return 1;
  if (strcmp(word, "LOAD") == 0 || strcmp(word, "IDFILTER") == 0) {
    CopyText(block->StringIn1, arguments);
  } else if (strcmp(word, "LFPWR") == 0) {
    block->ByteIn1 = (uint8_t)atoi(arguments);
  } else if (strcmp(word, "SENDF") == 0 || strcmp(word, "FEXISTS") == 0) {
    FrameInputs(arguments);
  }
  const int result = Post(word);
  if (result < 0) return 0;
  printf("%s -> %d\n", word, result);
  if (result == TELLAVIX_IPC_DONE) PrintOutputs(word);
  return 1;
}

static void SayHowTheProgramEnded(void) {
  if (WIFEXITED(programStatus))
    fprintf(stderr, "ipc_peer: tellavix ended with status %d\n", WEXITSTATUS(programStatus));
  else if (WIFSIGNALED(programStatus))
    fprintf(stderr, "ipc_peer: tellavix ended by signal %d\n", WTERMSIG(programStatus));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: ipc_peer PATH/TO/tellavix < commands\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0); /* each answer is seen at once through a pipe */
  const char* env = getenv("TELLAVIX_SM");
  char name[256];
  snprintf(name, sizeof name, "%s%s", env && *env && *env != '/' ? "/" : "",
           env && *env ? env : TELLAVIX_IPC_DEFAULT_NAME);

  /* The block: this user's alone (mode 0600, whatever the umask), zero-filled, so Status is 0. */
  const int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
  if (fd < 0) {
    fprintf(stderr, "ipc_peer: shm_open %s: %s\n", name, strerror(errno));
    return 1;
  }
  void* mapped = MAP_FAILED;
  if (fchmod(fd, 0600) == 0 && ftruncate(fd, TELLAVIX_IPC_BLOCK_SIZE) == 0)
    mapped = mmap(NULL, TELLAVIX_IPC_BLOCK_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (mapped == MAP_FAILED) {
    fprintf(stderr, "ipc_peer: %s: %s\n", name, strerror(errno));
    shm_unlink(name);
    return 1;
  }
  block = mapped;

  const pid_t parent = getpid();
  program = fork();
  if (program == 0) {
    /* The program ends with its peer, even a killed one. */
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(1);
    execl(argv[1], argv[1], "+IPC", (char*)NULL);
    fprintf(stderr, "ipc_peer: cannot start %s: %s\n", argv[1], strerror(errno));
    _exit(127);
  }
  if (program < 0) {
    fprintf(stderr, "ipc_peer: fork: %s\n", strerror(errno));
    shm_unlink(name);
    return 1;
  }
  int rc = 0;
  char line[4096];
  while (rc == 0 && fgets(line, sizeof line, stdin)) {
    if (!Command(line)) rc = 1; /* the program is gone */
  }
  if (ProgramRuns()) {
    kill(program, SIGTERM);
    waitpid(program, &programStatus, 0);
  }
  SayHowTheProgramEnded();
  munmap(mapped, TELLAVIX_IPC_BLOCK_SIZE);
  shm_unlink(name);
  return rc;
}
