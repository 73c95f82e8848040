// Result rows of a run: the time attributes that begin every row, the XML row files, the
// per-ID table, the IPC read lists, and the raw acquisition file (.bin).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "run/core/event_row.h"

struct TRXREC;

// ---- Time attributes ----

// A time in tenths of a microsecond as milliseconds with three decimals: the last digit is
// dropped, the rest left-padded to 4 digits and a '.' put before the last three
// (1234500 -> "123.450"). Negative times keep their sign ("-0.010").
std::string FormatRowTime(std::int64_t tenthsOfMicroseconds);
// The short date and long time of en-US: "10/2/2013 10:51:58 PM".
std::string FormatDateTime(const std::tm& local);
std::string CurrentDateTimeText();
// _RTime, _ATime and _PTime, each as name="value" and one blank. Without a rec _PTime is _RTime.
std::string TimePrefix(std::int64_t sampleCount, const TRXREC* rec,
                       const std::string& dateTimeText);

// ---- XML row files ----

// Appends the text and a CR LF to the bytes of a file being built.
void WriteFileLine(const std::string& text, std::string& file);

// An XML row file held open between rows. A row is one positioned write of the row line and the
// footer over the old footer, so that the file is a whole document after every row for any
// program that reads it meanwhile. The file is this writer's own while it is held: its end is
// not looked at again. Start, Open and Append return false, with errno telling why, when the
// file cannot be opened or written.
class XmlRowFile {
 public:
  XmlRowFile() = default;
  ~XmlRowFile() { Close(); }
  XmlRowFile(XmlRowFile&& other) noexcept;
  XmlRowFile& operator=(XmlRowFile&& other) noexcept;
  XmlRowFile(const XmlRowFile&) = delete;
  XmlRowFile& operator=(const XmlRowFile&) = delete;

  // A new file: the declaration, "<ROWDATA>", the row line when a row is given, and
  // "</ROWDATA>" (added after the content of a file already there); held open for more rows.
  // When it cannot be created or written nothing is held, a file this call created is removed
  // and one that was there keeps its content.
  bool Start(const std::string& path, const std::string* row = nullptr);
  // Holds an existing file: its rows go over its footer, or after its end when its tail is not
  // the footer, so that a damaged file loses no row.
  bool Open(const std::string& path);
  // The row line over the footer and the footer again. A failed write leaves the file as it was
  // before the row, and held.
  bool Append(const std::string& row);
  // False when closing reported an error (nothing is held afterwards either way).
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }

  // The rows written since the folder was last looked at are kept, for when the file held turns
  // out to have lost its name meanwhile.
  // A look found nothing: those rows are safe under their name.
  void Looked();
  // A look found a change: the file is let go. When its name no longer names the file held (it
  // was removed, renamed or replaced), the rows written since the last look go into the file
  // that has the name now (a new one is started), so that no row is lost; false, with errno,
  // when they could not be written: they then go in with the next row of this name.
  bool LetGo();
  // Rows LetGo could not put into the file of their name, and why (0 when none are carried).
  std::int64_t CarriedRows() const;
  int CarryError() const { return carryError_; }
  const std::string& Path() const { return path_; }

 private:
  // The rows carried (if any), the row (if given) and the footer, at rowsEnd_.
  bool Put(const std::string* row);
  bool HoldsItsName() const;

  int fd_ = -1;
  std::int64_t rowsEnd_ = 0;  // where the next row goes
  bool footer_ = false;       // the footer stands at rowsEnd_ (else rowsEnd_ is the file's end)
  bool carry_ = false;        // lines_ are not in the file of path_ yet
  int carryError_ = 0;        // why they are not
  std::string path_;          // the name the file was opened by
  // The row lines written since the last look, with room for the footer of one write.
  std::string lines_;
};

