/*
 * Checks a server for a newer version of the running program, downloads it, verifies its signed
 * SHA-256 digest, and leaves it beside the program as the new copy, which is then started.
 * CheckAtStartup either finishes a pending replacement (when the running program is itself the new
 * copy) or runs a check when one is due. The Now button reaches the same UpdateWithin path.
 * UpdateWithin blocks re-entry and active runs, and DownloadUpdate saves the status fields to the
 * settings file after each step. Fetch ties every download to the shared deadline and to the wait
 * window's Cancel button.
 */
#include "maintenance/tfrm_auto_update.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "maintenance/tfrm_auto_update_historique.h"
#include "maintenance/tfrm_wait.h"
#include "maintenance/update_rules.h"
#include "platform/http_download.h"
#include "platform/program_process.h"
#include "platform/signature.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

constexpr const char* kSection = "PARAMETERS";
constexpr const char* kDeleteFailed = "Impossible to delete file.";
constexpr const char* kUpdateOf = "Update of ";
constexpr const char* kConnecting = "Connection to server...";
constexpr const char* kReading = "Read version ...";
constexpr const char* kLoading = "Loading ...";
constexpr const char* kNewVersion = "New version to download.";
constexpr const char* kIncorrectProgram = "Incorrect program.";
constexpr const char* kProgramNotFound = "Program not found.";
constexpr const char* kNoNewVersion = "No new version.";
constexpr const char* kVersionIncorrect = "Version file incorrect.";
constexpr const char* kVersionNotFound = "Version file not found.";
constexpr const char* kFileSize = "File size: ";
constexpr const char* kSeeDetails = "Do you want see details of this new version ?";
constexpr const char* kHistory = "History";
constexpr const char* kRunActive = "An update is not possible while a run is active.";
constexpr const char* kStartFailed = "Impossible to start the new version:\r\n";
constexpr const char* kVersionTooSlow = "Version file download too slow.";
constexpr const char* kProgramTooSlow = "Program download too slow.";
constexpr const char* kCancelled = "Update cancelled.";

// What each download may bring: the small text files, and the program bounded by the size the
// version file announces plus a margin, never beyond a fixed ceiling.
constexpr std::int64_t kTextFileMax = 1 << 20;
// The digest file and its signature may each bring at most 4096 bytes. The program download is
// capped at 512 MiB, and the margin added to its announced size is 1 MiB.
constexpr std::int64_t kDigestFileMax = 4096;
constexpr std::int64_t kProgramCeiling = std::int64_t{512} << 20;
constexpr std::int64_t kProgramMargin = std::int64_t{1} << 20;

// This is the default Clock. localtime_r fills a local tm without sharing static storage.
std::tm LocalNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Returns nullopt only when the file cannot be opened; an empty file gives an empty string. Binary
// mode leaves line endings untouched for SplitLines.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Strips every trailing slash so that joining with "/" gives exactly one; for example "base//"
// becomes "base".
std::string BaseUrl(std::string url) {
  while (!url.empty() && url.back() == '/') url.pop_back();
  return url;
}

QLabel* ValueLabel(QWidget* parent, const char* name) {
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

}  // namespace

