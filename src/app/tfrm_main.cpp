/*
 * The program's main window builds the toolbar, the configuration menu and the two password
 * panels, then creates every other window in dependency order and destroys them in reverse. It
 * owns the shared configuration model, the boards and the run session, and passes them by
 * reference to the windows that use them. Loading, saving and resetting a configuration go through
 * RunConfigurationFile, which calls each window's ConfigurationIni with the same mode (1 save, 2
 * load, any other without a file). The Admin and User modes hide or show the LF and RF tabs, and a
 * password file in the program folder guards Admin. Initialize must run after construction, and
 * the first show adds the pages and loads the configuration remembered at the last close.
 */
#include "app/tfrm_main.h"

#include <sys/stat.h>
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFormLayout>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "app/password_file.h"
#include "app/pictures.h"
#include "app/tfrm_lf_confirm.h"
#include "app/tfrm_lf_stop.h"
#include "app/tfrm_log.h"
#include "app/tfrm_splash.h"
#include "boardlink/boards.h"
#include "boardlink/receiver_types.h"
#include "frames/core/item_string.h"
#include "frames/core/rf_analysis.h"
#include "frames/tfrm_crc.h"
#include "frames/tfrm_lf_conf.h"
#include "frames/tfrm_processing.h"
#include "frames/tfrm_rf_conf.h"
#include "frames/tfrm_rf_parameter.h"
#include "frames/tfrm_rf_parameter_comp.h"
#include "link/tfrm_hardware.h"
#include "maintenance/tfrm_about.h"
#include "model/configuration.h"
#include "platform/program_folder.h"
#include "platform/shared_memory.h"
#include "plugins/tfrm_analysis.h"
#include "plugins/tfrm_dtlg.h"
#include "plugins/tfrm_dtlg_aide.h"
#include "run/tfrm_alert.h"
#include "run/tfrm_los.h"
#include "run/tfrm_losm.h"
#include "run/tfrm_run.h"
#include "runconf/tfrm_emc_conf.h"
#include "runconf/tfrm_emc_parameter.h"
#include "runconf/tfrm_run_conf.h"
#include "session/run_host.h"
#include "session/run_session.h"
#include "toolkit/application.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/file_io.h"
#include "toolkit/core/hooks.h"
#include "toolkit/core/ini_file.h"
#include "toolkit/core/program_args.h"
#include "toolkit/form_display.h"
#include "toolkit/key_state.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

// Asked both when the window closes and before a new or loaded configuration replaces edited data.
constexpr const char* kSaveQuestion = "Do you want to save the actual configuration before ?";
// A new configuration takes this name in the program folder and is reset with mode 3, so no file
// is read.
constexpr const char* kNewConfigurationFile = "NewConfiguration.cfg";
// Holds the path of the configuration in use at the last close. FormShow reads it, up to
// kLastConfigurationMax bytes, and takes the whole content as the path.
constexpr const char* kLastConfigurationFile = "LastConfiguration.dat";
constexpr std::size_t kLastConfigurationMax = 1024;
// Tellavix.ini holds a few settings: a file far larger would hold up every password check.
constexpr std::size_t kSettingsFileMax = std::size_t{1} << 20;

// Builds a hidden green frame that extends 3 pixels beyond the tab button on every side.
// BuildToolbar creates it before its button, so the button, as a later sibling, is drawn on top
// and only a green rim shows around the selected tab.
QFrame* Highlight(QWidget* parent, const char* name, const QRect& buttonRect) {
  auto* sha = new QFrame(parent);
  sha->setObjectName(QString::fromLatin1(name));
  sha->setGeometry(buttonRect.adjusted(-3, -3, 3, 3));
  sha->setStyleSheet(QStringLiteral("background-color: #00c000; border-radius: 6px;"));
  sha->hide();
  return sha;
}

// The boards choose their ports as the HARDWARE record says.
std::unique_ptr<boardlink::Boards> MakeBoards(model::HardwareSettings& h) {
  return std::make_unique<boardlink::Boards>(
      boardlink::PortChoice{h.rdbAutomaticTx, h.rdbManualTx, h.txtAutomaticTx, h.cboManualTx},
      boardlink::PortChoice{h.rdbAutomaticRx, h.rdbManualRx, h.txtAutomaticRx, h.cboManualRx});
}

}  // namespace

// boards_ is built from config_->hardware in the initialiser list, so config_ must stay declared
// before boards_. The mode list stays empty until Initialize fills it.
TfrmMain::TfrmMain(std::unique_ptr<ProgramParts> parts)
    : TForm("frmMain", ""),
      parts_(std::move(parts)),
      config_(std::make_unique<model::Configuration>()),
      boards_(MakeBoards(config_->hardware)) {
  // Registers this window as the main form. The destructor compares MainForm() with this to decide
  // whether it still owns the global hooks.
  toolkit::MarkMainForm(*this, true);
  toolkit::SetModifiedHook([this] { SetModified(); });
  // Code without a window (the run session's reception) posts to the GUI thread through it.
  static toolkit::QtMessageLoop qtLoop;
  toolkit::SetMessageLoop(&qtLoop);
  toolkit::SetMessageBoxHook([](std::string_view text) { toolkit::ShowMessage(text); });
  // The run host must exist before CreateWindows, because the session, the run window and the Dtlg
  // window take a reference to it.
  runHost_ = MakeRunHost(*this);
  // Below this height a page shows little more than its scroll bar.
  setMinimumSize(790, 300);
  BuildActions();
  // BuildMenu must run before BuildToolbar: the Configuration button takes popMode as its menu.
  BuildMenu();
  BuildToolbar();

  // These lists are hidden (see below). lstRecepteurs holds the receiver type names, and
  // lstPassword holds the password line last read or written.
  lstRecepteurs = new QListWidget(this);
  lstRecepteurs->setObjectName("lstRecepteurs");
  for (const char* name : boardlink::kReceiverTypeNames) lstRecepteurs->addItem(toolkit::ToQ(name));
  lstPassword = new QListWidget(this);
  lstPassword->setObjectName("lstPassword");
  BuildPasswordPanels();
  for (QWidget* w :
       std::initializer_list<QWidget*>{lstRecepteurs, lstPassword, panPassword, panCreatePassword})
    w->hide();

  // The tab area that holds the pages. FormShow adds the pages on the first show, and SelectTab
  // switches between them.
  Onglet = new toolkit::TFormDisplay(this);
  Onglet->setObjectName("Onglet");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(panTools);
  layout->addWidget(Onglet, 1);
  // Takes the room of a hidden tab area, so that the bar stays at the top.
  layout->addStretch(0);

  // A 1 ms precise interval. The timer is only stopped here, in FormClose and EndOnSignal.
  tmrIPC = new QTimer(this);
  tmrIPC->setInterval(1);
  tmrIPC->setTimerType(Qt::PreciseTimer);  // the poll is the floor of every round trip
  // Fires once, one second after start-up, and selects the Run tab. SelectOngletClick stops it, so
  // a tab the user picks earlier cancels the timer.
  tmrDebug = new QTimer(this);
  tmrDebug->setInterval(1000);
  QObject::connect(tmrDebug, &QTimer::timeout, this, [this] { tmrDebugTimer(); });
  // Toggles the run picture every 400 ms while a run goes on, which gives a blink period of 800
  // ms.
  tmrLblRun = new QTimer(this);
  tmrLblRun->setInterval(400);
  QObject::connect(tmrLblRun, &QTimer::timeout, this, [this] { tmrLblRunTimer(); });

  // The filter installed on the whole application sees key presses before the focused widget does.
  // eventFilter acts only on widgets whose top-level window is this one.
  qApp->installEventFilter(this);  // key preview

  // The windows must exist before the geometry below, because the restored size is taken from the
  // run page.
  CreateWindows();
  // The size it goes back to from its maximised start: the run page at its initial size,
  // centred on the screen and inside it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    // Example: a run page of 900×600 under the 41-pixel bar gives 900×641, cut down to the
    // available area and raised to at least 790×300.
    const QSize normal =
        QSize(windows_.frmRun->width(), panTools->height() + windows_.frmRun->height())
            .boundedTo(area.size())
            .expandedTo(minimumSize());
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, normal, area));
  }
  // An empty name means nothing has been loaded yet. FormShow uses it to tell whether a LOAD came
  // before the first show.
  ConfigurationName.clear();
  tmrDebug->start();
  tmrLblRun->start();
}

