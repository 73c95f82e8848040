// The exports. Everything lives in the caller's table; nothing here keeps state between calls.
#include "marbeck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "file_info.h"

namespace {

using marbeck::GetFileInfo;
using marbeck::IsReadOnly;
using marbeck::IsRegularFile;
using marbeck::SetFileAttrs;

enum Code : int {
  kOk = 0,
  kLineMax = -2,
  kExtension = -3,
  kTooManyFiles = -4,
  kCreate = -5,
  kOpen = -6,
  kLineSize = -7,
  kClose = -8,
  kWrite = -9,
  kHandle = -12,
  kIndex = -13,
  kNoFile = -14,
  kFileSize = -15,
  kIndexNumber = -16,
  kResetCount = -17,
  kAttributes = -18,
  kReadOnly = -19,
};

constexpr const char* kMessages[] = {
    "No error.",
    "Can't open result file!",
    "Line max must be > 1!",
    "File extension must be between 1 and 3!",
    "Too much file opened!",
    "Error creating result file!",
    "Can't open result file!",
    "Line size is too great!",
    "Can't close result file!",
    "Error writing bytes in result file!",
    "File index must be positive!",
    "Bad file index!",
    "Invalid handle!",
    "Invalid index!",
    "No file at index!",
    "Error reading file size!",
    "Index number must be between 000 and 999!",
    "Files number to reset is too important!",
    "Can't change file attributes!",
    "Can't change file mode in read only!",
};
constexpr int kLastCode = -static_cast<int>(sizeof(kMessages) / sizeof(kMessages[0]) - 1);

constexpr int kLastFileNumber = 999;
constexpr std::size_t kPathSize = sizeof(TabFileEntry::sFullPathName);
constexpr std::size_t kExtensionMax = sizeof(TabFileEntry::sExtension) - 1;
constexpr std::size_t kFirstLineSize = sizeof(TabFileEntry::sFirstLineFile);

void Report(int* iptError, int code) {
  if (iptError != nullptr) *iptError = code;
}

TabFileEntry* SlotAt(TabFileEntry* table, unsigned int count, unsigned int index) {
  return table != nullptr && index < count ? &table[index] : nullptr;
}

bool IsFree(const TabFileEntry& slot) {
  return slot.sFilePathName[0] == '\0';
}

// The counted size lives in 32 bits; a file that passes them stays at the top, above any limit.
void GrowSize(TabFileEntry& slot, std::uint64_t bytes) {
  const std::uint64_t size = slot.uiCptSizeFile + bytes;
  slot.uiCptSizeFile = size > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(size);
}

void SetSize(TabFileEntry& slot, std::uint64_t size) {
  slot.uiCptSizeFile = size > UINT_MAX ? UINT_MAX : static_cast<unsigned int>(size);
}

void CountLine(TabFileEntry& slot) {
  if (slot.iCptNbLineFile < INT_MAX) ++slot.iCptNbLineFile;
}

// Full name of file `number` of the slot's series; false when it does not fit the field.
bool FormatFullName(const TabFileEntry& slot, int number, char (&name)[kPathSize]) {
  const int n =
      std::snprintf(name, kPathSize, "%.*s%03d.%.*s", static_cast<int>(kPathSize - 1),
                    slot.sFilePathName, number, static_cast<int>(kExtensionMax), slot.sExtension);
  return n > 0 && static_cast<std::size_t>(n) < kPathSize;
}

// Opens path for writing at its end, only when it is a regular file or is created as one: a FIFO
// or a device would take the lines away or block the caller. The open never waits on one
// (O_NONBLOCK, cleared once the file is known to be regular); empty (a new file of the series)
// cuts the file only then. The platform refuses to write a read-only file whoever asks; root
// would not be refused.
std::FILE* OpenForWriting(const char* path, bool empty) {
  if (IsReadOnly(path)) return nullptr;
  const int fd =
      ::open(path, O_RDWR | O_CREAT | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* file = nullptr;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && flags >= 0 &&
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 && (!empty || ::ftruncate(fd, 0) == 0))
    file = ::fdopen(fd, "a+");
  if (file == nullptr) ::close(fd);
  return file;
}

// Files are text files with CR LF line ends: every line feed of the text becomes CR LF, and a
// line gets its own CR LF. False when there is no memory for it.
bool CrLfText(const char* text, std::size_t length, bool lineEnd, std::string& out) {
  try {
    out.clear();
    out.reserve(length + 2 + static_cast<std::size_t>(std::count(text, text + length, '\n')));
    for (std::size_t i = 0; i < length; ++i) {
      if (text[i] == '\n') out += '\r';
      out += text[i];
    }
    if (lineEnd) out += "\r\n";
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// One line, or the header, whole or not at all, in one write call where the system takes it so
// (a kill then leaves the file with or without the line, not with a piece of it). The stream is
// only the slot's handle: nothing is ever buffered in it. After a failure the file is cut back to
// its size before the line, so that the next line does not stick to a piece of this one.
bool WriteWhole(std::FILE* file, const std::string& bytes) {
  struct stat before {};
  const int fd = fileno(file);
  if (fstat(fd, &before) != 0) return false;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      (void)!ftruncate(fd, before.st_size);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// The series' first line at the top of a file that has no line yet.
int WriteHeader(TabFileEntry& slot) {
  const std::size_t length = strnlen(slot.sFirstLineFile, kFirstLineSize - 1);
  std::string bytes;
  if (!CrLfText(slot.sFirstLineFile, length, false, bytes) ||
      !WriteWhole(slot.ptSystemFileHandle, bytes))
    return kWrite;
  slot.iCptNbLineFile = 1;
  GrowSize(slot, length + 2);
  return kOk;
}

int OpenSlot(TabFileEntry& slot) {
  if (slot.bFileOpen) return kOk;
  if (slot.sFullPathName[0] == '\0') return kNoFile;
  std::uint64_t size = 0;
  if (!GetFileInfo(slot.sFullPathName, &size)) return kFileSize;
  SetSize(slot, size);
  // Something else in the file's place is not opened, nor are its attributes touched.
  if (!IsRegularFile(slot.sFullPathName)) return kOpen;
  if (slot.bProtectFile && !SetFileAttrs(slot.sFullPathName, false)) return kAttributes;
  std::FILE* file = OpenForWriting(slot.sFullPathName, false);
  if (file == nullptr) return kOpen;
  slot.bFileOpen = 1;
  slot.ptSystemFileHandle = file;
  return kOk;
}

int CloseSlot(TabFileEntry& slot) {
  std::FILE* file = slot.ptSystemFileHandle;
  if (file == nullptr) return kHandle;
  slot.ptSystemFileHandle = nullptr;
  slot.bFileOpen = 0;
  if (std::fclose(file) != 0) return kClose;
  std::uint64_t size = 0;
  if (!GetFileInfo(slot.sFullPathName, &size)) return kFileSize;
  SetSize(slot, size);
  if (slot.bProtectFile && !SetFileAttrs(slot.sFullPathName, true)) return kReadOnly;
  return kOk;
}

// Closes the current file and opens the next one, still without a line: the caller writes the
// series' first line into it. A failure after the close leaves the slot closed on its current
// file, so the next line tries again.
int RollOver(TabFileEntry& slot) {
  if (CloseSlot(slot) != kOk) return kClose;
  if (slot.iFileNameIndex >= kLastFileNumber) return kIndexNumber;
  const int number = slot.iFileNameIndex + 1;
  char name[kPathSize];
  if (!FormatFullName(slot, number, name)) return kOpen;
  std::FILE* file = OpenForWriting(name, true);
  if (file == nullptr) return kOpen;
  std::memcpy(slot.sFullPathName, name, kPathSize);
  slot.iFileNameIndex = number;
  slot.bFileOpen = 1;
  slot.ptSystemFileHandle = file;
  slot.iCptNbLineFile = 0;
  slot.uiCptSizeFile = 0;
  return kOk;
}

void ClearSlot(TabFileEntry& slot) {
  std::memset(&slot, 0, sizeof slot);
}

}  // namespace

extern "C" {

void MarbeckDllVersion(double* ptdVersion) {
  if (ptdVersion != nullptr) *ptdVersion = 3.0;
}

void MarbeckCreate(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles, const char* sFilePathName,
                   const char* sExtension, unsigned int uiProtectFile, unsigned int uiFileSizeMax,
                   unsigned int uiFileLineMax, int* iptFileIndex, int* iptError) {
  if (uiFileLineMax == 0) return Report(iptError, kLineMax);
  const std::size_t extension = sExtension != nullptr ? strnlen(sExtension, kExtensionMax + 1) : 0;
  if (extension == 0 || extension > kExtensionMax) return Report(iptError, kExtension);
  const int index = MarbeckGetFreeIndex(ptstTabFile, uiNbMaxFiles);
  if (index < 0) return Report(iptError, kTooManyFiles);

  // The base must leave room for the number, the point and the extension in the full name.
  const std::size_t base = sFilePathName != nullptr ? strnlen(sFilePathName, kPathSize) : 0;
  if (base == 0 || base + 4 + extension >= kPathSize) return Report(iptError, kCreate);
  TabFileEntry& slot = ptstTabFile[index];
  char name[kPathSize];
  std::snprintf(name, sizeof name, "%s%03d.%s", sFilePathName, 0, sExtension);
  std::FILE* file = OpenForWriting(name, true);
  if (file == nullptr) return Report(iptError, kCreate);

  ClearSlot(slot);
  slot.bFileOpen = 1;
  slot.bProtectFile = static_cast<int>(uiProtectFile);
  slot.ptSystemFileHandle = file;
  slot.uiFileLineMax = uiFileLineMax;
  slot.uiFileSizeMax = uiFileSizeMax;
  std::memcpy(slot.sFilePathName, sFilePathName, base);
  std::memcpy(slot.sFullPathName, name, sizeof name);
  std::memcpy(slot.sExtension, sExtension, extension);
  if (iptFileIndex != nullptr) *iptFileIndex = index;
  Report(iptError, kOk);
}

void MarbeckOpen(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles, unsigned int uiFileIndex,
                 int* iptError) {
  TabFileEntry* slot = SlotAt(ptstTabFile, uiNbMaxFiles, uiFileIndex);
  if (slot == nullptr) return Report(iptError, kIndex);
  Report(iptError, OpenSlot(*slot));
}

void MarbeckAdd(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles, unsigned int uiFileIndex,
                const char* sTextBuffer, int bCloseFile, int* iptError) {
  TabFileEntry* slot = SlotAt(ptstTabFile, uiNbMaxFiles, uiFileIndex);
  if (slot == nullptr) return Report(iptError, kIndex);
  if (sTextBuffer == nullptr) return Report(iptError, kWrite);
  const std::size_t length = std::strlen(sTextBuffer);
  // The line as it goes to the file; without memory for it, the work buffer's error.
  std::string line;
  if (!CrLfText(sTextBuffer, length, true, line)) return Report(iptError, kIndex);
  // Judged on the size counted before this call, before a reopen resynchronises it to the disk.
  const std::uint64_t newSize = std::uint64_t{slot->uiCptSizeFile} + length + 2;

  if (!slot->bFileOpen && OpenSlot(*slot) != kOk) return Report(iptError, kNoFile);
  if (slot->ptSystemFileHandle == nullptr) return Report(iptError, kHandle);

  // The series' first line is kept whole as the header of every later file.
  const bool firstLine = slot->sFirstLineFile[0] == '\0';
  if (firstLine && length + 2 > kFirstLineSize) return Report(iptError, kLineSize);

  // A file with no line yet is never rolled over, whatever the limits: rolling it would leave an
  // empty file behind and lose the header.
  const bool overLines = std::int64_t{slot->iCptNbLineFile} + 1 > slot->uiFileLineMax;
  const bool overSize = newSize > slot->uiFileSizeMax;
  if (slot->iCptNbLineFile > 0 && (overLines || overSize)) {
    const int code = RollOver(*slot);
    if (code != kOk) return Report(iptError, code);
  }
  // A new file of the series begins with its first line; when that write failed, the next
  // line writes it first.
  if (!firstLine && slot->iCptNbLineFile == 0) {
    const int code = WriteHeader(*slot);
    if (code != kOk) return Report(iptError, code);
  }

  if (!WriteWhole(slot->ptSystemFileHandle, line)) return Report(iptError, kWrite);
  if (firstLine) {
    std::memcpy(slot->sFirstLineFile, sTextBuffer, length);
    slot->sFirstLineFile[length] = '\n';
    slot->sFirstLineFile[length + 1] = '\0';
  }
  CountLine(*slot);
  GrowSize(*slot, std::uint64_t{length} + 3);

  if (bCloseFile && CloseSlot(*slot) != kOk) return Report(iptError, kClose);
  Report(iptError, kOk);
}

void MarbeckClose(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles, unsigned int uiFileIndex,
                  int* iptError) {
  TabFileEntry* slot = SlotAt(ptstTabFile, uiNbMaxFiles, uiFileIndex);
  if (slot == nullptr) return Report(iptError, kIndex);
  Report(iptError, CloseSlot(*slot));
}

void MarbeckResetFile(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles, unsigned int uiIndex,
                      int* iptError) {
  TabFileEntry* slot = SlotAt(ptstTabFile, uiNbMaxFiles, uiIndex);
  if (slot == nullptr) return Report(iptError, kIndex);
  if (slot->ptSystemFileHandle != nullptr) {
    const int code = CloseSlot(*slot);
    if (code < 0) return Report(iptError, code);
  }
  ClearSlot(*slot);
  Report(iptError, kOk);
}

void MarbeckResetAll(TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles,
                     unsigned int uiNbElements, int* iptError) {
  const unsigned int slots = ptstTabFile != nullptr ? uiNbMaxFiles : 0;
  if (uiNbElements > slots) return Report(iptError, kResetCount);
  // Every slot is cleared; a failed close is reported and is not overwritten by a later success.
  int result = kOk;
  for (unsigned int i = 0; i < uiNbElements; ++i) {
    TabFileEntry& slot = ptstTabFile[i];
    if (slot.ptSystemFileHandle != nullptr) {
      const int code = CloseSlot(slot);
      if (code < 0) result = code;
    }
    ClearSlot(slot);
  }
  Report(iptError, result);
}

void MarbeckGetFullPathname(TabFileEntry* ptstTabFile, unsigned int uiIndex,
                            unsigned int uiNbMaxFiles, char* sFullPathname, int* iptError) {
  const TabFileEntry* slot = SlotAt(ptstTabFile, uiNbMaxFiles, uiIndex);
  if (slot == nullptr || sFullPathname == nullptr) return Report(iptError, kIndex);
  const std::size_t length = strnlen(slot->sFullPathName, kPathSize - 1);
  std::memcpy(sFullPathname, slot->sFullPathName, length);
  sFullPathname[length] = '\0';
  Report(iptError, kOk);
}

int MarbeckGetNbFilesInUse(const TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles) {
  if (ptstTabFile == nullptr) return 0;
  int count = 0;
  for (unsigned int i = 0; i < uiNbMaxFiles; ++i) {
    if (!IsFree(ptstTabFile[i])) ++count;
  }
  return count;
}

int MarbeckGetFreeIndex(const TabFileEntry* ptstTabFile, unsigned int uiNbMaxFiles) {
  if (ptstTabFile == nullptr) return -1;
  for (unsigned int i = 0; i < uiNbMaxFiles && i <= INT_MAX; ++i) {
    if (IsFree(ptstTabFile[i])) return static_cast<int>(i);
  }
  return -1;
}

void MarbeckGetLastError(int iError, char* sMsg) {
  if (sMsg == nullptr) return;
  if (iError >= 0) {
    std::strcpy(sMsg, kMessages[0]);
  } else if (iError < kLastCode) {
    std::sprintf(sMsg, "Undefined error: %d.", iError);
  } else {
    std::sprintf(sMsg, "Error: %s", kMessages[-iError]);
  }
}

}  // extern "C"