// What other programs do to the files of a folder: removing, renaming, replacing or changing
// the rights of one. A file held open stays the same file whatever happens to its name, so
// the files held are let go when any of it happens and opened again by their names.
class FolderWatch {
 public:
  FolderWatch() = default;
  ~FolderWatch() { Stop(); }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True when the folder's files may have changed since the last call: something happened, the
  // folder is another one, or it cannot be watched (it is not there, no watch is left).
  bool Changed(std::string_view folder);
  // The folder is watched and nothing was lost of what happened to it.
  bool Watches(std::string_view folder) const { return fd_ >= 0 && folder == folder_; }
  void Stop();

 private:
  int fd_ = -1;
  std::string folder_;
};

// Microseconds of the steady clock.
std::int64_t SteadyMicroseconds();

// The same for one row, opening and closing the file. The three writers return false, with
// errno telling why, when the file cannot be opened or written; a failed write leaves the file
// as it was.
// A new file: the declaration, "<ROWDATA>" and "</ROWDATA>" (added to an existing file).
bool StartXmlFile(const std::string& path);
// Writes the row line over the footer and the footer again. A file whose tail is not the footer
// gets the row and a footer at its end, so a damaged file loses no row.
bool AppendXmlRow(const std::string& path, const std::string& row);
// A new file holding one row: declaration, "<ROWDATA>", the row line, "</ROWDATA>".
bool CreateXmlFile(const std::string& path, const std::string& row);
// An ID as it goes into a file name: '/' and bytes below 0x20 become '_'. A name longer than
// maxBytes keeps its beginning and ends with '~' and 8 hexadecimal digits of the whole ID, so
// that two long IDs that begin alike still get names of their own.
std::string FileNameId(const std::string& id, std::size_t maxBytes = std::string::npos);

// ---- Raw acquisition file ----

// Writes count received bytes, byteAt(0) the oldest, each byte b as b&15, b&15, b>>4, b>>4.
// 1 when written, 0 when the file could not be created, written or closed (no file is left
// then, and a file already there is kept).
int SaveLastAcquisitions(const std::string& path, std::uint32_t count,
                         const std::function<std::uint8_t(std::uint32_t)>& byteAt);
// The ring's last ReceivedCount bytes, oldest first.
template <class Ring>
int SaveLastAcquisitions(const std::string& path, const Ring& ring) {
  const std::uint32_t count = ring.ReceivedCount();
  const std::uint32_t first = ring.WriteCount() - count;  // counts wrap; only differences count
  return SaveLastAcquisitions(path, count,
                              [&ring, first](std::uint32_t i) { return ring.At(first + i); });
}
// The samples of a .bin file as a replay reads them: the low nibble of the second byte of each
// pair (bit k = channel k); a last odd byte is not used. Nothing when the file does not open.
std::optional<std::vector<std::uint8_t>> ReadAcquisitionSamples(const std::string& path);

// ---- The row writer ----

// A list item: the row and the channel it came from (0..3, 4 for event rows).
struct RowItem {
  std::string Text;
  int Channel = 0;
};

// What one gauge frame shows: the plotted text and four name/value pairs.
struct GaugeValues {
  std::string PlotText;  // empty: nothing plotted
  std::array<std::string, 4> Names;
  std::array<std::string, 4> Values;
  std::array<bool, 4> Shown{};
};

enum class FileWrite { None, Written, Failed };
// What became of a row in one file: the file, and the errno of a failure.
struct FileOutcome {
  FileWrite State = FileWrite::None;
  std::string Path;
  int Error = 0;
};
struct RowFiles {
  FileOutcome Full;
  FileOutcome Id;
};
// Rows written to a held file that lost its name, which could not be put into the file of that
// name before the file was closed for good: lost, and told.
struct UnsavedRows {
  FileOutcome File;  // Failed, the name and why
  std::int64_t Rows = 0;
};