// DestroyWindows does nothing if FormClose already ran it, so closing and then destroying the
// window frees each window once.
TfrmMain::~TfrmMain() {
  qApp->removeEventFilter(this);
  DestroyWindows();
  // The hook is another main window's once it has set it.
  const bool newest = toolkit::MainForm() == this;
  toolkit::MarkMainForm(*this, false);
  if (newest) {
    toolkit::SetModifiedHook({});
    toolkit::SetMessageLoop(nullptr);
    toolkit::SetMessageBoxHook({});
  }
}

// The Tag property feeds SelectTab: 0 LF, 1 RF, 2 Run Config, 3 Run, 4 Plugins. acHardware also
// has tag 0, but it is connected to the hardware window, not to SelectOngletClick. Adding the
// actions to the window makes their shortcuts work while it is active.
void TfrmMain::BuildActions() {
  auto action = [this](const char* name, int tag, const char* keys) {
    auto* a = new QAction(this);
    a->setObjectName(QString::fromLatin1(name));
    a->setProperty("Tag", tag);
    if (keys) a->setShortcut(QKeySequence(QString::fromLatin1(keys)));
    addAction(a);
    return a;
  };
  acLFConf = action("acLFConf", 0, nullptr);
  acRFConf = action("acRFConf", 1, nullptr);
  acRunConf = action("acRunConf", 2, nullptr);
  acRun = action("acRun", 3, nullptr);
  acAnalysis = action("acAnalysis", 4, nullptr);
  acHardware = action("acHardware", 0, nullptr);
  // Ctrl+R and Ctrl+Alt+R have the same effect: both select the Run tab and start or stop the run.
  acRunManip = action("acRunManip", 0, "Ctrl+R");
  acRunStart = action("acRunStart", 0, "Ctrl+Alt+R");
  for (QAction* a : {acLFConf, acRFConf, acRunConf, acRun, acAnalysis})
    QObject::connect(a, &QAction::triggered, this, [this, a] { SelectOngletClick(a); });
  QObject::connect(acHardware, &QAction::triggered, this, [this] { mnuHardwareClick(); });
  QObject::connect(acRunManip, &QAction::triggered, this, [this] { acRunManipExecute(); });
  QObject::connect(acRunStart, &QAction::triggered, this, [this] { acRunStartExecute(); });
}

// Builds the Configuration menu. Opening it calls butConfigClick, which shows the maintenance item
// when the left Ctrl key is down. Once shown, that item stays visible for the rest of the session.
void TfrmMain::BuildMenu() {
  popMode = new QMenu(this);
  popMode->setObjectName("popMode");
  auto item = [this](QMenu* menu, const char* name, const char* caption, auto handler) {
    QAction* a = menu->addAction(QString::fromLatin1(caption));
    a->setObjectName(QString::fromLatin1(name));
    QObject::connect(a, &QAction::triggered, this, handler);
    return a;
  };
  auto separator = [this](const char* name) { popMode->addSeparator()->setObjectName(name); };
  mnuNewConfiguration = item(popMode, "mnuNewConfiguration", "New configuration",
                             [this] { mnuNewConfigurationClick(); });
  mnuLoadConfiguration = item(popMode, "mnuLoadConfiguration", "Load configuration...",
                              [this] { mnuLoadConfigurationClick(); });
  mnuSaveConfigurationAs = item(popMode, "mnuSaveConfigurationAs", "Save configuration as...",
                                [this] { mnuSaveConfigurationAsClick(); });
  mnuSaveConfiguration = item(popMode, "mnuSaveConfiguration", "Save configuration",
                              [this] { mnuSaveConfigurationClick(); });
  separator("N1");
  mnuHardware = item(popMode, "mnuHardware", "Hardware", [this] { mnuHardwareClick(); });
  mnuLOSSensor =
      item(popMode, "mnuLOSSensor", "LSE Sensor status", [this] { mnuLOSSensorClick(); });
  mnuLOSSensor->setVisible(false);
  mnuAlertStatus =
      item(popMode, "mnuAlertStatus", "Alert Status", [this] { mnuAlertStatusClick(); });
  mnuAlertStatus->setVisible(false);
  mnuReloadLast =
      item(popMode, "mnuReloadLast", "Reload last acquisitions", [this] { mnuReloadLastClick(); });
  // The two acquisition items start disabled. Nothing in this window enables them.
  mnuReloadLast->setEnabled(false);
  mnuSaveLast =
      item(popMode, "mnuSaveLast", "Save last acquisitions", [this] { mnuSaveLastClick(); });
  mnuSaveLast->setEnabled(false);
  separator("N4");
  mnuLog = item(popMode, "mnuLog", "View Log messages", [this] { mnuLogClick(); });
  mnuAutoUpdateconfiguration =
      item(popMode, "mnuAutoUpdateconfiguration", "AutoUpdate configuration",
           [this] { mnuAutoUpdateconfigurationClick(); });
  mnuAutoUpdateconfiguration->setVisible(false);
  // The object name is set on both the submenu and its menu action, so either can be found by that
  // name.
  mnuPassword = popMode->addMenu(QStringLiteral("Password"));
  mnuPassword->setObjectName("mnuPassword");
  mnuPassword->menuAction()->setObjectName("mnuPassword");
  mnuCreatePassword = item(mnuPassword, "mnuCreatePassword", "Create or change the password",
                           [this] { mnuCreatePasswordClick(); });
  mnuDeletePassword = item(mnuPassword, "mnuDeletePassword", "Delete the password",
                           [this] { mnuDeletePasswordClick(); });
  separator("N2");
  mnuAbout = item(popMode, "mnuAbout", "Informations ...", [this] { mnuAboutClick(); });
  mnuAutotests = item(popMode, "mnuAutotests", "---------- MAINTENANCE ----------",
                      [this] { mnuAutotestsClick(); });
  mnuAutotests->setVisible(false);
  separator("N3");
  mnuHelp = item(popMode, "mnuHelp", "Help", [this] { ShowHelp(); });
  separator("N5");
  mnuQuit = item(popMode, "mnuQuit", "Quit", [this] { mnuQuitClick(); });
  QObject::connect(popMode, &QMenu::aboutToShow, this, [this] { butConfigClick(); });

  dlgOpenConfiguration = {
      "Load a configuration", "cfg", "Configuration (*.cfg)|*.cfg", ".", true, false};
  dlgSaveConfiguration = {
      "Save the actual configuration", "cfg", "Configuration (*.cfg)|*.cfg", ".", false, true};
  OpenDialogLast = {"", "bin", "Binary files (*.bin)|*.bin", "", true, false};
  SaveDialogLast = {"", "bin", "Binary files (*.bin)|*.bin", "", false, true};
}

