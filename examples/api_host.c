/* api_host: a host of libtellavix.so (docs/libraries.md). It loads the library, registers a host
 * function that counts the rows of a run, carries out the commands it reads on standard input,
 * one a line, and prints each result with the outputs the command gives:
 *
 *     TELLAVIX_HOME=$PWD api_host PATH/TO/libtellavix.so <<'EOF'
 *     LOAD /home/bench/Station.cfg
 *     RUN
 *     FREAD
 *     SENDF Wake 2 5
 *     STOP
 *     EOF
 *
 * A line is the command word, a blank and its arguments: LOAD, IDFILTER and CALLBACK take the
 * rest of the line (StringIn1), LFPWR a percentage (ByteIn1), SENDF and FEXISTS a frame name, a
 * frame count and an interframe in ms. After each row the host function prints "* row N". While
 * no line comes the host calls FSENT every 10 ms, so that the library's timers and rows go on
 * (this host has no event loop of its own). At the end of its input it unloads the library,
 * which stops a run that is still active.
 *
 * Build: cc -std=c11 api_host.c $(pkg-config --cflags tellavix-api) -ldl -o api_host */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <inttypes.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <tellavix/api.h>

static TellavixApiFunction api;
static TellavixApiBlock* block;
static int rows;

/* The host function: called on this thread, inside an API call, after each row of the run. */
static void OnRow(void) {
  printf("* row %d\n", ++rows);
}

/* At most 1023 characters and a NUL into a text field. */
static void CopyText(char* field, const char* text) {
  const size_t n = strnlen(text, TELLAVIX_IPC_TEXT - 1);
  memcpy(field, text, n);
  field[n] = '\0';
}

static void PrintText(const char* name, const char* field) {
  printf("  %s %.*s\n", name, (int)strnlen(field, TELLAVIX_IPC_TEXT), field);
}

static void PrintOutputs(const char* word) {
  if (strcmp(word, "FREAD") == 0) {
    printf("  ByteOut1 %d\n", block->ByteOut1); /* the rows that were waiting */
    if (block->ByteOut1 == 0) return;
    PrintText("row", block->StringOut1);
    PrintText("hex", block->StringOut2);
  } else if (strcmp(word, "IDREAD") == 0) {
    printf("  ByteOut1 %d\n", block->ByteOut1);
    PrintText("StringOut1", block->StringOut1);
    PrintText("StringOut2", block->StringOut2);
  } else if (strcmp(word, "FEXISTS") == 0 || strcmp(word, "FSENT") == 0) {
    printf("  ByteOut1 %d\n", block->ByteOut1);
  }
}

static void Command(char* line) {
  line[strcspn(line, "\r\n")] = '\0';
  char* arguments = line + strcspn(line, " \t");
  if (*arguments) *arguments++ = '\0';
  const char* word = line;
  if (!*word) return;
  if (strcmp(word, "LOAD") == 0 || strcmp(word, "IDFILTER") == 0 || strcmp(word, "CALLBACK") == 0) {
    CopyText(block->StringIn1, arguments);
  } else if (strcmp(word, "LFPWR") == 0) {
    block->ByteIn1 = (uint8_t)atoi(arguments);
  } else if (strcmp(word, "SENDF") == 0 || strcmp(word, "FEXISTS") == 0) {
    /* name count interframe */
    const char* name = strtok(arguments, " \t");
    const char* count = strtok(NULL, " \t");
    const char* interframe = strtok(NULL, " \t");
    CopyText(block->StringIn1, name ? name : "");
    block->ByteIn1 = (uint8_t)(count ? atoi(count) : 1);
    block->ByteIn2 = (uint8_t)(interframe ? atoi(interframe) : 0);
  }
  const int result = api(word, block);
  printf("%s -> %d\n", word, result);
  if (result == TELLAVIX_API_DONE) PrintOutputs(word);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: api_host PATH/TO/libtellavix.so < commands\n");
    return 2;
  }
  setvbuf(stdout, NULL, _IOLBF, 0); /* each answer is seen at once through a pipe */
  /* Loaded on this thread, which makes every call. */
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "api_host: %s\n", dlerror());
    return 1;
  }
  void* symbol = dlsym(library, "API");
  memcpy(&api, &symbol,
         sizeof api); /* an object pointer into a function pointer, as POSIX allows */
  block = calloc(1, sizeof *block);
  if (!api || !block) {
    fprintf(stderr, "api_host: no API in %s\n", argv[1]);
    return 1;
  }

  /* The host function, by its address in decimal. */
  snprintf(block->StringIn1, sizeof block->StringIn1, "%" PRIuPTR, (uintptr_t)OnRow);
  printf("CALLBACK -> %d\n", api("CALLBACK", block));

  char pending[8192];
  size_t have = 0;
  for (;;) {
    struct pollfd input = {STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, 10);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      api("FSENT", block); /* lets the library handle its events */
      continue;
    }
    const ssize_t n = read(STDIN_FILENO, pending + have, sizeof pending - 1 - have);
    if (n <= 0) break; /* the end of the input */
    have += (size_t)n;
    pending[have] = '\0';
    char* start = pending;
    for (char* end; (end = strchr(start, '\n')) != NULL; start = end + 1) {
      *end = '\0';
      Command(start);
    }
    have = strlen(start);
    memmove(pending, start, have + 1);
    if (have == sizeof pending - 1) have = 0; /* a line too long for the buffer is dropped */
  }
  if (have) Command(pending); /* a last line without its line feed */

  const int unloaded = dlclose(library) == 0;
  if (!unloaded) fprintf(stderr, "api_host: dlclose: %s\n", dlerror());
  free(block);
  return unloaded ? 0 : 1;
}
