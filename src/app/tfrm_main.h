// The main window: the tab bar, the configuration menu, the configuration file and the start-up
// and close of the program.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/program_windows.h"
#include "toolkit/form.h"
#include "toolkit/prompts.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
struct IpcBlock;
namespace platform {
class SharedMemory;
}
namespace toolkit {
class IniFile;
class TFormDisplay;
}  // namespace toolkit

namespace model {
class Configuration;
}
namespace boardlink {
class Boards;
}
class RunHost;
class RunSession;
class TfrmMain;

// The windows and services only the program has: the IPC server and its simulator window, the
// update, the maintenance window and the reprogramming prompt. The library build has none.
class ProgramParts {
 public:
  virtual ~ProgramParts() = default;
  // Called once the windows the library has too exist: fills in the program's own; they are
  // destroyed first, before the others.
  virtual void CreateWindows(TfrmMain& main, ProgramWindows& windows) = 0;
  virtual void DestroyWindows(ProgramWindows& windows) = 0;
  // The last step of Initialize in IPC mode.
  virtual void SetUpIpc(TfrmMain& main) = 0;
  virtual void ShowAutoUpdate() = 0;
  virtual void ShowAutotests() = 0;
  // The reprogramming prompt of a board connection (board 1 Tx, 0 Rx): true when programmed.
  virtual bool OfferFirmwareUpgrade(int board) = 0;
};
std::unique_ptr<ProgramParts> MakeProgramParts();

class TfrmMain : public toolkit::TForm {
 public:
  // Without parts: the library build's main window, which is never shown.
  explicit TfrmMain(std::unique_ptr<ProgramParts> parts);
  ~TfrmMain() override;
  bool LibraryBuild() const { return !parts_; }
  model::Configuration& Config() { return *config_; }
  // The box's boards, which the windows that use them are given.
  boardlink::Boards& Boards() { return *boards_; }
  // The windows it owns; their pointers are null before they are created and once destroyed.
  const ProgramWindows& Windows() const { return windows_; }
  // The run, which the run window and the windows beside it watch and the IPC and library
  // commands drive; made with the windows, null before and once they are gone.
  RunSession* Session() const { return session_.get(); }

  void Initialize();
  void FormShow();
  void FormCloseQuery(bool& CanClose);
  void FormClose();
  // Ends the program for SIGINT or SIGTERM, with nobody asked: an active run stops as STOP
  // stops it, the prompts open close unanswered (and no later one waits), no IPC command starts
  // any more, and the windows close without the save question (a modified configuration is
  // not written). The message loop then ends with status 0; inside another handler's wait all
  // but the run's stop comes once that handler has returned.
  void EndOnSignal();
  void HideTabHighlights();
  void SelectTab(int tab);
  void SelectOngletClick(QObject* Sender);
  void tmrDebugTimer();
  // IPC mode: maps the shared block and starts the server; false (shown, the window closed)
  // when the block cannot be used.
  bool SetUpIpc();
  void tmrIPCTimer();
  void ShowHelp();
  void FormKeyDown(int key, bool ctrl);

  // The Name of every LF frame (RF description), each followed by "\n".
  std::string LFFrameNames() const;
  std::string RFFrameNames() const;
  // The run mode of the run configuration's LF-mode radios: 0..5, -1 when none is checked.
  int CurrentLFMode() const;
  // The check of the whole configuration before a run: LF frames, RF descriptions, run
  // configuration, plug-ins, stopping at the first failure; the log is shown when one fails.
  bool CheckConfigurations();

  // The hardware window's external-channel label, shown on the run window too.
  void CopyExternalReceiverLabel();
  // While a run is active the configuration tabs and the mode choice are out of reach.
  void LockForRun();
  void UnlockAfterRun();
  // From early in the run start (the start lets the message loop run) to the stop: the
  // configuration, hardware and Quit commands are disabled, the reload of the last
  // acquisitions enabled.
  void LockMenusForRun();
  // liveAcquisition: the run drained the live stream, so it has acquisitions to save.
  void UnlockMenusAfterRun(bool liveAcquisition);