// Lays out the 41-pixel bar with fixed positions. The five tabs are 84 pixels wide with an
// 88-pixel step starting at x 272: LF 272, RF 360, Run Config 448, Run 536, Plugins 624. After the
// loop x is 712, so the run picture sits at 720 and the help picture spans 756 to 784, inside the
// 790-pixel minimum width.
void TfrmMain::BuildToolbar() {
  panTools = new QFrame(this);
  panTools->setObjectName("panTools");
  panTools->setFixedHeight(41);

  butConfig = new QToolButton(panTools);
  butConfig->setObjectName("butConfig");
  butConfig->setText(QStringLiteral("Configuration"));
  butConfig->setMenu(popMode);
  butConfig->setPopupMode(QToolButton::InstantPopup);
  butConfig->setGeometry(6, 8, 100, 25);

  LMDLabel1 = new QLabel(QStringLiteral("Mode"), panTools);
  LMDLabel1->setObjectName("LMDLabel1");
  LMDLabel1->setGeometry(116, 12, 34, 17);

  cboMode = new QComboBox(panTools);
  cboMode->setObjectName("cboMode");
  cboMode->setGeometry(152, 9, 76, 23);
  // activated is emitted only when the user picks an entry. setCurrentIndex calls from code do not
  // reach cboModeChange, which is why Initialize calls it directly.
  QObject::connect(cboMode, &QComboBox::activated, this, [this] { cboModeChange(); });

  imgClef = new QLabel(panTools);
  imgClef->setObjectName("imgClef");
  imgClef->setPixmap(KeyPicture());
  imgClef->setGeometry(232, 8, 24, 24);
  imgClef->hide();

  struct Tab {
    const char* button;
    const char* shape;
    const char* caption;
    QPushButton** but;
    QFrame** sha;
  };
  const Tab tabs[] = {{"butLFConf", "shaLFConf", "LF Config", &butLFConf, &shaLFConf},
                      {"butRFConf", "shaRFConf", "RF Config", &butRFConf, &shaRFConf},
                      {"butRunConfig", "shaRunConf", "Run Config", &butRunConfig, &shaRunConf},
                      {"butRun", "shaRun", "Run", &butRun, &shaRun},
                      {"butAnalysis", "shaAnalysis", "Plugins", &butAnalysis, &shaAnalysis}};
  // Narrow enough that the help picture stays inside the window at its minimum width.
  int x = 272;
  // The loop index is both the row in tabs and the button's Tag, so the table order must match
  // SelectTab's cases.
  for (int tag = 0; tag < 5; ++tag) {
    const QRect r(x, 8, 84, 25);
    *tabs[tag].sha = Highlight(panTools, tabs[tag].shape, r);
    auto* b = new QPushButton(QString::fromLatin1(tabs[tag].caption), panTools);
    b->setObjectName(QString::fromLatin1(tabs[tag].button));
    b->setProperty("Tag", tag);
    b->setGeometry(r);
    QObject::connect(b, &QPushButton::clicked, this, [this, b] { SelectOngletClick(b); });
    *tabs[tag].but = b;
    x += 88;
  }

  imgRun = new QLabel(panTools);
  imgRun->setObjectName("imgRun");
  imgRun->setPixmap(RunPicture());
  imgRun->setGeometry(x + 8, 8, 24, 24);
  imgRun->hide();

  imgHelp = new QLabel(panTools);
  imgHelp->setObjectName("imgHelp");
  imgHelp->setPixmap(HelpPicture());
  imgHelp->setGeometry(x + 44, 6, 28, 28);
  imgHelp->setCursor(Qt::PointingHandCursor);
}

// Creates the windows so that each one comes after the windows and objects it takes by reference.
// The session is created after the Run Config window, whose TestRun and Controller it uses, and
// before the Alert and Run windows that use it. The callbacks are set up last, once every target
// exists, and DestroyWindows undoes the creation in reverse order.
void TfrmMain::CreateWindows() {
  // Each window is given those it works with, which exist before it and go after it.
  model::Configuration& config = *config_;
  ProgramWindows& w = windows_;
  boardlink::Boards& boards = *boards_;
  w.frmHardware = new TfrmHardware(config, boards);
  w.frmLog = new TfrmLog(config);
  w.frmCRC = new TfrmCRC();
  w.frmProcessing = new TfrmProcessing();
  w.frmRFParameter = new TfrmRFParameter();
  w.frmRFParameterComp = new TfrmRFParameterComp();
  w.frmLFConf = new TfrmLFConf(config);
  w.frmRFConf =
      new TfrmRFConf(config, *w.frmCRC, *w.frmProcessing, *w.frmRFParameter, *w.frmRFParameterComp);
  w.frmEMCParameter = new TfrmEMCParameter();
  w.frmEMCConf = new TfrmEMCConf(config.rfFrame, *w.frmEMCParameter);
  w.frmRunConf = new TfrmRunConf(config, boards, w.frmLFConf->LFFrameTable, *w.frmEMCConf);
  session_ =
      std::make_unique<RunSession>(config, boards, w.frmLFConf->LFFrameTable, w.frmRunConf->TestRun,
                                   w.frmRunConf->Controller, *runHost_);
  w.frmLOS = new TfrmLOS();
  w.frmLOSM = new TfrmLOSM();
  w.frmAlert = new TfrmAlert(boards, *session_);
  w.frmRun = new TfrmRun(config, boards, w.frmLFConf->LFFrameTable, *session_, *w.frmAlert,
                         *w.frmLOS, *w.frmLOSM, *runHost_);
  w.frmLFConfirm = new TfrmLFConfirm(*w.frmRun);
  w.frmLFStop = new TfrmLFStop(*w.frmRun);
  w.frmDtlgAide = new TfrmDtlgAide();
  w.frmDtlg = new TfrmDtlg(config, *w.frmDtlgAide, *runHost_);
  w.frmAnalysis = new TfrmAnalysis(config, boards, *session_, *w.frmDtlg);
  w.frmAbout = new TfrmAbout();
  w.frmSplash = new TfrmSplash();
  // Optional program parts add their own windows after all the shared ones exist.
  if (parts_) parts_->CreateWindows(*this, w);

  // What the windows ask of the main window and of each other, without including their headers.
  boards.CurrentLFMode = [this] { return CurrentLFMode(); };
  // Callbacks let the windows call back into the main window without including its header.
  w.frmHardware->OnExternalLabelChange = [this] { CopyExternalReceiverLabel(); };
  boards.OfferUpgrade = [this](int board) { return OfferFirmwareUpgrade(board); };
  w.frmRunConf->CopiedIDs = [this] { return CopiedIDs; };
  w.frmRunConf->Controller.ConfigurationFileName = [this] { return ConfigurationName; };
  // Returns an empty string while the run window is absent.
  w.frmRunConf->ReceivedIDs = [this](int count) {
    return windows_.frmRun ? windows_.frmRun->IDListText(count) : std::string();
  };
  w.frmAbout->SetLogo(LogoPicture());
}