// What the row writer needs of the run around it: the cycle's counts, the channel lamps, the
// supervision, the plug-ins, the LSE sensor's speed, the library's host.
class RowHost {
 public:
  virtual ~RowHost() = default;
  virtual void CountEMCFrame(int channel, TRXREC& rec) = 0;
  virtual void CountTSTLFFrame(int channel, TRXREC& rec) = 0;
  virtual void ChannelActivity(int channel) = 0;  // Activity := 100
  virtual bool Supervising() = 0;
  // Every row, offered to the supervision: its ID and its text.
  virtual void SuperviseRow(const std::string& id, const std::string& row) = 0;
  // A plug-in row (channel 4): whether it goes into the graphical views.
  virtual bool PluginRowGraphical(const std::string& row) = 0;
  // The view's gauge j shows the current candidate's FrameGraphics record, whose shown flags
  // are then cleared.
  virtual void UpdateGaugeFromCandidate(int j) = 0;
  virtual std::string LseSpeedText() = 0;
  // The library build's host callback, after each row of the read lists.
  virtual void AfterRow() = 0;
};

// What shows the rows: the Full list, the ID list with its rows, the bargraph and the gauges
// (the run window's). Rows are written without one as well.
class RowView {
 public:
  virtual ~RowView() = default;
  // lstFull: add the item, delete the first while more than maxItems, auto-scroll, lblNbFull.
  virtual void AddFullRow(const RowItem& row, int maxItems) = 0;
  virtual void RepaintBargraph() = 0;
  virtual void AddBar() = 0;
  virtual void RewriteBar(int j) = 0;
  virtual void AddIdLine(const std::string& id) = 0;
  virtual void SetIdLine(int j, const std::string& id) = 0;
  virtual int SelectedId() = 0;  // lstID's selected index, -1 for none
  // lstDatas := the rows, lblNbID := their count, auto-scroll.
  virtual void ShowIdRows(int j, const std::deque<RowItem>& rows) = 0;
  // The selected entry j got a row: lstDatas shows its rows again as ShowIdRows does, the row
  // added and the first ones deleted while more than maxItems.
  virtual void AddIdRow(int j, const RowItem& row, int maxItems) = 0;
  // Gauge frame j visible and open, lblID := id.
  virtual void ShowGauge(int j, const std::string& id) = 0;
  // The gauges' histories scroll on (every 100,000 samples).
  virtual void ScrollGauges() = 0;
  // Gauge frame j's values (GaugeValues' fields, or a candidate's FrameGraphics record).
  virtual void UpdateGauge(int j, const std::string& plotText,
                           const std::array<std::string, 4>& names,
                           const std::array<std::string, 4>& values,
                           const std::array<bool, 4>& shown) = 0;
  // The rows of one drain or replay come between these two calls.
  virtual void BeginRowBurst() {}
  virtual void EndRowBurst() {}
};

class ResultRows {
 public:
  static constexpr int kIdEntries = 100;
  static constexpr int kGauges = 8;

  explicit ResultRows(RowHost& host) : host_(host) {}
  // Null (the default): nothing shows the rows.
  void SetView(RowView* view) { view_ = view; }
  RowView* View() const { return view_; }
  // A run not stopped loses none of its rows either.
  ~ResultRows() { CloseFiles(); }

  // Run start: the Full series from 000001 on, the per-ID table empty, file numbers forgotten.
  void StartRun();
  // The ID list's Clear: the table empties and its files are closed; the files on disk and
  // their numbers stay.
  void ClearIds();
  // The run's stop: every file held open is closed. A row written later opens its file again.
  void CloseFiles();
  // The rows lost so since the last call (at a stop, a roll-over, a cleared or replaced entry).
  std::vector<UnsavedRows> TakeUnsaved() { return std::exchange(unsaved_, {}); }
  // Exchanges two entries with their rows, lists and files (the sort of the ID list).
  void SwapIds(int a, int b);

  std::string TimePrefix(std::int64_t sampleCount, const TRXREC* rec) const;
  // Every row of the run goes through here; accepted false for rows that matched no description.
  RowFiles WriteResultRow(int channel, TRXREC& rec, bool accepted);
  // The same for a row that no description made, always accepted.
  RowFiles WriteEventRow(const EventRow& row);

