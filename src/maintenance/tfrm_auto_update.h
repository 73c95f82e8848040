// The automatic update settings window and the update itself: the start-up check with the
// self-replacement, the check and download of a signed new build, and its history.
#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http_download.h"
#include "toolkit/form.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TfrmAutoUpdateHistorique;
class TfrmWait;

class TfrmAutoUpdate : public toolkit::TForm {
 public:
  TfrmAutoUpdate();
  ~TfrmAutoUpdate() override;

  void CheckAtStartup();
  void UpdateNow();
  // The check and the download; true when a verified new copy is ready.
  bool DownloadUpdate(const std::string& programPath);
  void ShowHistory();
  void LoadSettings();
  void SaveSettings();
  void ShowSettings();
  void ApplyChoice();

  // Section PARAMETERS of the settings file.
  std::string Path;
  int Mode = 4;
  std::string DateVerif = "?";
  std::string StatusVerif = "?";
  std::string DateUpdate = "?";
  std::string StatusUpdate = "?";
  std::string Version = "?";
  // Base64 Ed25519 public key that the digest file's signature must verify under (read only).
  std::string PublicKey;

  // The running program's file and its arguments (argv[0] excluded): what the new copy is
  // derived from and started with.
  std::string ProgramPath;
  std::vector<std::string> Arguments;
  // When not empty, what the constructor takes as ProgramPath in place of the executable.
  static inline std::string ProgramPathOverride;
  // Local time now.
  std::function<std::tm()> Clock;
  // Installed by the main window: whether a run is active, and the normal close of the program
  // (its save question included) after which the process ends with exitStatus, true when the
  // program closed. The windows, this one included, are destroyed by that close.
  std::function<bool()> RunActive;
  std::function<bool(int exitStatus)> CloseProgram;
  // How every download of a check runs: the wait window painted and the program answering
  // meanwhile (its idle work pumps the message loop), the low-speed limit.
  platform::DownloadOptions Download;
  // The start-up check's bound for all its downloads together (then the program starts);
  // the wait window's Cancel ends any check at once.
  int StartupBoundMs = 30000;

  QLineEdit* txtUrl;
  QRadioButton* chk0;
  QRadioButton* chk1;
  QPushButton* butMaintenant;
  QLabel* lblDateVerif;
  QLabel* lblStatutVerif;
  QLabel* lblDateUpdate;
  QLabel* lblStatutUpdate;
  QLabel* lblVersion;
  QPushButton* butHistory;
  QPushButton* butAppliquer;
  QPushButton* butAnnuler;

  // Its own two windows, made and deleted with it: a download's progress and the history.
  TfrmWait* frmWait = nullptr;
  TfrmAutoUpdateHistorique* frmAutoUpdateHistorique = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::string Now() const;
  // UpdateNow, its downloads all ended by deadline when one is given.
  void UpdateWithin(std::optional<std::chrono::steady_clock::time_point> deadline);
  platform::DownloadResult Fetch(const std::string& url, const std::string& path,
                                 std::int64_t maxBytes);
  // A check runs: the message loop it pumps cannot start a second one.
  bool checking_ = false;
  // The end of the start-up check's bound while it runs.
  std::optional<std::chrono::steady_clock::time_point> deadline_;
  // Whether the new copy is the one signed: what ended a download of its digest, or why the
  // copy is refused (empty when it is the one).
  struct Verdict {
    platform::DownloadResult transfer = platform::DownloadResult::Ok;
    std::string why;
  };
  Verdict VerifyDownload(const std::string& copy, const std::string& digestUrl,
                         const std::string& folder);
};