// Runs only once, whether from FormClose or the destructor. The session is reset after the Alert
// and Run windows that refer to it, and before the Run Config and LF windows whose tables it
// refers to. The optional parts go first, in reverse of their creation last.
void TfrmMain::DestroyWindows() {
  if (windowsDestroyed_) return;
  windowsDestroyed_ = true;
  ProgramWindows& w = windows_;
  if (parts_) parts_->DestroyWindows(w);
  DestroyWindow(w.frmSplash);
  DestroyWindow(w.frmAbout);
  DestroyWindow(w.frmAnalysis);
  DestroyWindow(w.frmDtlg);
  DestroyWindow(w.frmDtlgAide);
  DestroyWindow(w.frmLFStop);
  DestroyWindow(w.frmLFConfirm);
  DestroyWindow(w.frmRun);
  DestroyWindow(w.frmAlert);
  session_.reset();
  DestroyWindow(w.frmLOSM);
  DestroyWindow(w.frmLOS);
  DestroyWindow(w.frmRunConf);
  DestroyWindow(w.frmEMCConf);
  DestroyWindow(w.frmEMCParameter);
  DestroyWindow(w.frmRFConf);
  DestroyWindow(w.frmLFConf);
  DestroyWindow(w.frmRFParameterComp);
  DestroyWindow(w.frmRFParameter);
  DestroyWindow(w.frmProcessing);
  DestroyWindow(w.frmCRC);
  DestroyWindow(w.frmLog);
  DestroyWindow(w.frmHardware);
}

// Requires CreateWindows to have run. It sets ModeChangeGuard, applies the starting mode directly,
// and then calls cboModeChange, which only clears the guard and returns. User choices made later
// are handled normally.
void TfrmMain::Initialize() {
  initialized_ = true;
  FirstShow = true;
  NoConfiguration = true;
  ModeChangeGuard = true;
  cboMode->clear();
  cboMode->addItem(QStringLiteral("Admin"));
  cboMode->addItem(QStringLiteral("User"));

  session_->Descriptions.FieldTables = TABLE_FIELD{};

  windows_.frmRunConf->InitForm();
  windows_.frmLFConf->InitLists();
  windows_.frmRFConf->FirstEdition = FirstEdition;
  windows_.frmRFConf->InitLists();
  windows_.frmRun->InitDisplay();

  SharedMemoryName = "Tellavix_SM";
  PasswordFileName = "Tellavix.pwd";

  // A password file at start means User mode with the key picture shown; with no file, the window
  // starts in Admin mode.
  if (IsPasswordSet()) {
    imgClef->show();
    cboMode->setCurrentIndex(1);
    SetUserMode();
  } else {
    cboMode->setCurrentIndex(0);
    SetAdminMode();
  }
  cboModeChange();
  // The IPC link is set up only in IPC mode and only when the optional parts exist.
  if (IpcMode && parts_) parts_->SetUpIpc(*this);
}

