/* Marbeck: numbered result text files for test-station programs.
 *
 * A series of files is named by a base path, a three-digit number from 000 up, a point and an
 * extension. When a line would pass the file's line or size limit, the file is closed and the
 * series goes on in the next number, repeating the series' first line at the top. The caller owns
 * the table of slots (one per series), zero-fills it before first use and passes it to every call;
 * the library keeps no state of its own. Errors are negative codes in *iptError, 0 is success;
 * MarbeckGetLastError gives their texts. */
#ifndef MARBECK_H
#define MARBECK_H

#include <stddef.h>
#include <stdio.h>

#if defined(__GNUC__)
#define MARBECK_API __attribute__((visibility("default")))
#else
#define MARBECK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One slot of the caller's table. A slot whose sFilePathName is empty is free. */
typedef struct TabFileEntry {
  int bFileOpen;               /* 1 while the current file is open */
  int bProtectFile;            /* non-zero: each file is made read-only when closed */
  FILE* ptSystemFileHandle;    /* the open file, null when closed */
  unsigned int uiFileLineMax;  /* most lines per file, the repeated first line included */
  unsigned int uiFileSizeMax;  /* most bytes per file, as counted (see uiCptSizeFile) */
  char sFilePathName[260];     /* base path and name, without number and extension */
  char sFullPathName[260];     /* the current file: base, three digits, ".", extension */
  char sExtension[4];          /* 1 to 3 characters */
  char sFirstLineFile[100000]; /* the series' first line, with its line feed */
  int iCptNbLineFile;          /* lines in the current file */
  unsigned int uiCptSizeFile;  /* size on disk at the last open or close, plus length + 3 for
                                  each line written since */
  int iFileNameIndex;          /* number of the current file, 0..999 */
} TabFileEntry;

#if defined(__cplusplus)
#define MARBECK_STATIC_ASSERT(cond, text) static_assert(cond, text)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define MARBECK_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#else
#define MARBECK_CONCAT_(a, b) a##b
#define MARBECK_CONCAT(a, b) MARBECK_CONCAT_(a, b)
#define MARBECK_STATIC_ASSERT(cond, text) \
  typedef char MARBECK_CONCAT(marbeck_layout_check_, __LINE__)[(cond) ? 1 : -1]
#endif

/* The layout is shared with programs built elsewhere: everything after the handle moves with the
 * handle's size (100556 bytes a slot on 32-bit, 100560 on 64-bit). */
#define MARBECK_AFTER_HANDLE (8 + sizeof(FILE*))
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, bFileOpen) == 0, "bFileOpen");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, bProtectFile) == 4, "bProtectFile");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, ptSystemFileHandle) == 8, "ptSystemFileHandle");
MARBECK_STATIC_ASSERT(sizeof(FILE*) == sizeof(void*), "handle is pointer-sized");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, uiFileLineMax) == MARBECK_AFTER_HANDLE,
                      "uiFileLineMax");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, uiFileSizeMax) == MARBECK_AFTER_HANDLE + 4,
                      "uiFileSizeMax");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, sFilePathName) == MARBECK_AFTER_HANDLE + 8,
                      "sFilePathName");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, sFullPathName) == MARBECK_AFTER_HANDLE + 268,
                      "sFullPathName");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, sExtension) == MARBECK_AFTER_HANDLE + 528,
                      "sExtension");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, sFirstLineFile) == MARBECK_AFTER_HANDLE + 532,
                      "sFirstLineFile");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, iCptNbLineFile) == MARBECK_AFTER_HANDLE + 100532,
                      "iCptNbLineFile");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, uiCptSizeFile) == MARBECK_AFTER_HANDLE + 100536,
                      "uiCptSizeFile");
MARBECK_STATIC_ASSERT(offsetof(TabFileEntry, iFileNameIndex) == MARBECK_AFTER_HANDLE + 100540,
                      "iFileNameIndex");
MARBECK_STATIC_ASSERT(sizeof(TabFileEntry) == (sizeof(FILE*) == 4 ? 100556 : 100560),
                      "TabFileEntry size");

/* *ptdVersion := 3.0 */
MARBECK_API void MarbeckDllVersion(double* ptdVersion);

/* Starts a series in the first free slot: creates file 000 empty and leaves it open.
 * Errors in this order: -2 line max 0, -3 extension not 1..3 characters, -4 no free slot,
 * -5 base path empty or too long, or the file cannot be created. */
MARBECK_API void MarbeckCreate(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles,
                               const char* sFilePathName, const char* sExtension,
                               unsigned int uiProtectFile, unsigned int uiFileSizeMax,
                               unsigned int uiFileLineMax, int* iptFileIndex, int* iptError);

/* Reopens the slot's current file for appending (nothing to do when already open). */
MARBECK_API void MarbeckOpen(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles,
                             unsigned int uiFileIndex, int* iptError);

/* Appends one line, rolling over to the next file when a limit would be passed; closes the file
 * afterwards when bCloseFile is non-zero. */
MARBECK_API void MarbeckAdd(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles,
                            unsigned int uiFileIndex, const char* sTextBuffer, int bCloseFile,
                            int* iptError);

/* Closes the slot's file (and makes it read-only when the slot protects its files). */
MARBECK_API void MarbeckClose(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles,
                              unsigned int uiFileIndex, int* iptError);

/* Closes the slot's file when open and clears the slot. */
MARBECK_API void MarbeckResetFile(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles,
                                  unsigned int uiIndex, int* iptError);

/* Closes and clears the first uiNbElements slots. */
MARBECK_API void MarbeckResetAll(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles,
                                 unsigned int uiNbElements, int* iptError);

/* Copies the slot's current file name into sFullPathname (260 bytes). Note the order of the index
 * and the count. */
MARBECK_API void MarbeckGetFullPathname(TabFileEntry* ptstTabFile, unsigned int uiIndex,
                                        unsigned int uiNbMaxFiles, char* sFullPathname,
                                        int* iptError);

/* The number of slots in use. */
MARBECK_API int MarbeckGetNbFilesInUse(const TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles);

/* The first free slot, or -1. */
MARBECK_API int MarbeckGetFreeIndex(const TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles);

/* Writes the text of an error code into sMsg (64 bytes are enough). */
MARBECK_API void MarbeckGetLastError(int iError, char* sMsg);

#ifdef __cplusplus
}
#endif

#endif /* MARBECK_H */
