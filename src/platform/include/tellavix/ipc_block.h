/* The IPC command block that a peer program shares with `tellavix +IPC`, byte for byte, for C
 * and C++. The reference is docs/ipc.md: the fields, the handshake on Status and every command.
 *
 * The block is a POSIX shared-memory object of exactly TELLAVIX_IPC_BLOCK_SIZE bytes, named
 * TELLAVIX_IPC_DEFAULT_NAME unless the environment variable TELLAVIX_SM names another, created by
 * the peer with mode 0600 before it starts the program. Status is the only synchronisation: each
 * side reads it with acquire ordering before it reads any other field, and writes it with release
 * ordering after every other field it wrote. */
#ifndef TELLAVIX_IPC_BLOCK_H
#define TELLAVIX_IPC_BLOCK_H

#include <stddef.h>
#include <stdint.h>

#define TELLAVIX_IPC_DEFAULT_NAME "/Tellavix_SM"
#define TELLAVIX_IPC_BLOCK_SIZE 531465
#define TELLAVIX_IPC_TEXT 1024 /* every text field: at most 1023 characters and a NUL */
#define TELLAVIX_IPC_SLOTS 255 /* FREAD's slots of each read list */

/* Status */
#define TELLAVIX_IPC_POSTED 'c'        /* peer: a command is waiting */
#define TELLAVIX_IPC_CLEAR 'b'         /* peer: set Status to 0, run nothing */
#define TELLAVIX_IPC_DONE 0            /* the command was carried out; also the idle state */
#define TELLAVIX_IPC_UNKNOWN_COMMAND 2 /* the command word is none the program knows */
#define TELLAVIX_IPC_FAILED 3          /* the command failed */

typedef struct IpcBlock {
#ifdef __cplusplus
  static constexpr size_t kText = TELLAVIX_IPC_TEXT;
  static constexpr size_t kSlots = TELLAVIX_IPC_SLOTS;
#endif
  char StringIn1[TELLAVIX_IPC_TEXT]; /* peer: path, ID list or LF frame name */
  char StringIn2[TELLAVIX_IPC_TEXT]; /* peer: SENDF's three parameter values */
  char StringIn3[TELLAVIX_IPC_TEXT];
  char StringIn4[TELLAVIX_IPC_TEXT];
  uint8_t ByteIn1;                    /* peer: LF level, frame count */
  uint8_t ByteIn2;                    /* peer: interframe */
  uint8_t ByteIn3;                    /* peer: carrier duration, low byte */
  uint8_t ByteIn4;                    /* peer: carrier duration, high byte */
  char StringOut1[TELLAVIX_IPC_TEXT]; /* program */
  char StringOut2[TELLAVIX_IPC_TEXT]; /* program */
  char Reserved1[2048];
  uint8_t ByteOut1; /* program */
  uint8_t ByteOut2; /* program */
  uint8_t Reserved2;
  uint8_t ByteOut4;                                        /* program: FREAD's trigger level */
  char Command[TELLAVIX_IPC_TEXT];                         /* peer: the command word */
  uint8_t Status;                                          /* both: the handshake */
  char FReadSlots1[TELLAVIX_IPC_SLOTS][TELLAVIX_IPC_TEXT]; /* program: FREAD's further rows */
  char FReadSlots2[TELLAVIX_IPC_SLOTS][TELLAVIX_IPC_TEXT]; /* program: their frames' hex */
} IpcBlock;

#if defined(__cplusplus)
#define TELLAVIX_IPC_LAYOUT(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TELLAVIX_IPC_LAYOUT(cond, what) _Static_assert(cond, what)
#else
#define TELLAVIX_IPC_LAYOUT_JOIN2(a, b) a##b
#define TELLAVIX_IPC_LAYOUT_JOIN(a, b) TELLAVIX_IPC_LAYOUT_JOIN2(a, b)
#define TELLAVIX_IPC_LAYOUT(cond, what) \
  typedef char TELLAVIX_IPC_LAYOUT_JOIN(tellavix_ipc_layout_, __LINE__)[(cond) ? 1 : -1]
#endif

TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, StringIn1) == 0, "StringIn1");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, StringIn2) == 1024, "StringIn2");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, StringIn3) == 2048, "StringIn3");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, StringIn4) == 3072, "StringIn4");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, ByteIn1) == 4096, "ByteIn1");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, ByteIn2) == 4097, "ByteIn2");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, ByteIn3) == 4098, "ByteIn3");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, ByteIn4) == 4099, "ByteIn4");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, StringOut1) == 4100, "StringOut1");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, StringOut2) == 5124, "StringOut2");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, Reserved1) == 6148, "Reserved1");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, ByteOut1) == 8196, "ByteOut1");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, ByteOut2) == 8197, "ByteOut2");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, Reserved2) == 8198, "Reserved2");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, ByteOut4) == 8199, "ByteOut4");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, Command) == 8200, "Command");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, Status) == 9224, "Status");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, FReadSlots1) == 9225, "FReadSlots1");
TELLAVIX_IPC_LAYOUT(offsetof(IpcBlock, FReadSlots2) == 270345, "FReadSlots2");
TELLAVIX_IPC_LAYOUT(sizeof(IpcBlock) == TELLAVIX_IPC_BLOCK_SIZE, "IpcBlock is 531465 bytes");

#endif /* TELLAVIX_IPC_BLOCK_H */