// Builds the two password panels on the main window itself, hidden until ShowPanel. Password
// fields take at most 8 characters and show '#' for each one.
void TfrmMain::BuildPasswordPanels() {
  auto passwordEdit = [](QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(8);
    e->setStyleSheet(QStringLiteral("lineedit-password-character: 35;"));  // '#'
    return e;
  };
  auto button = [](QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Enter presses the button that has the keys, as in a dialog (the panels lie on the main
    // window, where a button takes only Space by itself).
    b->setAutoDefault(true);
    return b;
  };
  panPassword = new QFrame(this);
  panPassword->setObjectName("panPassword");
  panPassword->setFrameShape(QFrame::Panel);
  panPassword->setAutoFillBackground(true);
  auto* p = new QFormLayout(panPassword);
  p->addRow(new QLabel(QStringLiteral("Enter the actual password :"), panPassword));
  txtPassword = passwordEdit(panPassword, "txtPassword");
  p->addRow(QStringLiteral("Password :"), txtPassword);
  butOK = button(panPassword, "butOK", "OK");
  butCancel = button(panPassword, "butCancel", "Cancel");
  p->addRow(butOK, butCancel);
  QObject::connect(butOK, &QPushButton::clicked, this, [this] { butOKClick(); });
  QObject::connect(butCancel, &QPushButton::clicked, this, [this] { butCancelClick(); });
  // Enter in the password field clicks OK.
  QObject::connect(txtPassword, &QLineEdit::returnPressed, butOK, &QPushButton::click);

  panCreatePassword = new QFrame(this);
  panCreatePassword->setObjectName("panCreatePassword");
  panCreatePassword->setFrameShape(QFrame::Panel);
  panCreatePassword->setAutoFillBackground(true);
  auto* c = new QFormLayout(panCreatePassword);
  c->addRow(new QLabel(QStringLiteral("Create a new password :"), panCreatePassword));
  lblCreateActual = new QLabel(QStringLiteral("Actual :"), panCreatePassword);
  lblCreateActual->setObjectName("lblCreateActual");
  txtCreateActual = passwordEdit(panCreatePassword, "txtCreateActual");
  txtCreatePassword = passwordEdit(panCreatePassword, "txtCreatePassword");
  txtCreateConfirm = passwordEdit(panCreatePassword, "txtCreateConfirm");
  c->addRow(lblCreateActual, txtCreateActual);
  c->addRow(QStringLiteral("New :"), txtCreatePassword);
  c->addRow(QStringLiteral("Confirm :"), txtCreateConfirm);
  butCreateOK = button(panCreatePassword, "butCreateOK", "OK");
  butCreateCancel = button(panCreatePassword, "butCreateCancel", "Cancel");
  c->addRow(butCreateOK, butCreateCancel);
  QObject::connect(butCreateOK, &QPushButton::clicked, this, [this] { butCreateOKClick(); });
  QObject::connect(butCreateCancel, &QPushButton::clicked, this,
                   [this] { butCreateCancelClick(); });
  // OK is the panel's default button: Enter in any of its edits.
  for (QLineEdit* e : {txtCreateActual, txtCreatePassword, txtCreateConfirm})
    QObject::connect(e, &QLineEdit::returnPressed, butCreateOK, &QPushButton::click);
}

// Centres the panel on the main window using its size after adjustSize. Example: a 300×150 panel
// in a 1000×700 window goes to (350, 275).
void TfrmMain::ShowPanel(QFrame* panel, QLineEdit* first) {
  panel->adjustSize();
  panel->move((width() - panel->width()) / 2, (height() - panel->height()) / 2);
  panel->raise();
  panel->show();
  // What the user types goes into the panel at once.
  first->setFocus(Qt::OtherFocusReason);
  activateWindow();
}

// Sets Admin mode: pages and highlights are hidden, so a tab must be picked again, the LF and RF
// tabs are shown, and the run window may fix levels.
void TfrmMain::SetAdminMode() {
  AdminAccess = true;
  if (windows_.frmRun) windows_.frmRun->AllowLevelFix(true);
  HideTabHighlights();
  Onglet->hide();
  butLFConf->show();
  butRFConf->show();
  windows_.frmRunConf->SetInterFrameEditable(true);
}

// Sets User mode: the LF and RF tab buttons are hidden, the inter-frame field is locked, and the
// run window may not fix levels.
void TfrmMain::SetUserMode() {
  AdminAccess = false;
  if (windows_.frmRun) windows_.frmRun->AllowLevelFix(false);
  HideTabHighlights();
  Onglet->hide();
  butLFConf->hide();
  butRFConf->hide();
  windows_.frmRunConf->SetInterFrameEditable(false);
}

// Choosing Admin with a password set only opens the panel with its button reading "OK". The mode
// changes later, in butOKClick, and only for a correct password. Without a password, Admin is
// applied at once.
void TfrmMain::cboModeChange() {
  if (ModeChangeGuard) {
    ModeChangeGuard = false;
    return;
  }
  if (cboMode->currentText() == QStringLiteral("Admin")) {
    if (IsPasswordSet()) {
      imgClef->show();
      butOK->setText(QStringLiteral("OK"));
      txtPassword->clear();
      ShowPanel(panPassword, txtPassword);
    } else {
      imgClef->hide();
      SetAdminMode();
    }
  } else if (cboMode->currentText() == QStringLiteral("User")) {
    SetUserMode();
  }
  ModeChangeGuard = false;
}

// Only the existence of the path is tested. A directory or an unreadable file also counts, so a
// password is then required and CheckPassword refuses it.
bool TfrmMain::IsPasswordSet() const {
  // Anything at the path counts: a password file that cannot be read is refused, not ignored.
  struct stat st {};
  return ::stat(platform::ProgramFile(PasswordFileName).c_str(), &st) == 0;
}

// An empty entry is refused before the file is read. The file is read up to 4096 bytes and only
// its first line is kept, so a CRLF ending does not matter. A missing file leaves the line empty,
// and that empty line still goes through the damage and match checks.
bool TfrmMain::CheckPassword(const std::string& typed) {
  if (typed.empty()) return false;
  lstPassword->clear();
  const std::string path = platform::ProgramFile(PasswordFileName);
  std::string line;
  const toolkit::FileReadResult read = toolkit::ReadRegularFile(path, line, 4096);
  if (read.ok) {
    line = line.substr(0, line.find_first_of("\r\n"));
    lstPassword->addItem(toolkit::ToQ(line));
  } else if (!read.missing) {
    LogAdd("The password file " + path + " cannot be read: " + read.error);
    return false;
  }
  if (PasswordLineDamaged(line)) {
    LogAdd("The password file " + path + " is damaged: its hash is not one this program writes");
    return false;
  }
  if (!PasswordMatches(typed, line, PasswordOlderShift())) return false;
  // A file of an earlier version is stored in the protected form from now on.
  if (line.rfind("$y$", 0) != 0) StorePassword(typed);
  return true;
}

// Reads OlderFormShift from the PASSWORD section of the settings file. Values outside 1 to 255,
// such as 0 or 300, give kDefaultOlderShift, and so does a file that cannot be loaded. Only
// failures other than a missing file are logged.
int TfrmMain::PasswordOlderShift() const {
  toolkit::IniFile settings;
  const std::string path = platform::ProgramFile(SettingsFileName);
  toolkit::FileReadResult read;
  if (!settings.LoadFromFile(path, &read, kSettingsFileMax)) {
    if (!read.missing) LogAdd("The settings file " + path + " cannot be read: " + read.error);
    return kDefaultOlderShift;
  }
  const int shift = settings.ReadInteger("PASSWORD", "OlderFormShift", kDefaultOlderShift);
  return shift >= 1 && shift <= 255 ? shift : kDefaultOlderShift;
}

// ProtectPassword may return no line; in that case, as when the atomic write fails, the user is
// told and false is returned. The permissions are narrowed after the write, and the hidden list
// then shows the new line.
bool TfrmMain::StorePassword(const std::string& password) {
  const auto line = ProtectPassword(password);
  const std::string path = platform::ProgramFile(PasswordFileName);
  if (!line || !toolkit::WriteFileAtomic(path, *line + "\r\n")) {
    toolkit::ShowMessage("The password could not be written");
    return false;
  }
  ::chmod(path.c_str(), 0600);  // the hash is for the owner's eyes only
  lstPassword->clear();
  lstPassword->addItem(toolkit::ToQ(*line));
  return true;
}

bool TfrmMain::WritePassword() {
  return StorePassword(toolkit::FromQ(txtCreatePassword->text()));
}

// Serves both roles of the panel: the button text "OK" means a login and "Delete" means a
// deletion. In both, the entry is checked, then cleared and the panel hidden. A refused login sets
// the list back to User without calling cboModeChange.
void TfrmMain::butOKClick() {
  const bool accepted = CheckPassword(toolkit::FromQ(txtPassword->text()));
  txtPassword->clear();
  panPassword->hide();
  if (butOK->text() == QStringLiteral("OK")) {
    if (accepted) {
      SetAdminMode();
    } else {
      toolkit::ShowMessage("The password is not correct");
      cboMode->setCurrentIndex(1);
    }
    return;
  }
  if (!accepted) {
    toolkit::ShowMessage("The password is not correct");
    return;
  }
  // The password file is removed and the key picture hidden, so the next choice of Admin applies
  // at once.
  std::remove(platform::ProgramFile(PasswordFileName).c_str());
  imgClef->hide();
  toolkit::ShowMessage(
      "The password is deleted.\nNo password will be needed to go into Admin mode");
}

void TfrmMain::butCancelClick() {
  txtPassword->clear();
  panPassword->hide();
  // The list shows the mode in force: User after a cancelled change to Admin, the mode as it
  // was after a cancelled deletion (which changes no mode).
  cboMode->setCurrentIndex(AdminAccess ? 0 : 1);
}

// Does nothing without a password file. Otherwise it reuses the login panel with its button
// renamed, which sends butOKClick down the deletion path.
void TfrmMain::mnuDeletePasswordClick() {
  if (!IsPasswordSet()) return;
  butOK->setText(QStringLiteral("Delete"));
  txtPassword->clear();
  ShowPanel(panPassword, txtPassword);
}

// The "Actual" field is enabled only when a password exists, and focus goes to the first enabled
// field.
void TfrmMain::mnuCreatePasswordClick() {
  const bool exists = IsPasswordSet();
  lblCreateActual->setEnabled(exists);
  txtCreateActual->setEnabled(exists);
  for (QLineEdit* e : {txtCreateActual, txtCreatePassword, txtCreateConfirm}) e->clear();
  ShowPanel(panCreatePassword, exists ? txtCreateActual : txtCreatePassword);
}

// The enabled state of the "Actual" label decides whether the current password must be checked
// first. The new password must then be non-empty and equal to the confirmation; any refusal keeps
// the panel open.
void TfrmMain::butCreateOKClick() {
  if (lblCreateActual->isEnabled() && !CheckPassword(toolkit::FromQ(txtCreateActual->text()))) {
    toolkit::ShowMessage("The actual password is not OK");
    return;
  }
  if (txtCreatePassword->text().isEmpty() ||
      txtCreatePassword->text() != txtCreateConfirm->text()) {
    toolkit::ShowMessage("You must enter the same password");
    return;
  }
  WritePassword();
  imgClef->show();
  panCreatePassword->hide();
}

void TfrmMain::butCreateCancelClick() {
  panCreatePassword->hide();
}

void TfrmMain::showEvent(QShowEvent* event) {
  TForm::showEvent(event);
  FormShow();
}

// Runs only on the first show. It adds the pages in Tag order (0 to 4) and, unless a configuration
// was already loaded, resets to NewConfiguration.cfg. It then applies the +EMUL and +DEBUG
// switches and loads the file named in LastConfiguration.dat.
void TfrmMain::FormShow() {
  if (!FirstShow) return;
  FirstShow = false;
  Onglet->AddForm(windows_.frmLFConf);
  Onglet->AddForm(windows_.frmRFConf);
  Onglet->AddForm(windows_.frmRunConf);
  Onglet->AddForm(windows_.frmRun);
  Onglet->AddForm(windows_.frmAnalysis);

  if (!ConfigurationName.empty()) return;  // a LOAD came before the first show

  ConfigurationName = platform::ProgramFile(kNewConfigurationFile);
  ConfigurationFile(ConfigurationName, 3);

  if (toolkit::HasSwitch("+EMUL")) windows_.frmRun->ShowEmulationPanel();
  // With +DEBUG the Run tab is selected at once, which also stops tmrDebug.
  if (toolkit::HasSwitch("+DEBUG")) {
    windows_.frmRun->ShowDebugButton();
    SelectTab(3);
  }

  const std::string last = platform::ProgramFile(kLastConfigurationFile);
  std::string name;
  const toolkit::FileReadResult read = toolkit::ReadRegularFile(last, name, kLastConfigurationMax);
  if (read.ok) {
    // A file that is gone still counts as a load, with every default; one that is refused
    // leaves the reset configuration, which a run refuses until something is loaded or edited.
    LoadConfiguration(name);
  } else if (!read.missing) {
    LogAdd("The file " + last + " cannot be read: " + read.error);
  }
}

// Once Closed is set, for example after EndOnSignal, the close is accepted without asking.
// Otherwise FormCloseQuery may veto it; an accepted close tears down the windows and ends the
// event loop.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (Closed) {
    event->accept();
    return;
  }
  bool canClose = true;
  FormCloseQuery(canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  QCoreApplication::quit();
}