TfrmAutoUpdate::TfrmAutoUpdate() : TForm("frmAutoUpdate", "Automatic update") {
  Position = toolkit::TPosition::poMainFormCenter;
  setWindowFlags(Qt::Tool);
  // Every derived name (the settings file, the update folder, the new copy) comes from
  // ProgramPath, so a non-empty override redirects all of them.
  ProgramPath = ProgramPathOverride.empty() ? platform::ProgramPath() : ProgramPathOverride;
  // A server that hangs must not freeze the splash: the wait window paints and answers.
  Download.idle = [] { toolkit::ProcessMessages(); };
  const QStringList args = QCoreApplication::arguments();
  // Index 0 is the program itself; the remaining arguments are handed to the new copy when it is
  // spawned.
  for (qsizetype i = 1; i < args.size(); ++i) Arguments.push_back(toolkit::PathFromQ(args[i]));
  // Now and CheckDue read the time only through Clock, so replacing it changes the dates they use.
  Clock = LocalNow;

  auto* layout = new QVBoxLayout(this);
  auto* urlRow = new QHBoxLayout();
  urlRow->addWidget(new QLabel(QStringLiteral("URL :"), this));
  txtUrl = new QLineEdit(this);
  txtUrl->setObjectName("txtUrl");
  txtUrl->setReadOnly(true);
  urlRow->addWidget(txtUrl);
  layout->addLayout(urlRow);

  auto* grpVerify = new QGroupBox(QStringLiteral("Verifying new version"), this);
  auto* verifyRow = new QHBoxLayout(grpVerify);
  chk0 = new QRadioButton(QStringLiteral("Never"), grpVerify);
  chk0->setObjectName("chk0");
  chk1 = new QRadioButton(QStringLiteral("One time per day"), grpVerify);
  chk1->setObjectName("chk1");
  butMaintenant = Button(grpVerify, "butMaintenant", "Now");
  butMaintenant->setToolTip(QStringLiteral("Update now manually"));
  verifyRow->addWidget(chk0);
  verifyRow->addWidget(chk1);
  verifyRow->addWidget(butMaintenant);
  layout->addWidget(grpVerify);

  auto* grpLastVerif = new QGroupBox(QStringLiteral("Last verification"), this);
  auto* lastVerif = new QGridLayout(grpLastVerif);
  lblDateVerif = ValueLabel(grpLastVerif, "lblDateVerif");
  lblStatutVerif = ValueLabel(grpLastVerif, "lblStatutVerif");
  lastVerif->addWidget(new QLabel(QStringLiteral("Date :"), grpLastVerif), 0, 0);
  lastVerif->addWidget(lblDateVerif, 0, 1);
  lastVerif->addWidget(new QLabel(QStringLiteral("Status :"), grpLastVerif), 1, 0);
  lastVerif->addWidget(lblStatutVerif, 1, 1);
  layout->addWidget(grpLastVerif);

  auto* grpLastUpdate = new QGroupBox(QStringLiteral("Last update"), this);
  auto* lastUpdate = new QGridLayout(grpLastUpdate);
  lblDateUpdate = ValueLabel(grpLastUpdate, "lblDateUpdate");
  lblStatutUpdate = ValueLabel(grpLastUpdate, "lblStatutUpdate");
  lblVersion = ValueLabel(grpLastUpdate, "lblVersion");
  butHistory = Button(grpLastUpdate, "butHistory", "See history");
  lastUpdate->addWidget(new QLabel(QStringLiteral("Date :"), grpLastUpdate), 0, 0);
  lastUpdate->addWidget(lblDateUpdate, 0, 1);
  lastUpdate->addWidget(new QLabel(QStringLiteral("Status :"), grpLastUpdate), 1, 0);
  lastUpdate->addWidget(lblStatutUpdate, 1, 1);
  lastUpdate->addWidget(new QLabel(QStringLiteral("Version :"), grpLastUpdate), 2, 0);
  lastUpdate->addWidget(lblVersion, 2, 1);
  lastUpdate->addWidget(butHistory, 3, 1, Qt::AlignRight);
  layout->addWidget(grpLastUpdate);

  auto* buttons = new QHBoxLayout();
  butAppliquer = Button(this, "butAppliquer", "Apply");
  butAnnuler = Button(this, "butAnnuler", "Cancel");
  buttons->addStretch();
  buttons->addWidget(butAppliquer);
  buttons->addWidget(butAnnuler);
  layout->addLayout(buttons);

  // The update may close the program, and with it this window: it runs after the click has
  // returned, from the application object.
  QObject::connect(butMaintenant, &QPushButton::clicked, this, [this] {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<TfrmAutoUpdate>(this)] {
          // The QPointer is null if the window was deleted before the queued call ran, and then
          // the update is skipped.
          if (self) self->UpdateNow();
        },
        Qt::QueuedConnection);
  });
  QObject::connect(butHistory, &QPushButton::clicked, this, [this] { ShowHistory(); });
  QObject::connect(butAppliquer, &QPushButton::clicked, this, [this] {
    // SaveSettings writes the current status fields as well as the chosen Mode.
    ApplyChoice();
    SaveSettings();
    close();
  });
  QObject::connect(butAnnuler, &QPushButton::clicked, this, [this] { close(); });
  SetCancelButton(butAnnuler);

  // Both windows are owned here and deleted in the destructor.
  frmWait = new TfrmWait();
  frmAutoUpdateHistorique = new TfrmAutoUpdateHistorique();
  LoadSettings();
}

