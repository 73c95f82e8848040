#include "run/core/result_rows.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "frames/core/rf_analysis.h"
#include "run/core/decoder.h"
#include "toolkit/core/number_text.h"
#include "toolkit/core/xml_text.h"

namespace {

constexpr std::string_view kFooter = "</ROWDATA>\r\n";

// The row text is cp1252 with its values escaped; the file is UTF-8, which every XML reader
// reads under the plain declaration (cp1252 is known to few of them), and ASCII rows stay as
// they are.
std::string RowLine(const std::string& row) {
  return "<ROW  " + toolkit::Cp1252ToUtf8(row) + " />";
}

std::string FileHead() {
  std::string file;
  WriteFileLine("<?xml version=\"1.0\"?>", file);
  WriteFileLine("<ROWDATA>", file);
  return file;
}

// *written: the bytes that reached the file, also when the write fails part way.
bool WriteAll(int fd, std::string_view bytes, off_t at, std::size_t* written = nullptr) {
  const off_t from = at;
  bool ok = true;
  while (!bytes.empty()) {
    const ssize_t n = pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) {
      ok = false;
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  if (written) *written = static_cast<std::size_t>(at - from);
  return ok;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = EIO;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

int OpenRetrying(const char* path, int flags, mode_t mode = 0666) {
  int fd;
  do fd = open(path, flags | O_CLOEXEC, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

std::string TwoDigits(int v) {
  return {static_cast<char>('0' + v / 10 % 10), static_cast<char>('0' + v % 10)};
}

std::string SixDigits(int index) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%06d", index);  // digits only: no locale involved
  return buf;
}

// The value of the last attribute called name in a row, if there is one.
std::optional<std::string> LastAttribute(const std::string& row, const std::string& name) {
  const std::string key = name + "=\"";
  std::size_t at = std::string::npos;
  for (std::size_t from = std::string::npos;;) {
    const std::size_t p = row.rfind(key, from);
    if (p == std::string::npos) return std::nullopt;
    if (p == 0 || row[p - 1] == ' ') {  // the whole attribute name, not the end of another
      at = p;
      break;
    }
    from = p - 1;
  }
  const std::size_t begin = at + key.size();
  const std::size_t end = row.find('"', begin);
  return toolkit::XmlUnescaped(std::string_view(row).substr(
      begin, end == std::string::npos ? std::string::npos : end - begin));
}

// A measurement row comes with no decoder candidate: its gauge shows the measurement (the
// attribute the row names, with its unit), plotted only when it is a number.
GaugeValues MeasurementGauge(const std::string& row, const std::string& name) {
  GaugeValues g;
  if (name.empty()) return g;
  const std::optional<std::string> value = LastAttribute(row, name);
  if (!value) return g;  // a reading of no known channel has no value
  g.Names[0] = name;
  g.Values[0] = *value + LastAttribute(row, name + "U").value_or("");
  g.Shown[0] = true;
  if (toolkit::ParseFloat(*value)) g.PlotText = *value;
  return g;
}

}  // namespace

namespace {

// FormatRowTime's text in buf, which its 24 characters always fit.
std::string_view RowTimeText(std::int64_t tenthsOfMicroseconds, char (&buf)[24]) {
  const bool negative = tenthsOfMicroseconds < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenthsOfMicroseconds)
                                           : static_cast<std::uint64_t>(tenthsOfMicroseconds);
  std::uint64_t v = magnitude / 10;  // tenths of a microsecond to microseconds
  char* const end = buf + sizeof buf;
  char* p = end;
  for (int count = 0; v != 0 || count < 4;) {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
    if (++count == 3) *--p = '.';
  }
  // A time that rounds to zero is written without a sign.
  if (negative && magnitude >= 10) *--p = '-';
  return {p, static_cast<std::size_t>(end - p)};
}

}  // namespace

std::string FormatRowTime(std::int64_t tenthsOfMicroseconds) {
  char buf[24];
  return std::string(RowTimeText(tenthsOfMicroseconds, buf));
}

std::string FormatDateTime(const std::tm& t) {
  int hour = t.tm_hour % 12;
  if (hour == 0) hour = 12;
  std::string s = std::to_string(t.tm_mon + 1) + "/" + std::to_string(t.tm_mday) + "/" +
                  std::to_string(t.tm_year + 1900) + " " + std::to_string(hour) + ":" +
                  TwoDigits(t.tm_min) + ":" + TwoDigits(t.tm_sec);
  s += t.tm_hour < 12 ? " AM" : " PM";
  return s;
}

std::string CurrentDateTimeText() {
  // Rows may come by the hundred a second; the text changes once a second. The cache is plain
  // characters: a thread_local with a destructor would keep the library build from unloading.
  thread_local std::time_t last = -1;
  thread_local char text[48];
  const std::time_t now = std::time(nullptr);
  if (now != last) {
    std::tm local{};
    localtime_r(&now, &local);
    const std::string formatted = FormatDateTime(local);
    if (formatted.size() >= sizeof text) return formatted;
    std::memcpy(text, formatted.c_str(), formatted.size() + 1);
    last = now;
  }
  return text;
}

std::string TimePrefix(std::int64_t sampleCount, const TRXREC* rec,
                       const std::string& dateTimeText) {
  char rbuf[24];
  const std::string_view rtime = RowTimeText(sampleCount * 100, rbuf);
  std::string row;
  row.reserve(80);
  AppendAttribute(row, "_RTime", rtime);
  AppendAttribute(row, "_ATime", dateTimeText);
  if (rec) {
    // The start of the preamble: the match sample less the preamble's chips.
    const std::int64_t start = rec->PreambleSample * 100 - static_cast<std::int64_t>(rec->BitTime) *
                                                               rec->PreambleChipCount * 10;
    char pbuf[24];
    AppendAttribute(row, "_PTime", RowTimeText(start, pbuf));
  } else {
    AppendAttribute(row, "_PTime", rtime);
  }
  return row;
}

void WriteFileLine(const std::string& text, std::string& file) {
  file += text;
  file += "\r\n";
}

XmlRowFile::XmlRowFile(XmlRowFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      rowsEnd_(other.rowsEnd_),
      footer_(other.footer_),
      carry_(std::exchange(other.carry_, false)),
      carryError_(other.carryError_),
      path_(std::move(other.path_)),
      lines_(std::move(other.lines_)) {}

XmlRowFile& XmlRowFile::operator=(XmlRowFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    rowsEnd_ = other.rowsEnd_;
    footer_ = other.footer_;
    carry_ = std::exchange(other.carry_, false);
    carryError_ = other.carryError_;
    path_ = std::move(other.path_);
    lines_ = std::move(other.lines_);
  }
  return *this;
}

bool XmlRowFile::Close() {
  if (!carry_) lines_.clear();
  if (fd_ < 0) return true;
  const bool ok = close(fd_) == 0;
  fd_ = -1;
  return ok;
}

bool XmlRowFile::Start(const std::string& path, const std::string* row) {
  // Rows carried belong to this name only.
  const bool carried = carry_ && path == path_;
  Close();
  carry_ = carried;
  if (!carried) lines_.clear();
  path_ = path;
  std::string line;
  if (row) WriteFileLine(RowLine(*row), line);
  std::string bytes = FileHead();
  bytes += lines_;
  bytes += line;
  bytes += kFooter;
  bool created = true;
  int fd = OpenRetrying(path_.c_str(), O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = OpenRetrying(path_.c_str(), O_RDWR);
  }
  if (fd < 0) return false;
  struct stat st {};
  const bool sized = fstat(fd, &st) == 0;
  if (!sized || !WriteAll(fd, bytes, st.st_size)) {
    // An existing file is cut back to what it held; one this call created goes.
    const int error = errno;
    if (sized && !created) (void)!ftruncate(fd, st.st_size);
    close(fd);
    if (created) unlink(path_.c_str());
    errno = error;
    return false;
  }
  fd_ = fd;
  rowsEnd_ = st.st_size + static_cast<std::int64_t>(bytes.size() - kFooter.size());
  footer_ = true;
  carry_ = false;
  lines_ += line;
  return true;
}

bool XmlRowFile::Open(const std::string& path) {
  const bool carried = carry_ && path == path_;
  Close();
  carry_ = carried;
  if (!carried) lines_.clear();
  path_ = path;
  const int fd = OpenRetrying(path_.c_str(), O_RDWR);
  if (fd < 0) return false;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    const int error = errno;
    close(fd);
    errno = error;
    return false;
  }
  rowsEnd_ = st.st_size;
  footer_ = false;
  char tail[kFooter.size()];
  if (st.st_size >= static_cast<off_t>(kFooter.size())) {
    const off_t end = st.st_size - static_cast<off_t>(kFooter.size());
    if (pread(fd, tail, sizeof tail, end) == static_cast<ssize_t>(sizeof tail) &&
        std::string_view(tail, sizeof tail) == kFooter) {
      rowsEnd_ = end;
      footer_ = true;
    }
  }
  fd_ = fd;
  return true;
}

bool XmlRowFile::Append(const std::string& row) {
  return Put(&row);
}

bool XmlRowFile::Put(const std::string* row) {
  if (fd_ < 0) {
    errno = EBADF;
    return false;
  }
  // The lines since the last look stay in lines_; the footer follows them for the write only.
  const std::size_t kept = lines_.size();
  const std::size_t from = carry_ ? 0 : kept;
  if (row) {
    lines_ += "<ROW  ";
    toolkit::AppendCp1252AsUtf8(lines_, *row);
    lines_ += " />\r\n";
  }
  const std::size_t end = lines_.size();
  lines_ += kFooter;
  std::size_t written = 0;
  if (WriteAll(fd_, std::string_view(lines_).substr(from), rowsEnd_, &written)) {
    rowsEnd_ += static_cast<std::int64_t>(end - from);
    footer_ = true;
    carry_ = false;
    lines_.resize(end);
    return true;
  }
  lines_.resize(kept);
  // Back to the old content: the footer bytes that the row overwrote are put back (the file
  // need not grow for that, which a full disk may refuse), and what the row added is cut.
  const int error = errno;
  if (footer_) WriteAll(fd_, kFooter.substr(0, std::min(written, kFooter.size())), rowsEnd_);
  (void)!ftruncate(fd_, rowsEnd_ + (footer_ ? static_cast<off_t>(kFooter.size()) : 0));
  errno = error;
  return false;
}

void XmlRowFile::Looked() {
  if (carry_) return;
  // A burst's room is not kept for good.
  if (lines_.capacity() > 256 * 1024)
    std::string().swap(lines_);
  else
    lines_.clear();
}

bool XmlRowFile::HoldsItsName() const {
  struct stat held {};
  struct stat named {};
  return fstat(fd_, &held) == 0 && stat(path_.c_str(), &named) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

bool XmlRowFile::LetGo() {
  bool ok = true;
  if (fd_ >= 0 && !lines_.empty() && !HoldsItsName()) {
    carry_ = true;
    ok = Open(path_) ? Put(nullptr) : errno == ENOENT && Start(path_);
    if (!ok) carryError_ = errno;
  }
  const int error = errno;
  Close();
  errno = error;
  return ok;
}

std::int64_t XmlRowFile::CarriedRows() const {
  if (!carry_) return 0;
  std::int64_t rows = 0;
  for (std::size_t at = lines_.find("<ROW "); at != std::string::npos;
       at = lines_.find("<ROW ", at + 1))
    ++rows;
  return rows;
}

bool FolderWatch::Changed(std::string_view folder) {
  if (fd_ >= 0 && folder == folder_) {
    // One read that finds nothing is the usual case: far cheaper than looking at every file.
    alignas(inotify_event) char events[4096];
    bool changed = false;
    for (ssize_t n; (n = read(fd_, events, sizeof events)) > 0;) {
      changed = true;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(events + at);
        if (e->mask & (IN_IGNORED | IN_Q_OVERFLOW)) folder_.clear();  // watched again next time
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    return changed;
  }
  Stop();
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  constexpr std::uint32_t kEvents =
      IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
  if (fd_ >= 0 && inotify_add_watch(fd_, std::string(folder).c_str(), kEvents) >= 0)
    folder_ = folder;
  else
    Stop();
  return true;
}

void FolderWatch::Stop() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  folder_.clear();
}

namespace {
// Closes the file without losing the errno of what failed before, and reports a failed close.
bool CloseKeepingError(XmlRowFile& file, bool ok) {
  const int error = errno;
  if (!file.Close() && ok) return false;
  errno = error;
  return ok;
}
}  // namespace

bool StartXmlFile(const std::string& path) {
  XmlRowFile file;
  return CloseKeepingError(file, file.Start(path));
}

bool CreateXmlFile(const std::string& path, const std::string& row) {
  XmlRowFile file;
  return CloseKeepingError(file, file.Start(path, &row));
}

bool AppendXmlRow(const std::string& path, const std::string& row) {
  XmlRowFile file;
  return CloseKeepingError(file, file.Open(path) && file.Append(row));
}

std::string FileNameId(const std::string& id, std::size_t maxBytes) {
  std::string s = id;
  for (char& c : s)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  if (s.size() <= maxBytes) return s;
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : id) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  constexpr std::size_t kTag = 9;  // '~' and the 8 digits
  s.resize(maxBytes > kTag ? maxBytes - kTag : 0);
  char tag[kTag + 1];
  std::snprintf(tag, sizeof tag, "~%08X", static_cast<unsigned>(hash));
  return s + tag;
}

int SaveLastAcquisitions(const std::string& path, std::uint32_t count,
                         const std::function<std::uint8_t(std::uint32_t)>& byteAt) {
  // Written beside the target and renamed at the end, so a failure leaves no partial file.
  std::string temp;
  int fd = -1;
  for (int k = 0; k < 100 && fd < 0; ++k) {
    temp = path + ".part" + std::to_string(getpid()) + "_" + std::to_string(k);
    fd = OpenRetrying(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return 0;
  bool ok = true;
  std::string block;
  constexpr std::size_t kBlock = 64 * 1024;
  block.reserve(kBlock + 4);
  for (std::uint32_t i = 0; i < count && ok; ++i) {
    const std::uint8_t b = byteAt(i);
    const char lo = static_cast<char>(b & 0x0F);
    const char hi = static_cast<char>(b >> 4);
    block += lo;
    block += lo;
    block += hi;
    block += hi;
    if (block.size() >= kBlock) {
      ok = WriteAll(fd, block);
      block.clear();
    }
  }
  if (ok) ok = WriteAll(fd, block);
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) unlink(temp.c_str());
  return ok ? 1 : 0;
}

std::optional<std::vector<std::uint8_t>> ReadAcquisitionSamples(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::vector<std::uint8_t> samples;
  unsigned char pair[2];
  while (std::fread(pair, 1, 2, f) == 2) samples.push_back(pair[1] & 0x0F);
  std::fclose(f);
  return samples;
}

// ---- ResultRows ----

void ResultRows::StartRun() {
  CloseFiles();
  FullRowCount = MaxLines();
  FullFileIndex = 0;
  ClearIds();
  IdFileRows.fill(0);
  IdFileIndex.fill(0);
  lastFileIndex_.clear();
}

void ResultRows::ClearIds() {
  LookBeforeClosing();
  for (int j = 0; j < kIdEntries; ++j) {
    Unsaved(idFiles_[j]);
    IdRows[j] = 0;
    IdTexts[j].clear();
    IdDisplay[j].clear();
    IdLists[j].clear();
    idFiles_[j] = XmlRowFile();
  }
  IdCount = 0;
  BargraphScale = 100;
}

void ResultRows::CloseFiles() {
  LookBeforeClosing();
  Unsaved(fullFile_);
  fullFile_ = XmlRowFile();
  for (XmlRowFile& file : idFiles_) {
    Unsaved(file);
    file = XmlRowFile();
  }
  folderWatch_.Stop();
  looked_ = false;
}

std::int64_t SteadyMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string_view ResultRows::ResultsFolder() const {
  const std::size_t slash = ResultsBase.rfind('/');
  return slash == std::string::npos ? std::string_view(".")
         : slash == 0               ? std::string_view("/")
                                    : std::string_view(ResultsBase).substr(0, slash);
}

void ResultRows::LookAtFolder(bool now) {
  if (!now) {
    const std::int64_t t = FolderClock();
    if (looked_ && t - lastLook_ < kFolderLookMicroseconds) return;
    // A look before a file is let go does not count: the rows written after it are not looked
    // at until the time has come again.
    lastLook_ = t;
    looked_ = true;
  }
  // One read that finds nothing is the usual case. A row written to a file that lost its name
  // before this look is put into the file of that name now; so a row written shortly before a
  // removal or a rename may be in the new file as well.
  const bool changed = folderWatch_.Changed(ResultsFolder());
  const auto look = [changed](XmlRowFile& file) {
    if (changed)
      file.LetGo();  // a failure goes in with the file's next row, or is told (see Unsaved)
    else
      file.Looked();
  };
  look(fullFile_);
  for (XmlRowFile& file : idFiles_) look(file);
}

void ResultRows::Unsaved(const XmlRowFile& file) {
  const std::int64_t rows = file.CarriedRows();
  if (rows == 0) return;
  UnsavedRows lost;
  lost.File.State = FileWrite::Failed;
  lost.File.Path = file.Path();
  lost.File.Error = file.CarryError();
  lost.Rows = rows;
  unsaved_.push_back(std::move(lost));
}

void ResultRows::LeaveForGood(const XmlRowFile& file) {
  if (file.IsOpen()) LookAtFolder(true);
  Unsaved(file);
}

void ResultRows::LookBeforeClosing() {
  bool held = fullFile_.IsOpen();
  for (const XmlRowFile& file : idFiles_) held = held || file.IsOpen();
  if (held) LookAtFolder(true);
}

void ResultRows::SwapIds(int a, int b) {
  if (a == b || a < 0 || b < 0 || a >= kIdEntries || b >= kIdEntries) return;
  std::swap(IdRows[a], IdRows[b]);
  std::swap(IdTexts[a], IdTexts[b]);
  std::swap(IdDisplay[a], IdDisplay[b]);
  std::swap(IdLists[a], IdLists[b]);
  std::swap(IdFileRows[a], IdFileRows[b]);
  std::swap(IdFileIndex[a], IdFileIndex[b]);
  std::swap(idFiles_[a], idFiles_[b]);
  std::swap(idPaths_[a], idPaths_[b]);
}

std::string ResultRows::TimePrefix(std::int64_t sampleCount, const TRXREC* rec) const {
  return ::TimePrefix(sampleCount, rec, DateTimeText());
}

std::string ResultRows::FullFileName(int index) const {
  return ResultsBase + "_Full#" + SixDigits(index) + ".xml";
}

std::string ResultRows::IdNamePart(const std::string& id) const {
  // The name is the base's last part, "_", the ID, "#", the number and ".xml"; the room left
  // for the ID holds a number of any size, so the name part never changes within a series.
  constexpr std::size_t kNameMax = 255;  // bytes in one file name
  constexpr std::size_t kFixed = 1 + 1 + 10 + 4;
  const std::size_t slash = ResultsBase.rfind('/');
  const std::size_t base =
      slash == std::string::npos ? ResultsBase.size() : ResultsBase.size() - slash - 1;
  return FileNameId(id, base + kFixed < kNameMax ? kNameMax - base - kFixed : 0);
}

std::string ResultRows::IdFileName(const std::string& id, int index) const {
  return ResultsBase + "_" + IdNamePart(id) + "#" + SixDigits(index) + ".xml";
}

void ResultRows::CheckPathBase() {
  if (ResultsBase == pathBase_) return;
  pathBase_ = ResultsBase;
  fullPath_.Index = 0;
  for (SeriesPath& p : idPaths_) p.Index = 0;
}

const std::string& ResultRows::FullPath() {
  CheckPathBase();
  if (fullPath_.Index == 0 || fullPath_.Index != FullFileIndex) {
    fullPath_.Path = FullFileName(FullFileIndex);
    fullPath_.Index = FullFileIndex;
  }
  return fullPath_.Path;
}

const std::string& ResultRows::IdPath(int j) {
  CheckPathBase();
  SeriesPath& p = idPaths_[j];
  if (p.Index == 0 || p.Index != IdFileIndex[j] || p.Id != IdTexts[j]) {
    p.Path = IdFileName(IdTexts[j], IdFileIndex[j]);
    p.Index = IdFileIndex[j];
    p.Id = IdTexts[j];
  }
  return p.Path;
}

int ResultRows::NextFileIndex(const std::string& id) {
  return ++lastFileIndex_[IdNamePart(id)];
}

namespace {

// The row into the file of a series, which stays open for the next rows. A new file is written
// whole; a file that is not there (its start failed, or it was removed) is started again with
// the row, so a series whose writes fail takes rows again as soon as they can be written.
FileOutcome WriteSeriesRow(XmlRowFile& file, const std::string& path, const std::string& row,
                           bool newFile) {
  bool ok = false;
  if (newFile) {
    ok = file.Start(path, &row);
  } else {
    if (file.IsOpen() || file.Open(path)) ok = file.Append(row);
    if (!ok && !file.IsOpen() && errno == ENOENT) ok = file.Start(path, &row);
  }
  FileOutcome out;
  out.State = ok ? FileWrite::Written : FileWrite::Failed;
  out.Error = ok ? 0 : errno;
  out.Path = path;
  return out;
}

}  // namespace

FileOutcome ResultRows::WriteFull(const std::string& row, int max) {
  // Once a row, before its first file (every row goes to the Full file): a watch is started
  // before any row goes into a file it has not seen.
  if (!folderWatch_.Watches(ResultsFolder())) LookAtFolder(true);
  FullRowCount += 1;
  // No file yet (the limit grew since the start) opens the first one as well.
  const bool newFile = FullRowCount > max || FullFileIndex == 0;
  if (newFile) {
    LeaveForGood(fullFile_);
    FullFileIndex += 1;
    FullRowCount = 1;
  }
  return WriteSeriesRow(fullFile_, FullPath(), row, newFile);
}

FileOutcome ResultRows::StartIdFile(int j, const std::string& row) {
  LeaveForGood(idFiles_[j]);
  IdFileIndex[j] = NextFileIndex(IdTexts[j]);
  IdFileRows[j] = 1;
  return WriteSeriesRow(idFiles_[j], IdPath(j), row, true);
}

FileOutcome ResultRows::WriteIdFile(int j, const std::string& row, int max) {
  IdFileRows[j] += 1;
  const bool newFile = IdFileRows[j] > max || IdFileIndex[j] == 0;
  if (newFile) {
    LeaveForGood(idFiles_[j]);
    IdFileIndex[j] = NextFileIndex(IdTexts[j]);
    IdFileRows[j] = 1;
  }
  return WriteSeriesRow(idFiles_[j], IdPath(j), row, newFile);
}

void ResultRows::ShowGaugeValues(int j, const GaugeValues& g) {
  if (view_) view_->UpdateGauge(j, g.PlotText, g.Names, g.Values, g.Shown);
}

void ResultRows::UpdateGauge(int j, const std::string& id, const std::string& row,
                             const std::optional<std::string>& gauge) {
  if (id == "LSE") {
    GaugeValues g;
    g.Names[0] = "RotSpeed";
    g.Values[0] = host_.LseSpeedText();
    g.Shown[0] = true;
    g.PlotText = g.Values[0];
    ShowGaugeValues(j, g);
    return;
  }
  if (gauge) {
    ShowGaugeValues(j, MeasurementGauge(row, *gauge));
    return;
  }
  host_.UpdateGaugeFromCandidate(j);
}

RowFiles ResultRows::WriteResultRow(int channel, TRXREC& rec, bool accepted) {
  // Copies: the calls out may write rows of their own or reuse the record.
  RowFiles files = WriteRow(channel, rec.RowText, rec.IdText, rec.DisplayText, rec.FrameHex, &rec,
                            accepted, std::nullopt);
  // After the row: a row that went to a file that has just lost its name is put back at once.
  if (!NoFiles) LookAtFolder(false);
  return files;
}

RowFiles ResultRows::WriteEventRow(const EventRow& row) {
  static const std::string kNoFrame;
  RowFiles files = WriteRow(row.Channel, row.RowText, row.IdText, row.DisplayText, kNoFrame,
                            nullptr, true, row.GaugeAttribute);
  if (!NoFiles) LookAtFolder(false);
  return files;
}

RowFiles ResultRows::WriteRow(int channel, std::string rowText, const std::string id,
                              const std::string& display, const std::string& frameHex, TRXREC* rec,
                              bool accepted, const std::optional<std::string>& gauge) {
  // The item of the lists holds the row's one copy.
  const RowItem item{std::move(rowText), channel};
  const std::string& row = item.Text;
  RowFiles files;
  const int max = MaxLines();

  if (IpcMode) {
    if (!NoFiles) files.Full = WriteFull(row, max);
    ReadList1.push_back(row);
    ReadList2.push_back(frameHex);
    if (id == AwaitedId) AwaitedIdSeen = true;
    host_.AfterRow();
    return files;
  }

  if (channel != 4 && rec) {
    if (RunMode == 4)
      host_.CountEMCFrame(channel, *rec);
    else if (RunMode == 5)
      host_.CountTSTLFFrame(channel, *rec);
  }
  if (!NoFiles) files.Full = WriteFull(row, max);
  if (channel >= 0 && channel < 4) host_.ChannelActivity(channel);
  if (view_) view_->AddFullRow(item, FullListSize);
  if (host_.Supervising()) host_.SuperviseRow(id, row);
  if (!accepted) return files;

  if (channel == 4 && !host_.PluginRowGraphical(row)) return files;
  if (id == AwaitedId) AwaitedIdSeen = true;
  // Only entries in use are searched: the unused ones hold empty IDs.
  if (id.empty()) return files;

  int j = 0;
  while (j < IdCount && IdTexts[j] != id) ++j;
  if (j < IdCount) {
    IdRows[j] += 1;
    if (IdRows[j] == BargraphScale) {
      BargraphScale += 100;
      if (view_) view_->RepaintBargraph();
    }
    IdDisplay[j] = display;
    if (view_) view_->RewriteBar(j);
    std::deque<RowItem>& list = IdLists[j];
    list.push_back(item);
    while (static_cast<int>(list.size()) > DataListSize && !list.empty()) list.pop_front();
    if (j < kGauges) UpdateGauge(j, id, row, gauge);
    if (view_ && view_->SelectedId() == j) view_->AddIdRow(j, list.back(), DataListSize);
    if (!NoFiles) files.Id = WriteIdFile(j, row, max);
    return files;
  }

  const bool replacing = IdCount == kIdEntries;
  if (replacing) {
    j = 0;
    for (int k = 1; k < kIdEntries; ++k)
      if (IdRows[k] < IdRows[j]) j = k;
  } else {
    j = IdCount++;
  }
  // The entry is filled before the window is told, so that it draws the new ID.
  IdRows[j] = 1;
  IdTexts[j] = id;
  IdDisplay[j] = display;
  IdLists[j].clear();
  IdLists[j].push_back(item);
  if (replacing) {
    if (view_) {
      view_->RewriteBar(j);
      view_->SetIdLine(j, id);
      if (view_->SelectedId() == j) view_->ShowIdRows(j, IdLists[j]);
    }
  } else {
    if (view_) {
      view_->AddBar();
      view_->AddIdLine(id);
    }
    if (j < kGauges) {
      if (view_) view_->ShowGauge(j, id);
      UpdateGauge(j, id, row, gauge);
    }
  }
  if (!NoFiles) files.Id = StartIdFile(j, row);
  return files;
}