// Closing is refused, without a message, while a run is going on. An unmodified configuration
// closes without a question.
void TfrmMain::FormCloseQuery(bool& CanClose) {
  if (session_->Running) {
    CanClose = false;
    return;
  }
  if (!Modified) return;
  switch (toolkit::MessageBox(kSaveQuestion, {}, toolkit::MsgButtons::YesNoCancel,
                              toolkit::MsgIcon::Question)) {
    case toolkit::MsgResult::Yes:
      // A refused or failed save keeps the program open, with its edits.
      CanClose = ConfigurationFile(ConfigurationName, 1);
      break;
    case toolkit::MsgResult::No:
      break;
    default:
      CanClose = false;
      break;
  }
}

// The timers stop before the windows are destroyed. The configuration name is written only when
// Initialize has run and the first show has happened, written without a newline, as FormShow reads
// it back whole.
void TfrmMain::FormClose() {
  tmrLblRun->stop();
  // The one-shot tab timer and the IPC timer must not fire into destroyed windows.
  tmrDebug->stop();
  tmrIPC->stop();
  DestroyWindows();
  Closed = true;
  // Before the first show nothing was loaded: keep the remembered configuration as it is.
  if (initialized_ && !FirstShow)
    toolkit::WriteFileAtomic(platform::ProgramFile(kLastConfigurationFile), ConfigurationName);
}

// Runs once; later calls, and calls after a close, return at once. Open prompts are dismissed and
// IPC polling stops before the session is stopped. Dropping SharedMemory stops any further use of
// the shared block.
void TfrmMain::EndOnSignal() {
  if (Closed || endingOnSignal_) return;
  endingOnSignal_ = true;
  toolkit::DismissPrompts();
  // A command under way still writes its result; none starts after it.
  tmrIPC->stop();
  SharedMemory = nullptr;
  // At once, also inside a wait: nothing must go on writing or sending meanwhile.
  if (session_ && (session_->Running || session_->State != RunSession::RunState::Idle))
    session_->StopRun();
  // The windows go once the handlers that work in them have returned.
  toolkit::WhenOutermost(*this, [this] {
    if (!Closed) FormClose();
    QCoreApplication::quit();
  });
}

void TfrmMain::HideTabHighlights() {
  for (QFrame* sha : {shaLFConf, shaRFConf, shaRunConf, shaRun, shaAnalysis}) sha->hide();
}

// Tags 0 to 4 select a page and its green rim. The Run tab also opens the panel matching the LF
// mode of the run configuration, and None opens no panel. Any other value leaves every highlight
// hidden and the pages as they were.
void TfrmMain::SelectTab(int tab) {
  HideTabHighlights();
  switch (tab) {
    case 0:
      shaLFConf->show();
      Onglet->SetActiveForm(windows_.frmLFConf);
      break;
    case 1:
      shaRFConf->show();
      Onglet->SetActiveForm(windows_.frmRFConf);
      break;
    case 2:
      shaRunConf->show();
      Onglet->SetActiveForm(windows_.frmRunConf);
      break;
    case 3:
      shaRun->show();
      Onglet->SetActiveForm(windows_.frmRun);
      Onglet->show();
      switch (static_cast<model::RunConfLFMode>(config_->runConf.lfMode)) {
        case model::RunConfLFMode::Manual:
          windows_.frmRun->ShowManualPanel();
          break;
        case model::RunConfLFMode::Script:
          windows_.frmRun->ShowScriptPanel();
          break;
        case model::RunConfLFMode::Broadcast:
          windows_.frmRun->ShowBroadcastPanel();
          break;
        case model::RunConfLFMode::Individual:
          windows_.frmRun->ShowIndividualPanel();
          break;
        case model::RunConfLFMode::EMC:
          windows_.frmRun->ShowEMCPanel();
          break;
        case model::RunConfLFMode::TSTLF:
          windows_.frmRun->ShowTSTLFPanel();
          break;
        case model::RunConfLFMode::None:
          break;
      }
      return;
    case 4:
      shaAnalysis->show();
      Onglet->SetActiveForm(windows_.frmAnalysis);
      break;
    default:
      return;
  }
  Onglet->show();
}

// The first selection, whether by the user or by tmrDebug, stops the timer. Only that first
// selection starts a run under +NRZ.
void TfrmMain::SelectOngletClick(QObject* Sender) {
  SelectTab(Sender->property("Tag").toInt());
  if (tmrDebug->isActive()) {
    tmrDebug->stop();
    if (toolkit::HasSwitch("+NRZ")) windows_.frmRun->StartRun();
  }
}

void TfrmMain::tmrDebugTimer() {
  SelectOngletClick(butRun);
}

int TfrmMain::CurrentLFMode() const {
  return config_->runConf.lfMode;
}