TfrmAutoUpdate::~TfrmAutoUpdate() {
  delete frmWait;
  delete frmAutoUpdateHistorique;
}

std::string TfrmAutoUpdate::Now() const {
  return FormatUpdateDate(Clock());
}

void TfrmAutoUpdate::LoadSettings() {
  toolkit::IniFile ini;
  ini.LoadFromFile(MakeUpdateNames(ProgramPath).settings);
  Path = ini.ReadString(kSection, "Path", "");
  // Mode defaults to 4, which ShowSettings displays as "Never". A "?" marks a value never written.
  Mode = ModeFromSetting(ini.ReadInteger(kSection, "Mode", 4));
  DateVerif = ini.ReadString(kSection, "DateVerif", "?");
  StatusVerif = ini.ReadString(kSection, "StatusVerif", "?");
  DateUpdate = ini.ReadString(kSection, "DateUpdate", "?");
  StatusUpdate = ini.ReadString(kSection, "StatusUpdate", "?");
  Version = ini.ReadString(kSection, "Version", "?");
  // PublicKey is only read here, never written. SaveSettings keeps it by rewriting the loaded
  // file.
  PublicKey = ini.ReadString(kSection, "PublicKey", "");
}

void TfrmAutoUpdate::SaveSettings() {
  // The file is read first so that what the program only reads (PublicKey) stays in it.
  const std::string file = MakeUpdateNames(ProgramPath).settings;
  toolkit::IniFile ini;
  ini.LoadFromFile(file);
  ini.WriteString(kSection, "Path", Path);
  ini.WriteInteger(kSection, "Mode", Mode);
  ini.WriteString(kSection, "DateVerif", DateVerif);
  ini.WriteString(kSection, "StatusVerif", StatusVerif);
  ini.WriteString(kSection, "DateUpdate", DateUpdate);
  ini.WriteString(kSection, "StatusUpdate", StatusUpdate);
  ini.WriteString(kSection, "Version", Version);
  // A failed save is only logged; the fields in memory keep their values.
  if (!ini.SaveToFile(file)) LogAdd("Update settings not saved: " + file);
}

void TfrmAutoUpdate::ShowSettings() {
  toolkit::SetText(txtUrl, Path);
  // Only Mode 4 shows as "Never"; every other value shows as "One time per day".
  chk0->setChecked(Mode == 4);
  chk1->setChecked(Mode != 4);
  lblDateVerif->setText(toolkit::ToQ(DateVerif));
  lblStatutVerif->setText(toolkit::ToQ(StatusVerif));
  lblDateUpdate->setText(toolkit::ToQ(DateUpdate));
  lblStatutUpdate->setText(toolkit::ToQ(StatusUpdate));
  lblVersion->setText(toolkit::ToQ(Version));
}

void TfrmAutoUpdate::ApplyChoice() {
  // If neither radio button is checked, Mode keeps its value.
  if (chk0->isChecked()) Mode = 4;
  if (chk1->isChecked()) Mode = 1;
}

void TfrmAutoUpdate::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  // Pending events are handled first, then the labels are refilled from the fields in memory, not
  // from the file.
  toolkit::ProcessMessages();
  ShowSettings();
}