  std::string FullFileName(int index) const;
  std::string IdFileName(const std::string& id, int index) const;

  // Copied from the run configuration at run start.
  bool NoFiles = false;
  std::string ResultsBase;
  int FullListSize = 100;
  int DataListSize = 100;
  int RunMode = 0;       // 4 EMC, 5 TSTLF
  bool IpcMode = false;  // also the library build's runs
  // txtCSVLines, read again for every row.
  std::function<int()> MaxLines = [] { return 32000; };
  std::function<std::string()> DateTimeText = CurrentDateTimeText;
  // What other programs do to the result files is looked at once in this time at most, on this
  // clock (microseconds), and always before a file held is let go.
  static constexpr std::int64_t kFolderLookMicroseconds = 5000;
  std::function<std::int64_t()> FolderClock = SteadyMicroseconds;

  int FullRowCount = 0;
  int FullFileIndex = 0;
  std::array<int, kIdEntries> IdRows{};
  std::array<std::string, kIdEntries> IdTexts;
  std::array<std::string, kIdEntries> IdDisplay;
  std::array<std::deque<RowItem>, kIdEntries> IdLists;
  std::array<int, kIdEntries> IdFileRows{};
  std::array<int, kIdEntries> IdFileIndex{};
  int IdCount = 0;
  int BargraphScale = 100;

  std::vector<std::string> ReadList1;  // row texts
  std::vector<std::string> ReadList2;  // their FrameHex
  std::string AwaitedId;
  bool AwaitedIdSeen = false;

 private:
  // The name of a series' current file, made again only when the base, the ID or the number
  // changed since (a number of 0 means none is made).
  struct SeriesPath {
    std::string Id;
    int Index = 0;
    std::string Path;
  };
  const std::string& FullPath();
  const std::string& IdPath(int j);
  // The names made for another base are forgotten.
  void CheckPathBase();

  std::string_view ResultsFolder() const;
  // A look at the results folder when the time has come or now: when something happened there,
  // every file held is let go, each giving the rows that would be lost to the file now of its
  // name (see XmlRowFile::LetGo).
  void LookAtFolder(bool now);
  // Before files held are closed: none of their rows is lost to a change not looked at yet.
  void LookBeforeClosing();
  // Before a file is closed for good: the rows it still carries are lost (see TakeUnsaved).
  void Unsaved(const XmlRowFile& file);
  // Before one file is left for a new one: a look first, then what it still carries is lost.
  void LeaveForGood(const XmlRowFile& file);
  FileOutcome WriteFull(const std::string& row, int max);
  FileOutcome StartIdFile(int j, const std::string& row);
  FileOutcome WriteIdFile(int j, const std::string& row, int max);
  int NextFileIndex(const std::string& id);
  // The ID's part of its file names, cut to fit the file system's name limit.
  std::string IdNamePart(const std::string& id) const;
  // The row of rec when a description made it, of an event else.
  RowFiles WriteRow(int channel, std::string rowText, std::string id, const std::string& display,
                    const std::string& frameHex, TRXREC* rec, bool accepted,
                    const std::optional<std::string>& gauge);
  void UpdateGauge(int j, const std::string& id, const std::string& row,
                   const std::optional<std::string>& gauge);
  void ShowGaugeValues(int j, const GaugeValues& g);

  RowHost& host_;
  RowView* view_ = nullptr;
  FolderWatch folderWatch_;    // the results folder, while files are held
  std::int64_t lastLook_ = 0;  // the last look after a row, when looked_
  bool looked_ = false;
  // The files in use: the Full file and the current file of each per-ID entry.
  XmlRowFile fullFile_;
  std::array<XmlRowFile, kIdEntries> idFiles_;
  std::vector<UnsavedRows> unsaved_;
  // The last file number of each file-name ID in this run: a new file never reuses one.
  std::map<std::string, int> lastFileIndex_;
  std::string pathBase_;  // the ResultsBase of the names below
  SeriesPath fullPath_;
  std::array<SeriesPath, kIdEntries> idPaths_;
};