void TfrmMain::CopyExternalReceiverLabel() {
  if (windows_.frmRun && windows_.frmHardware)
    windows_.frmRun->ShowExternalReceiver(toolkit::ToQ(windows_.frmHardware->ExternalLabel()));
}

std::string TfrmMain::LFFrameNames() const {
  return ItemNames(config_->lfConf.Frames);
}

std::string TfrmMain::RFFrameNames() const {
  return ItemNames(config_->rfFrame.Frames);
}

// Example: the title, " - ", the configuration path, then " (modified)" while edits are unsaved.
void TfrmMain::UpdateCaption(bool modified) {
  QString caption = toolkit::ToQ(AppTitle + " - ") + toolkit::PathToQ(ConfigurationName);
  if (modified) caption += QStringLiteral(" (modified)");
  setWindowTitle(caption);
}

// Modified reads and writes the model's own flag, so the window and the configuration always agree
// on unsaved edits.
TfrmMain::ModifiedFlag::operator bool() const {
  return main_.config_->Modified();
}

TfrmMain::ModifiedFlag& TfrmMain::ModifiedFlag::operator=(bool modified) {
  main_.config_->SetModified(modified);
  return *this;
}

// Any edit also counts as a configuration being present.
void TfrmMain::SetModified() {
  Modified = true;
  NoConfiguration = false;
  UpdateCaption(true);
}

void TfrmMain::ClearModified() {
  Modified = false;
  UpdateCaption(false);
}

// A load (mode 2) reads first and stops on a refused file, and a missing file goes on with an
// empty one. A save reads the existing file inside RunConfigurationFile; other modes use no file.
bool TfrmMain::ConfigurationFile(const std::string& path, int mode) {
  toolkit::IniFile file;
  if (mode == 2 && ReadConfiguration(path, file) == ConfigurationRead::Refused) return false;
  return RunConfigurationFile(path, mode, file);
}

// Returns Read for a configuration or a blank file, Missing for an absent one, and Refused, after
// a message, for an unreadable file or a text of another kind. Example: a file of "\r\n  " has
// only bytes at or below 0x20, so it loads like a missing one.
TfrmMain::ConfigurationRead TfrmMain::ReadConfiguration(const std::string& path,
                                                        toolkit::IniFile& file) {
  std::string text;
  const toolkit::FileReadResult read =
      toolkit::ReadRegularFileUpTo(path, text, model::kConfigurationFileMax);
  if (read.ok) {
    file.SetText(text);
    // An empty file holds nothing a save could lose: it loads as a missing one does.
    const bool blank = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= 0x20; });
    if (blank || model::HoldsConfigurationSection(file)) return ConfigurationRead::Read;
    // A text of another kind: loaded, the next save would replace it by a configuration.
    toolkit::ShowMessage("The file " + path + " is not a configuration file");
    return ConfigurationRead::Refused;
  }
  if (read.missing) return ConfigurationRead::Missing;  // every section takes its defaults
  toolkit::ShowMessage("The configuration file " + path + " cannot be read: " + read.error);
  return ConfigurationRead::Refused;
}

// A refused file always fails. With fileNeeded, a missing file fails too; without it, a missing
// file loads with every default.
bool TfrmMain::LoadConfiguration(const std::string& path, bool fileNeeded) {
  toolkit::IniFile file;
  const ConfigurationRead read = ReadConfiguration(path, file);
  if (read == ConfigurationRead::Refused || (fileNeeded && read == ConfigurationRead::Missing))
    return false;
  UseConfiguration(path, file);
  return true;
}

// The name is set before the sections run, so the windows and the caption see the new path.
void TfrmMain::UseConfiguration(const std::string& path, toolkit::IniFile& file) {
  ConfigurationName = path;
  RunConfigurationFile(ConfigurationName, 2, file);
  NoConfiguration = false;
}

// The file is passed only for save (1) and load (2); other modes run every section without one,
// which resets them. The main window's section runs first, then the LF, RF, Run Config, Hardware,
// Log, Run and Plugins windows. A save needs at least one LF or RF frame, and only a successful
// operation clears the modified mark.
bool TfrmMain::RunConfigurationFile(const std::string& path, int mode, toolkit::IniFile& file) {
  if (toolkit::IsReadOnlyFile(path))
    toolkit::ShowMessage(
        "Be careful : the choosen configuration file has Read Only attribute.\r\nIt can't be "
        "modified !");
  toolkit::IniFile* ini = mode == 1 || mode == 2 ? &file : nullptr;
  // A save keeps what the file holds; one that is there but cannot be read (a FIFO, a file too
  // large, one without read permission) is not replaced.
  bool unreadable = false;
  if (mode == 1) {
    toolkit::FileReadResult read;
    unreadable = !file.LoadFromFile(path, &read, model::kConfigurationFileMax) && !read.missing;
  }

  ConfigurationIni(ini, mode);
  const int lfCount = windows_.frmLFConf->ConfigurationIni(ini, mode);
  const int rfCount = windows_.frmRFConf->ConfigurationIni(ini, mode);
  windows_.frmRunConf->ConfigurationIni(ini, mode);
  windows_.frmHardware->ConfigurationIni(ini, mode);
  windows_.frmLog->ConfigurationIni(ini, mode);
  windows_.frmRun->ConfigurationIni(ini, mode);
  windows_.frmAnalysis->ConfigurationIni(ini, mode);

  bool ok = true;
  if (mode == 1) {
    if (lfCount == 0 && rfCount == 0) {
      toolkit::ShowMessage(
          "It is not possible to save the configuration if the LF list\r\nand the RF list are "
          "empty !");
      ok = false;
    } else if (unreadable || !file.SaveToFile(path)) {
      toolkit::ShowMessage(
          "Error during configuration writing !\r\nVerify that the file can be updated.");
      ok = false;
    }
  }
  // The edits of a configuration that could not be saved stay marked.
  if (ok) ClearModified();
  return ok;
}

// A save stores the current position and size first; a load applies them. A maximised window stays
// maximised with the stored geometry kept for later, and +SMALL then places the frame at the top
// left at 800×600.
int TfrmMain::ConfigurationIni(toolkit::IniFile* ini, int mode) {
  model::MainSettings& s = config_->main;
  if (mode == 1) {
    s.ClientWidth = width();
    s.ClientHeight = height();
    s.Left = x();
    s.Top = y();
  }
  model::MainIni(s, ini, mode);
  if (mode == 2) {
    // A maximised window stays maximised; the size applies once it is restored.
    if (!(windowState() & Qt::WindowMaximized)) {
      move(s.Left, s.Top);
      resize(s.ClientWidth, s.ClientHeight);
    }
    if (toolkit::HasSwitch("+SMALL")) PlaceFrameAtTopLeft(QSize(800, 600));
  }
  return 0;
}

// Returns true to go on when there are no edits, when the answer is No, or when a Yes save
// succeeds. Cancel, a closed box or a failed save return false.
bool TfrmMain::SaveBeforeGoingOn() {
  if (!Modified) return true;
  switch (toolkit::MessageBox(kSaveQuestion, {}, toolkit::MsgButtons::YesNoCancel,
                              toolkit::MsgIcon::Question)) {
    case toolkit::MsgResult::Yes:
      return ConfigurationFile(ConfigurationName, 1);
    case toolkit::MsgResult::No:
      return true;
    default:
      return false;
  }
}