void TfrmAutoUpdate::CheckAtStartup() {
  const UpdateNames names = MakeUpdateNames(ProgramPath);
  // When the running program is the downloaded copy, it takes the place of names.program and
  // returns without checking again.
  if (names.isNewCopy) {
    // The new copy replaces the original; the old file stays whole until the rename.
    if (!platform::ReplaceFileWithCopy(ProgramPath, names.program))
      toolkit::ShowMessage(std::string(kDeleteFailed) + "\r\n" + names.program);
    return;
  }
  // A copy left over from an earlier update is deleted. ENOENT, meaning no copy is there, is the
  // usual case and is not logged.
  if (::unlink(names.newCopy.c_str()) != 0 && errno != ENOENT)
    LogAdd(std::string(kDeleteFailed) + " " + names.newCopy);
  LoadSettings();
  if (!CheckDue(DateVerif, Mode, Clock())) return;
  // The program starts once the check is over: all of its downloads share one bound.
  UpdateWithin(std::chrono::steady_clock::now() + std::chrono::milliseconds(StartupBoundMs));
}

void TfrmAutoUpdate::UpdateNow() {
  UpdateWithin(std::nullopt);
}

void TfrmAutoUpdate::UpdateWithin(std::optional<std::chrono::steady_clock::time_point> deadline) {
  // An unset RunActive hook never blocks an update.
  if (RunActive && RunActive()) {
    toolkit::ShowMessage(kRunActive);
    return;
  }
  if (checking_) return;  // "Now" pressed while the start-up check downloads
  checking_ = true;
  deadline_ = deadline;
  const bool ready = DownloadUpdate(ProgramPath);
  // The deadline is cleared so that a later manual check is not bounded by a start-up deadline.
  deadline_.reset();
  checking_ = false;
  if (!ready) return;
  // The close may destroy this window: only locals from here on.
  const std::string newCopy = MakeUpdateNames(ProgramPath).newCopy;
  // These are copied before closeProgram, because closing may delete this window.
  const std::vector<std::string> args = Arguments;
  const std::function<bool(int)> closeProgram = CloseProgram;
  // A program that gave way to its new copy ends with 1.
  if (closeProgram && !closeProgram(1)) return;  // kept open: the copy goes at the next start
  if (!platform::SpawnProgram(newCopy, args)) toolkit::ShowMessage(kStartFailed + newCopy);
}

platform::DownloadResult TfrmAutoUpdate::Fetch(const std::string& url, const std::string& path,
                                               std::int64_t maxBytes) {
  // Each call works on a copy of Download, so the stored options keep no deadline and no cancel
  // test.
  platform::DownloadOptions options = Download;
  options.deadline = deadline_;
  options.cancelled = [this] { return frmWait->CancelPressed; };
  return platform::DownloadUrlToFile(url, path, maxBytes, options);
}