  // Configuration file: mode 1 write, 2 read, 3 reset. False when a save was refused or failed
  // (the modified mark then stays), or when a read was refused: a file that is there but cannot
  // be read, or that is no configuration, is refused with a message and changes nothing.
  bool ConfigurationFile(const std::string& path, int mode);
  // Reads the file at path as the configuration in use (its name, every section, the caption)
  // and clears NoConfiguration. A missing file gives every default, or with fileNeeded is
  // refused without a word; a refusal changes nothing and gives false.
  bool LoadConfiguration(const std::string& path, bool fileNeeded = false);
  void SetModified();
  void ClearModified();
  int ConfigurationIni(toolkit::IniFile* ini, int mode);  // section MAIN

  void mnuNewConfigurationClick();
  void mnuLoadConfigurationClick();
  void mnuSaveConfigurationClick();
  void mnuSaveConfigurationAsClick();

  void mnuHardwareClick();
  void acRunManipExecute();
  void acRunStartExecute();
  void mnuLogClick();
  void tmrLblRunTimer();
  void mnuQuitClick();
  void mnuAutoUpdateconfigurationClick();
  void mnuAboutClick();
  void butConfigClick();
  void mnuAutotestsClick();
  // The maintenance window, refused while a run is active.
  void ShowAutotests();
  // The reprogramming prompt of a board connection (board 1 Tx, 0 Rx): true when programmed.
  bool OfferFirmwareUpgrade(int board);
  void mnuReloadLastClick();
  // The next acquisition drain replays LastAcquisitionsFile in place of the live stream.
  void RequestReplay();
  void LMDLabel1DblClick();
  void mnuSaveLastClick();
  void mnuLOSSensorClick();
  void mnuAlertStatusClick();

  void SetAdminMode();
  void SetUserMode();
  void cboModeChange();
  bool IsPasswordSet() const;
  bool CheckPassword(const std::string& typed);
  // False, reported, when the password file could not be written.
  bool WritePassword();
  void butOKClick();
  void butCancelClick();
  void butCreateOKClick();
  void butCreateCancelClick();
  void mnuCreatePasswordClick();
  void mnuDeletePasswordClick();

  // State of the window (all start cleared).
  IpcBlock* SharedMemory = nullptr;
  std::unique_ptr<platform::SharedMemory> IpcMapping;  // SharedMemory lives in it
  bool ModeChangeGuard = false;
  // The model's "modified" mark, read and set as a flag of the window (setting it leaves the
  // caption as it is: SetModified and ClearModified show it).
  class ModifiedFlag {
   public:
    explicit ModifiedFlag(TfrmMain& main) : main_(main) {}
    ModifiedFlag(const ModifiedFlag&) = delete;
    operator bool() const;
    ModifiedFlag& operator=(bool modified);

   private:
    TfrmMain& main_;
  };
  ModifiedFlag Modified{*this};
  bool NoConfiguration = false;
  bool FirstShow = false;
  std::string CopiedIDs;
  std::string ConfigurationName;
  bool IpcMode = false;
  // Set by every RUN of the library's API, never cleared: the row writer then fills the read
  // lists as in IPC mode, and the library calls its host's function after each row.
  bool LibraryRun = false;
  std::string LastAcquisitionsFile;
  std::string AppTitle;
  std::string PasswordFileName;
  // The applied mode: true once the Admin interface is applied (after a password check when a
  // password exists), false with the User interface. Access rules read this, not the combo,
  // whose text can say "Admin" while the password panel still waits.
  bool AdminAccess = false;
  // Settings of the program's folder ("Tellavix.ini"); the older password form's shift.
  std::string SettingsFileName = "Tellavix.ini";
  int PasswordOlderShift() const;
  std::string SharedMemoryName;
  bool FirstEdition = false;
  // The window has been closed (its other windows destroyed).
  bool Closed = false;
  // The process's exit status once the window has closed, when not 0: 1 after an update that
  // started the new copy, and when IPC mode could not start on its block, so that the script
  // that started it can tell.
  int ExitStatus = 0;