// After the save question, resets every section with mode 3 under the NewConfiguration.cfg name.
void TfrmMain::mnuNewConfigurationClick() {
  if (!SaveBeforeGoingOn()) return;
  ConfigurationName = platform::ProgramFile(kNewConfigurationFile);
  ConfigurationFile(ConfigurationName, 3);
}

// A cancelled dialog or a refused file leaves everything as it was. An accepted file hides the
// pages and highlights before loading, so a tab must be picked again.
void TfrmMain::mnuLoadConfigurationClick() {
  if (!SaveBeforeGoingOn()) return;
  const auto path = toolkit::OpenFileDialog(dlgOpenConfiguration);
  if (!path) return;
  // A file that is refused changes nothing, the tabs included.
  toolkit::IniFile file;
  if (ReadConfiguration(*path, file) == ConfigurationRead::Refused) return;
  Onglet->hide();
  HideTabHighlights();
  UseConfiguration(*path, file);
}

void TfrmMain::mnuSaveConfigurationClick() {
  ConfigurationFile(ConfigurationName, 1);
}

// The new name is kept even if the save fails, so the caption and the next save use it.
void TfrmMain::mnuSaveConfigurationAsClick() {
  const auto path = toolkit::SaveFileDialog(dlgSaveConfiguration);
  if (!path) return;
  ConfigurationName = *path;
  ConfigurationFile(ConfigurationName, 1);
}

void TfrmMain::mnuHardwareClick() {
  toolkit::ShowModal(windows_.frmHardware);
}

void TfrmMain::acRunManipExecute() {
  SelectTab(3);
  windows_.frmRun->StartStopRun();
}

void TfrmMain::acRunStartExecute() {
  SelectTab(3);
  windows_.frmRun->StartStopRun();
}

void TfrmMain::mnuLogClick() {
  LogShow();
}

// The picture toggles only while a run is going on; after the run it keeps its last state.
void TfrmMain::tmrLblRunTimer() {
  if (tmrLblRun->isActive() && session_ && session_->Running)
    imgRun->setVisible(!imgRun->isVisible());
}

void TfrmMain::mnuQuitClick() {
  close();
}

void TfrmMain::mnuAutoUpdateconfigurationClick() {
  if (parts_) parts_->ShowAutoUpdate();
}

void TfrmMain::mnuAboutClick() {
  toolkit::ShowModal(windows_.frmAbout);
}

// Called when the menu is about to open, so the left Ctrl key must be held as the menu opens.
void TfrmMain::butConfigClick() {
  if (toolkit::IsLeftCtrlDown()) mnuAutotests->setVisible(true);
}

void TfrmMain::mnuAutotestsClick() {
  ShowAutotests();
}

void TfrmMain::FormKeyDown(int key, bool ctrl) {
  if (key == Qt::Key_M && ctrl) ShowAutotests();
}

// Reached from the menu and from Ctrl+M. It refuses while a run is going on or while the monitor
// holds the ports, because the tests open the ports themselves.
void TfrmMain::ShowAutotests() {
  if (!parts_) return;  // the library has no maintenance window
  // The maintenance tests open the boards' ports of their own: never under a run.
  if (session_ && session_->Running) {
    toolkit::ShowMessage("The maintenance window cannot be opened while a run is active");
    return;
  }
  if (boards_->PortsHeldByMonitor) {
    toolkit::ShowMessage("The maintenance window cannot be opened while the Sniffer is running");
    return;
  }
  parts_->ShowAutotests();
}

// Allowed when there is no session, no run, or a run still in its Starting state; otherwise the
// refusal is logged. Without the optional parts, false is returned.
bool TfrmMain::OfferFirmwareUpgrade(int board) {
  if (!parts_) return false;  // the library offers no upgrade
  // A run's own start may program its board; a run under way holds the boards.
  if (session_ && session_->Running && session_->State != RunSession::RunState::Starting) {
    LogAdd("The firmware cannot be upgraded while a run is active");
    return false;
  }
  return parts_->OfferFirmwareUpgrade(board);
}

void TfrmMain::ShowHelp() {
  // The manual is looked for in the program folder; if it is missing, the message ends with the
  // full path where it should go.
  const std::string help = platform::ProgramFile("Tellavix.pdf");
  if (!platform::FileExists(help)) {
    // The path it looked for, on a line of its own: where the manual goes.
    toolkit::ShowMessage(std::string("The help file doesn't exist.\r\n"
                                     "Download it from the web server and place it\r\n"
                                     "in the directory of application\r\n") +
                         help);
  } else if (!QDesktopServices::openUrl(QUrl::fromLocalFile(toolkit::PathToQ(help)))) {
    toolkit::ShowMessage("The help file could not be opened:\r\n" + help +
                         "\r\nNo program to show PDF files was found.");
  }
}

// The chosen file becomes LastAcquisitionsFile before RequestReplay, which replays it.
void TfrmMain::mnuReloadLastClick() {
  const auto path = toolkit::OpenFileDialog(OpenDialogLast);
  if (!path) return;
  LastAcquisitionsFile = *path;
  RequestReplay();
}

void TfrmMain::LMDLabel1DblClick() {
  // The replay shortcut: a saved acquisition beside the current folder.
  const std::string apiBin = "./API.bin";
  if (!platform::FileExists(apiBin)) return;
  LastAcquisitionsFile = apiBin;
  RequestReplay();
}

// The chosen path must be stored in LastAcquisitionsFile before SaveLastAcquisitions is called; a
// result of 0 is reported as a failure.
void TfrmMain::mnuSaveLastClick() {
  const auto path = toolkit::SaveFileDialog(SaveDialogLast);
  if (!path) return;
  LastAcquisitionsFile = *path;
  if (session_->SaveLastAcquisitions() == 0)
    toolkit::ShowMessage("The last acquisitions could not be saved in " + *path);
}

void TfrmMain::mnuLOSSensorClick() {
  ShowLseWindow(*windows_.frmLOS, *windows_.frmLOSM, boards_->LSEPresent, boards_->LSESensor);
}

void TfrmMain::mnuAlertStatusClick() {
  windows_.frmAlert->show();
}

// Filters events for the whole application. Key handling applies only to widgets inside this
// window: Ctrl+M opens the maintenance window and is consumed, and Escape inside a visible
// password panel clicks that panel's Cancel. The double-click on the Mode label and the release on
// the help picture are handled but still passed on.
bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_M && (key->modifiers() & Qt::ControlModifier)) {
      FormKeyDown(key->key(), true);
      return true;
    }
    // Escape cancels the password panels as it cancels a dialog.
    if (key->key() == Qt::Key_Escape) {
      auto* w = static_cast<QWidget*>(watched);
      for (auto [panel, cancel] :
           {std::pair{panPassword, butCancel}, std::pair{panCreatePassword, butCreateCancel}}) {
        if (panel->isVisible() && panel->isAncestorOf(w)) {
          cancel->click();
          return true;
        }
      }
    }
  }
  if (event->type() == QEvent::MouseButtonDblClick && watched == LMDLabel1) LMDLabel1DblClick();
  if (event->type() == QEvent::MouseButtonRelease && watched == imgHelp) ShowHelp();
  return TForm::eventFilter(watched, event);
}
