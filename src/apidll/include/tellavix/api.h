/* libtellavix.so, the library build: its one export API, the part of the block that API uses
 * and the host function that CALLBACK registers, for C and C++. The reference is
 * docs/libraries.md.
 *
 * A host loads the library (dlopen, or links it with -ltellavix) and makes every call on the
 * thread that loaded it; that thread must call API often or run an event loop, since the
 * library's timers and rows advance only while it handles events. */
#ifndef TELLAVIX_API_H
#define TELLAVIX_API_H

#include "tellavix/ipc_block.h"

/* The command part of the IPC block: the bytes from StringIn1 up to and including ByteOut1. API
 * reads StringIn1, ByteIn1 and ByteIn2 and writes StringOut1, StringOut2 and ByteOut1 only, so a
 * TellavixApiBlock is enough; a whole IpcBlock may be passed as well. */
typedef struct TellavixApiBlock {
  char StringIn1[TELLAVIX_IPC_TEXT];  /* LOAD: path; IDFILTER: ID list; CALLBACK: address;
                                         SENDF, FEXISTS: LF frame name */
  char StringIn2[TELLAVIX_IPC_TEXT];  /* not read by API */
  char StringIn3[TELLAVIX_IPC_TEXT];  /* not read by API */
  char StringIn4[TELLAVIX_IPC_TEXT];  /* not read by API */
  uint8_t ByteIn1;                    /* LFPWR: percent; SENDF, FEXISTS: frame count */
  uint8_t ByteIn2;                    /* SENDF, FEXISTS: interframe in ms */
  uint8_t ByteIn3;                    /* not read by API */
  uint8_t ByteIn4;                    /* not read by API */
  char StringOut1[TELLAVIX_IPC_TEXT]; /* FREAD: row; IDREAD: ID */
  char StringOut2[TELLAVIX_IPC_TEXT]; /* FREAD: frame hex; IDREAD: row */
  char Reserved1[2048];
  uint8_t ByteOut1; /* FEXISTS, FSENT, FREAD, IDREAD */
} TellavixApiBlock;

#define TELLAVIX_API_BLOCK_SIZE 8197

TELLAVIX_IPC_LAYOUT(sizeof(TellavixApiBlock) == TELLAVIX_API_BLOCK_SIZE, "8197 bytes");
TELLAVIX_IPC_LAYOUT(offsetof(TellavixApiBlock, StringIn1) == offsetof(IpcBlock, StringIn1),
                    "StringIn1");
TELLAVIX_IPC_LAYOUT(offsetof(TellavixApiBlock, ByteIn1) == offsetof(IpcBlock, ByteIn1), "ByteIn1");
TELLAVIX_IPC_LAYOUT(offsetof(TellavixApiBlock, ByteIn2) == offsetof(IpcBlock, ByteIn2), "ByteIn2");
TELLAVIX_IPC_LAYOUT(offsetof(TellavixApiBlock, StringOut1) == offsetof(IpcBlock, StringOut1),
                    "StringOut1");
TELLAVIX_IPC_LAYOUT(offsetof(TellavixApiBlock, StringOut2) == offsetof(IpcBlock, StringOut2),
                    "StringOut2");
TELLAVIX_IPC_LAYOUT(offsetof(TellavixApiBlock, ByteOut1) == offsetof(IpcBlock, ByteOut1),
                    "ByteOut1");

/* API's results: the values of the IPC block's Status. */
#define TELLAVIX_API_DONE TELLAVIX_IPC_DONE
#define TELLAVIX_API_UNKNOWN_COMMAND TELLAVIX_IPC_UNKNOWN_COMMAND
#define TELLAVIX_API_FAILED TELLAVIX_IPC_FAILED

#ifdef __cplusplus
extern "C" {
#endif

/* The host function: CALLBACK takes its address as decimal text in StringIn1. */
typedef void (*TellavixHostFunction)(void);

/* One command word (NUL-terminated, compared exactly) against the block (a TellavixApiBlock or
 * an IpcBlock). Returns 0 done, 2 unknown word, 3 failed. */
typedef unsigned char (*TellavixApiFunction)(const char* command, void* block);
unsigned char API(const char* command, void* block);

#ifdef __cplusplus
}
#endif

#endif /* TELLAVIX_API_H */