TfrmAutoUpdate::Verdict TfrmAutoUpdate::VerifyDownload(const std::string& copy,
                                                       const std::string& digestUrl,
                                                       const std::string& folder) {
  // A non-empty reason with transfer Ok is taken by DownloadUpdate as a refusal, so with no key
  // every downloaded program is refused.
  if (PublicKey.empty()) return {platform::DownloadResult::Ok, "no public key is configured"};
  const std::string digestFile = folder + "/.update-digest.tmp";
  const std::string signatureFile = folder + "/.update-digest-sig.tmp";
  // Each temporary file is deleted right after it is read. Its text is nullopt unless the download
  // succeeded and the file could be opened.
  auto fetch = [&](const std::string& url, const std::string& file) {
    const platform::DownloadResult r = Fetch(url, file, kDigestFileMax);
    const auto text = r == platform::DownloadResult::Ok ? ReadWholeFile(file) : std::nullopt;
    ::unlink(file.c_str());
    return std::make_pair(r, text);
  };
  const auto [digestGot, digestText] = fetch(digestUrl, digestFile);
  if (digestGot != platform::DownloadResult::Ok)
    return {digestGot, "its digest file " + digestUrl + " could not be downloaded"};
  const auto [signatureGot, signature] = fetch(digestUrl + ".sig", signatureFile);
  if (signatureGot != platform::DownloadResult::Ok)
    return {signatureGot, "its signature " + digestUrl + ".sig could not be downloaded"};
  // Failed carries a reason, so DownloadUpdate treats it as a refusal and not as a transfer that
  // ended early.
  if (!digestText || !signature) return {platform::DownloadResult::Failed, "its digest not read"};
  if (!IsHexDigest(*digestText))
    return {platform::DownloadResult::Ok, "its digest file holds no SHA-256 digest"};
  // The digest is trusted only when its file is signed with the configured key.
  if (!platform::VerifyEd25519(PublicKey, *digestText, *signature))
    return {platform::DownloadResult::Ok,
            "the signature of its digest file does not verify with the configured key"};
  const auto actual = platform::Sha256FileHex(copy);
  // Only the first 64 characters of the digest file, the hex SHA-256, are compared, and case is
  // ignored, so anything after the digest does not matter.
  if (!actual || !toolkit::SameTextCI(*actual, std::string_view(*digestText).substr(0, 64)))
    return {platform::DownloadResult::Ok,
            "its SHA-256 digest does not match the one its digest file gives"};
  // A Verdict with an empty reason is what DownloadUpdate accepts.
  return {};
}