  // Controls.
  QFrame* panTools;
  QToolButton* butConfig;
  QMenu* popMode;
  QLabel* LMDLabel1;
  QComboBox* cboMode;
  QLabel* imgClef;
  QPushButton* butLFConf;
  QPushButton* butRFConf;
  QPushButton* butRunConfig;
  QPushButton* butRun;
  QPushButton* butAnalysis;
  QFrame* shaLFConf;
  QFrame* shaRFConf;
  QFrame* shaRunConf;
  QFrame* shaRun;
  QFrame* shaAnalysis;
  toolkit::TFormDisplay* Onglet;
  QLabel* imgRun;
  QLabel* imgHelp;
  QListWidget* lstRecepteurs;
  QListWidget* lstPassword;
  QFrame* panPassword;
  QLineEdit* txtPassword;
  QPushButton* butOK;
  QPushButton* butCancel;
  QFrame* panCreatePassword;
  QLabel* lblCreateActual;
  QLineEdit* txtCreateActual;
  QLineEdit* txtCreatePassword;
  QLineEdit* txtCreateConfirm;
  QPushButton* butCreateOK;
  QPushButton* butCreateCancel;
  QTimer* tmrIPC;
  QTimer* tmrDebug;
  QTimer* tmrLblRun;

  QAction* mnuNewConfiguration;
  QAction* mnuLoadConfiguration;
  QAction* mnuSaveConfigurationAs;
  QAction* mnuSaveConfiguration;
  QAction* mnuHardware;
  QAction* mnuLOSSensor;
  QAction* mnuAlertStatus;
  QAction* mnuReloadLast;
  QAction* mnuSaveLast;
  QAction* mnuLog;
  QAction* mnuAutoUpdateconfiguration;
  QMenu* mnuPassword;
  QAction* mnuCreatePassword;
  QAction* mnuDeletePassword;
  QAction* mnuAbout;
  QAction* mnuAutotests;
  QAction* mnuHelp;
  QAction* mnuQuit;

  QAction* acLFConf;
  QAction* acRFConf;
  QAction* acRunConf;
  QAction* acRun;
  QAction* acAnalysis;
  QAction* acHardware;
  QAction* acRunManip;
  QAction* acRunStart;

  toolkit::FileDialogSpec dlgOpenConfiguration;
  toolkit::FileDialogSpec dlgSaveConfiguration;
  toolkit::FileDialogSpec OpenDialogLast;
  toolkit::FileDialogSpec SaveDialogLast;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildToolbar();
  void BuildMenu();
  void BuildActions();
  void BuildPasswordPanels();
  // Shows a password panel over the window, its first field taking the keys.
  void ShowPanel(QFrame* panel, QLineEdit* first);
  bool StorePassword(const std::string& password);
  void CreateWindows();
  void DestroyWindows();
  void UpdateCaption(bool modified);
  // Asks whether to save a modified configuration first; false when the command must stop.
  bool SaveBeforeGoingOn();
  enum class ConfigurationRead { Read, Missing, Refused };
  // What a load takes from the file at path, the refusal shown.
  ConfigurationRead ReadConfiguration(const std::string& path, toolkit::IniFile& file);
  // The dispatcher once a read has taken its file (mode 2); in mode 1 it reads what it keeps.
  bool RunConfigurationFile(const std::string& path, int mode, toolkit::IniFile& file);
  // The read file becomes the configuration in use, named path.
  void UseConfiguration(const std::string& path, toolkit::IniFile& file);
  bool windowsDestroyed_ = false;
  bool endingOnSignal_ = false;
  // Initialize has run: before it nothing was loaded that a close could remember.
  bool initialized_ = false;
  // What the run session and the run window ask of this window; installed for as long as
  // they live.
  std::unique_ptr<RunHost> runHost_;
  std::unique_ptr<ProgramParts> parts_;
  // The configuration the windows show; it outlives them.
  std::unique_ptr<model::Configuration> config_;
  // Their port choice is the configuration's; they outlive the windows.
  std::unique_ptr<boardlink::Boards> boards_;
  ProgramWindows windows_;
  // Made after the windows it works with (the LF and run configurations), gone before them.
  std::unique_ptr<RunSession> session_;
};

// The run host of the main window: its checks, locks and settings, read when the run asks.
std::unique_ptr<RunHost> MakeRunHost(TfrmMain& main);