bool TfrmAutoUpdate::DownloadUpdate(const std::string& programPath) {
  const UpdateNames names = MakeUpdateNames(programPath);
  // For example, with Path "base/" and name "prog" this gives "base/prog/prog". The version file
  // is then "base/prog/prog.txt" and the digest "base/prog/prog.sha256".
  const std::string serverFolder = BaseUrl(Path) + "/" + names.name + "/" + names.name;
  const std::string versionFile = names.folder + "/Version.tmp";
  bool result = false;

  frmWait->ShowSteps(kUpdateOf + names.fileName, kConnecting, kReading, kLoading);
  frmWait->show();
  toolkit::ProcessMessages();

  // The check is dated and marked "..." before anything downloads, so an interrupted check stays
  // visible as "...".
  DateVerif = Now();
  StatusVerif = "...";
  SaveSettings();

  // Every early return in this lambda falls through to the common cleanup below, which hides the
  // wait window.
  [&] {
    if (const platform::DownloadResult got =
            Fetch(serverFolder + ".txt", versionFile, kTextFileMax);
        got != platform::DownloadResult::Ok) {
      StatusVerif = got == platform::DownloadResult::TimedOut    ? kVersionTooSlow
                    : got == platform::DownloadResult::Cancelled ? kCancelled
                                                                 : kVersionNotFound;
      SaveSettings();
      return;
    }
    frmWait->ShowReadingStep();
    toolkit::ProcessMessages();
    const auto text = ReadWholeFile(versionFile);
    const std::vector<std::string> lines = text ? SplitLines(*text) : std::vector<std::string>{};
    // The version file's first line must be this program's file name, the second its version, and
    // the third the size; any lines after these are the history.
    if (lines.size() < 3 || lines[0] != names.fileName) {
      StatusVerif = kVersionIncorrect;
      SaveSettings();
      return;
    }
    const std::string newVersion(toolkit::TrimBlanks(lines[1]));
    // Any trimmed version text that differs from the installed one counts as new, whether it is
    // higher or lower.
    if (newVersion == Version) {
      StatusVerif = kNoNewVersion;
      SaveSettings();
      return;
    }
    const auto size = ParseSize(lines[2]);
    if (!size) {
      StatusVerif = kVersionIncorrect;
      SaveSettings();
      return;
    }
    StatusVerif = kNewVersion;
    DateUpdate = Now();
    StatusUpdate = "...";
    // Version stays "..." until the copy is in place; a failure sets it to "?".
    Version = "...";
    SaveSettings();
    frmWait->ShowLoadingStep(kFileSize + toolkit::IntToText(*size));
    frmWait->StartAnimation();
    toolkit::ProcessMessages();

    // Downloaded under a temporary name; the new copy's name exists only once it is verified.
    const std::string partial = names.folder + "/." + names.name + "(2).download";
    // For example, a size of 8000000 gives 8000000 + 1000000 + 1048576 = 10048576. Any size for
    // which this total would pass 512 MiB is capped at the ceiling.
    const std::int64_t limit = std::min(*size + *size / 8 + kProgramMargin, kProgramCeiling);
    const platform::DownloadResult got =
        Fetch(serverFolder + names.fileName.substr(names.name.size()), partial, limit);
    // What ended the download, or the reason it was refused once it was there.
    auto failed = [&](const char* status) {
      ::unlink(partial.c_str());
      StatusUpdate = status;
      Version = "?";
      SaveSettings();
    };
    auto refused = [&](const std::string& why) {
      // The settings window is seldom open: the log tells what was refused and why.
      LogAdd("Update of " + names.fileName + " to " + newVersion + " refused: " + why);
      failed(kIncorrectProgram);
    };
    auto ended = [&](platform::DownloadResult r) {
      return r == platform::DownloadResult::TimedOut    ? kProgramTooSlow
             : r == platform::DownloadResult::Cancelled ? kCancelled
                                                        : kProgramNotFound;
    };
    // Passing the limit is logged as a refusal rather than reported as a missing program.
    if (got == platform::DownloadResult::TooLarge)
      return refused("it is larger than the " + toolkit::IntToText(*size) +
                     " bytes its version file gives");
    if (got != platform::DownloadResult::Ok) return failed(ended(got));
    toolkit::ProcessMessages();
    // A timeout or cancel while fetching the digest is reported like one on the program. A Failed
    // transfer or any reason refuses the copy.
    if (const Verdict v = VerifyDownload(partial, serverFolder + ".sha256", names.folder);
        v.transfer != platform::DownloadResult::Ok &&
        v.transfer != platform::DownloadResult::Failed)
      return failed(ended(v.transfer));
    else if (!v.why.empty())
      return refused(v.why);
    // The file is made executable (0755) before the rename, so the new copy's name only ever names
    // a verified, runnable file.
    if (::chmod(partial.c_str(), 0755) != 0 ||
        ::rename(partial.c_str(), names.newCopy.c_str()) != 0)
      return refused(std::string("it could not be made the new copy ") + names.newCopy + ": " +
                     std::strerror(errno));
    // This is the only place that sets result to true, which lets UpdateWithin close the program
    // and start the copy.
    result = true;
    StatusUpdate = "OK";
    Version = newVersion;
    SaveSettings();
    frmWait->StopAnimation();
    if (toolkit::MessageBox(kSeeDetails, {}, toolkit::MsgButtons::YesNo,
                            toolkit::MsgIcon::Information) == toolkit::MsgResult::Yes) {
      // Answering Yes hides the wait window before the modal history window opens.
      frmWait->hide();
      ShowHistory();
    }
  }();

  // This cleanup runs after every path; on success the animation was already stopped, and stopping
  // it again follows.
  frmWait->StopAnimation();
  frmWait->hide();
  ShowSettings();
  return result;
}

void TfrmAutoUpdate::ShowHistory() {
  // The history comes from the version file of the last check. If no such file exists, nothing is
  // shown.
  const auto text = ReadWholeFile(MakeUpdateNames(ProgramPath).folder + "/Version.tmp");
  if (!text) return;
  frmAutoUpdateHistorique->SetCaption(kHistory);
  const std::vector<std::string> lines = SplitLines(*text);
  // The first three lines (name, version, size) are skipped; a file of three lines or fewer gives
  // an empty history.
  const std::vector<std::string> history(lines.size() > 3 ? lines.begin() + 3 : lines.end(),
                                         lines.end());
  frmAutoUpdateHistorique->ShowHistory(HistoryMarkup(history));
  toolkit::ShowModal(frmAutoUpdateHistorique);
}
