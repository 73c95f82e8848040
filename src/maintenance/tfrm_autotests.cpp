/*
 * Runs the box's maintenance window as tabs of numbered steps: copying the udev rule, finding the
 * box's two converter ports, checking each board's boot loader, storing the board's id and writing
 * the firmware image to its flash, reading its firmware version, and classifying the receivers on
 * four channels. Every click handler runs inside an Action, which disables all action controls and
 * sets Busy until the handler returns, so actions never overlap and the window refuses to close
 * meanwhile. The port buttons work only after Vérifier has stored the found port numbers in the
 * radio buttons' Tag property. The firmware image is loaded at construction and read again from
 * disk before each programming. While shown, the window holds a BoardMaintenance object.
 */
#include "maintenance/tfrm_autotests.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "boardlink/board_link.h"
#include "boardlink/board_maintenance.h"
#include "boardlink/boards.h"
#include "boardlink/boot_loader.h"
#include "boardlink/receiver_types.h"
#include "platform/program_folder.h"
#include "platform/serial_port.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/core/file_io.h"
#include "toolkit/core/program_args.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/pump.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::FromQ;
using toolkit::Named;
using toolkit::ToQ;

// The window's texts, in Windows-1252.
constexpr const char* kListPorts =
    "Il faut v\xE9rifier la liste des ports COM (Testn\xB0"
    "5)";
constexpr const char* kChoosePort = "Vous devez choisir un port COM";
constexpr const char* kBusy = "Port occup\xE9";
constexpr const char* kError = "Erreur";
// A real image is some 6 KB: 549 lines of eight digits.
constexpr std::size_t kImageFileMax = 1 << 20;

// Blocks the GUI thread: no events are handled during the pause.
void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The repaint draws the text at once. Actions block the event loop, so without it a new result
// would only appear after the action ends.
void SetLabel(QLabel* label, const std::string& text) {
  label->setText(ToQ(text));
  label->repaint();
}

// Builds the framed number box of a step, named after the number: step 6 gives "panStep6".
QLabel* StepNumber(QWidget* parent, int n) {
  auto* l = Named(new QLabel(QString::number(n), parent), ("panStep" + std::to_string(n)).c_str());
  l->setFrameShape(QFrame::Panel);
  l->setAlignment(Qt::AlignCenter);
  l->setFixedWidth(28);
  return l;
}

QLabel* ResultLabel(QWidget* parent, const char* name) {
  auto* l = Named(new QLabel(parent), name);
  l->setMinimumWidth(160);
  return l;
}

}  // namespace

// The file name the rule is written under in the program folder. It must match the name in the cp
// command given in the text of step 2.
const char* const TfrmAutotests::kUdevRuleName = "99-tellavix-box.rules";
// One rule per converter interface, both matching the same vendor and model ids. Interface 00 gets
// the TX symlink and 01 the RX symlink, the names that the text of step 4 gives.
const char* const TfrmAutotests::kUdevRule =
    "# Tellavix: the box's dual USB serial converter (FTDI FT2232, USB ID 0403:6010).\n"
    "# The kernel's ftdi_sio driver serves it; this rule only gives its two ports stable names\n"
    "# (interface 00 leads to the Tx board, 01 to the Rx board) and opens them to the group that\n"
    "# may use serial ports.\n"
    "# Install: sudo cp 99-tellavix-box.rules /etc/udev/rules.d/\n"
    "#          sudo udevadm control --reload-rules\n"
    "#          then unplug the box's USB cable and plug it in again.\n"
    "SUBSYSTEM==\"tty\", ENV{ID_VENDOR_ID}==\"0403\", ENV{ID_MODEL_ID}==\"6010\", "
    "ENV{ID_USB_INTERFACE_NUM}==\"00\", SYMLINK+=\"tellavix-tx\", GROUP=\"dialout\", "
    "MODE=\"0660\"\n"
    "SUBSYSTEM==\"tty\", ENV{ID_VENDOR_ID}==\"0403\", ENV{ID_MODEL_ID}==\"6010\", "
    "ENV{ID_USB_INTERFACE_NUM}==\"01\", SYMLINK+=\"tellavix-rx\", GROUP=\"dialout\", "
    "MODE=\"0660\"\n";

// One action of the window: its result label emptied, every action control disabled (so that no
// second action opens a port while this one, or a flash write, runs), then a 100 ms pause.
class TfrmAutotests::Action {
 public:
  // Only controls that were enabled are recorded, so the destructor re-enables just those, and a
  // control disabled for another reason stays disabled. The label is emptied and repainted at
  // once, so an old result never sits beside a new action.
  Action(TfrmAutotests* w, QLabel* label) : w_(w) {
    if (label) SetLabel(label, "");
    for (QWidget* c : w->ActionControls()) {
      if (c->isEnabled()) disabled_.push_back(c);
      c->setEnabled(false);
    }
    w->Busy = true;
    Sleep(100);
  }
  // Runs on every way out of a handler, including the early returns after a message box, so the
  // controls and Busy are always restored.
  ~Action() {
    for (QWidget* c : disabled_) c->setEnabled(true);
    w_->Busy = false;
  }
  Action(const Action&) = delete;
  Action& operator=(const Action&) = delete;

 private:
  TfrmAutotests* w_;
  std::vector<QWidget*> disabled_;
};

// image_ is allocated in the initializer list because the LoadFirmwareImage call at the end of the
// constructor writes into it.
TfrmAutotests::TfrmAutotests(boardlink::Boards& boards)
    : TForm("frmAutotests", "Autotests"),
      boards_(boards),
      image_(std::make_unique<boardlink::ImageCheck>()) {
  Position = toolkit::TPosition::poMainFormCenter;
  CloseOnEscape = true;
  auto* top = new QVBoxLayout(this);
  pgcTests = Named(new QTabWidget(this), "pgcTests");
  top->addWidget(pgcTests);

  // A step: its number, an instruction and, after it, the step's controls.
  auto step = [](QGridLayout* g, int row, int n, const char* text) {
    QWidget* parent = g->parentWidget();
    g->addWidget(StepNumber(parent, n), row, 0);
    auto* l = new QLabel(ToQ(text), parent);
    l->setWordWrap(true);
    g->addWidget(l, row, 1);
  };

  auto* driver = new QWidget;
  auto* d = new QGridLayout(driver);
  // The literals are split after each hex escape. Without the split, "\xE9brancher" would read the
  // following b as part of the escape, because a hex escape takes every hex digit that follows it.
  step(d, 0, 1,
       "D\xE9"
       "brancher le c\xE2"
       "ble USB du bo\xEEtier.");
  step(d, 1, 2,
       "Copier la r\xE8gle udev du convertisseur USB (Linux n'a besoin d'aucun pilote) puis "
       "l'installer : sudo cp 99-tellavix-box.rules /etc/udev/rules.d/ et sudo udevadm "
       "control --reload-rules. L'utilisateur doit \xEAtre membre du groupe dialout "
       "(sudo usermod -aG dialout $USER, puis se reconnecter).");
  butDriver = Named(new QPushButton(QStringLiteral("Copier"), driver), "butDriver");
  lblStatusCopier = ResultLabel(driver, "lblStatusCopier");
  lblStatusCopier->setWordWrap(true);
  d->addWidget(butDriver, 1, 2);
  d->addWidget(lblStatusCopier, 1, 3);
  step(d, 2, 3,
       "Brancher le c\xE2"
       "ble USB du bo\xEEtier.");
  step(d, 3, 4,
       "Les deux ports du convertisseur apparaissent dans /dev/serial/by-id (interface 00 : "
       "TX, interface 01 : RX), et en /dev/tellavix-tx et /dev/tellavix-rx avec la r\xE8gle.");
  step(d, 4, 5, "V\xE9rifier la liste des ports COM.");
  butVerifier = Named(new QPushButton(ToQ("V\xE9rifier"), driver), "butVerifier");
  lblPortsCOM = ResultLabel(driver, "lblPortsCOM");
  d->addWidget(butVerifier, 4, 2);
  d->addWidget(lblPortsCOM, 4, 3);
  pgcTests->addTab(driver, QStringLiteral("Driver et ports COM"));

  // Builds one board's tab with three steps numbered from first. The reference parameters bind the
  // window's members to the new widgets. s suffixes the object names, so "TX" gives rdbCom1TX,
  // lblBootTX and butProgTX. The TX tab takes steps 6 to 8, the RX tab 9 to 11, and the receivers
  // tab step 12.
  auto board = [&](const char* title, int first, QRadioButton*& com1, QRadioButton*& com2,
                   QLabel*& boot, QPushButton*& prog, QLabel*& progLabel, QPushButton*& version,
                   QLabel*& versionLabel, const std::string& s) {
    auto* page = new QWidget;
    auto* g = new QGridLayout(page);
    step(g, 0, first, "Choisir le port COM du microcontr\xF4leur (v\xE9rification du boot).");
    com1 = Named(new QRadioButton(page), ("rdbCom1" + s).c_str());
    com2 = Named(new QRadioButton(page), ("rdbCom2" + s).c_str());
    boot = ResultLabel(page, ("lblBoot" + s).c_str());
    auto* coms = new QHBoxLayout;
    coms->addWidget(com1);
    coms->addWidget(com2);
    g->addLayout(coms, 0, 2);
    g->addWidget(boot, 0, 3);
    step(g, 1, first + 1, "Programmer l'EEPROM et la FLASH.");
    prog = Named(new QPushButton(QStringLiteral("Programmer"), page), ("butProg" + s).c_str());
    progLabel = ResultLabel(page, ("lblProg" + s).c_str());
    g->addWidget(prog, 1, 2);
    g->addWidget(progLabel, 1, 3);
    step(g, 2, first + 2, "Lire la version du firmware.");
    version = Named(new QPushButton(QStringLiteral("Lecture"), page), ("butVersion" + s).c_str());
    versionLabel = ResultLabel(page, ("lblVersion" + s).c_str());
    g->addWidget(version, 2, 2);
    g->addWidget(versionLabel, 2, 3);
    pgcTests->addTab(page, ToQ(title));
  };
  board("Microcontr\xF4leur TX", 6, rdbCom1TX, rdbCom2TX, lblBootTX, butProgTX, lblProgTX,
        butVersionTX, lblVersionTX, "TX");
  board("Microcontr\xF4leur RX", 9, rdbCom1RX, rdbCom2RX, lblBootRX, butProgRX, lblProgRX,
        butVersionRX, lblVersionRX, "RX");

  auto* receivers = new QWidget;
  auto* r = new QGridLayout(receivers);
  step(r, 0, 12,
       "V\xE9rifier les r\xE9"
       "cepteurs branch\xE9s.");
  butRecepteurs = Named(new QPushButton(ToQ("V\xE9rifier"), receivers), "butRecepteurs");
  lblRecepteurs = ResultLabel(receivers, "lblRecepteurs");
  r->addWidget(butRecepteurs, 0, 2);
  r->addWidget(lblRecepteurs, 0, 3);
  pgcTests->addTab(receivers, ToQ("R\xE9"
                                  "cepteurs"));

  // A progress panel shared by both boards, under the tabs. It stays hidden except while
  // butProgClick writes a flash.
  panProg = Named(new QFrame(this), "panProg");
  panProg->setFrameShape(QFrame::Panel);
  auto* p = new QHBoxLayout(panProg);
  p->addWidget(new QLabel(QStringLiteral("Programmation  Flash"), panProg));
  lblProg = Named(new QLabel(panProg), "lblProg");
  p->addWidget(lblProg);
  panProg->hide();
  top->addWidget(panProg);

  connect(butDriver, &QPushButton::clicked, this, [this] { butDriverClick(); });
  connect(butVerifier, &QPushButton::clicked, this, [this] { butVerifierClick(); });
  // Capturing b lets one handler serve all four radio buttons and tell them apart.
  for (QRadioButton* b : {rdbCom1TX, rdbCom2TX, rdbCom1RX, rdbCom2RX})
    connect(b, &QRadioButton::clicked, this, [this, b] { rdbComClick(b); });
  // Board numbers run 1 for TX and 0 for RX here and in PortsListed, ChosenPort, OpenChosenPort
  // and ProgramFlash's callers.
  connect(butProgTX, &QPushButton::clicked, this, [this] { butProgClick(1); });
  connect(butProgRX, &QPushButton::clicked, this, [this] { butProgClick(0); });
  connect(butVersionTX, &QPushButton::clicked, this, [this] { butVersionClick(1); });
  connect(butVersionRX, &QPushButton::clicked, this, [this] { butVersionClick(0); });
  connect(butRecepteurs, &QPushButton::clicked, this, [this] { butRecepteursClick(); });

  // A bad or missing image is only recorded in image_ at this point; it is reported when
  // programming is asked for, after reloading from disk.
  LoadFirmwareImage(FirmwareImageFile());
}

TfrmAutotests::~TfrmAutotests() = default;

// Lists every control that can start an action, which Action disables and re-enables. A new action
// control must be added here, or it stays clickable while another action runs.
std::vector<QWidget*> TfrmAutotests::ActionControls() const {
  return {butDriver, butVerifier, rdbCom1TX,    rdbCom2TX,    rdbCom1RX,    rdbCom2RX,
          butProgTX, butProgRX,   butVersionTX, butVersionRX, butRecepteurs};
}

// A new BoardMaintenance is made on each show and released on hide, so it exists exactly while the
// window is visible.
void TfrmAutotests::showEvent(QShowEvent* event) {
  // A run start is refused while the window is open.
  maintenance_ = std::make_unique<boardlink::BoardMaintenance>();
  TForm::showEvent(event);
}

void TfrmAutotests::hideEvent(QHideEvent* event) {
  maintenance_.reset();
  TForm::hideEvent(event);
}

// Busy is true only inside an Action. A close can arrive during an action because ProgramFlash
// pumps messages while it reports progress.
void TfrmAutotests::closeEvent(QCloseEvent* event) {
  // Not in the middle of an action: a flash write would be left to a hidden window.
  if (Busy) {
    event->ignore();
    return;
  }
  TForm::closeEvent(event);
}

// ---- the firmware image ----------------------------------------------------------------------

std::string TfrmAutotests::FirmwareImageFile() {
  return platform::ProgramFile("Firmware.orv");
}

// The fault, the lines and the file name are reset first, so a failed load leaves no stale lines.
// The path is kept even on failure, so that ImageFaultText names it and ReloadFirmwareImage reads
// it again.
bool TfrmAutotests::LoadFirmwareImage(const std::string& path) {
  imageFile_ = path;
  txtFichierOrv.clear();
  *image_ = {};
  std::string text;
  // One byte beyond the limit tells a file cut by it from one that fits.
  const toolkit::FileReadResult read = toolkit::ReadRegularFile(path, text, kImageFileMax + 1);
  if (!read.ok) {
    image_->fault = read.missing ? boardlink::ImageCheck::Fault::Missing
                                 : boardlink::ImageCheck::Fault::Unreadable;
    return false;
  }
  // With the limit of 1,048,576 bytes, the read stops after 1,048,577. A longer file comes back
  // with 1,048,577 bytes, which is more than the limit, and so is refused as TooLarge; a file of
  // exactly 1,048,576 bytes passes.
  if (text.size() > kImageFileMax) {
    image_->fault = boardlink::ImageCheck::Fault::TooLarge;
    return false;
  }
  // The split lines are kept even when CheckImage finds a fault, but ProgramFlash sends nothing
  // unless the fault is None.
  txtFichierOrv = boardlink::SplitImageText(text);
  *image_ = boardlink::CheckImage(txtFichierOrv);
  return image_->fault == boardlink::ImageCheck::Fault::None;
}

bool TfrmAutotests::ReloadFirmwareImage() {
  // Rereads the file last loaded, or the default image in the program folder when no path has been
  // kept.
  return LoadFirmwareImage(imageFile_.empty() ? FirmwareImageFile() : imageFile_);
}

std::string TfrmAutotests::ImageFaultText(bool french) const {
  using Fault = boardlink::ImageCheck::Fault;
  const std::string line = toolkit::IntToText(image_->line);
  std::string why;
  switch (image_->fault) {
    case Fault::None:
      return {};
    case Fault::Missing:
      why = french ? "il n'existe pas" : "it does not exist";
      break;
    case Fault::Unreadable:
      why = french ? "il ne peut pas \xEAtre lu" : "it cannot be read";
      break;
    case Fault::TooLarge:
      why = french ? "il est trop grand (plus de " + toolkit::IntToText(kImageFileMax) + " octets)"
                   : "it is too large (more than " + toolkit::IntToText(kImageFileMax) + " bytes)";
      break;
    case Fault::Empty:
      why = french ? "il est vide" : "it is empty";
      break;
    case Fault::NoBegin:
      why = french ? "sa premi\xE8re ligne n'est pas ;BEGIN suivi du nom de l'image"
                   : "its first line is not ;BEGIN followed by the image name";
      break;
    case Fault::NoEnd:
      why = french ? "sa derni\xE8re ligne n'est pas ;END suivi du nom de l'image"
                   : "its last line is not ;END followed by the image name";
      break;
    case Fault::OtherName:
      why = french ? "sa ligne ;END nomme une autre image" : "its ;END line names another image";
      break;
    case Fault::BadLine:
      why = french ? "la ligne " + line +
                         " n'est pas faite de huit chiffres hexad\xE9"
                         "cimaux"
                   : "line " + line + " is not eight hexadecimal digits";
      break;
    case Fault::NoRecords:
      why = french ? "il ne contient aucune ligne de donn\xE9"
                     "es"
                   : "it holds no data line";
      break;
    case Fault::Placeholder:
      why = french ? "c'est l'image provisoire livr\xE9"
                     "e avec le programme, \xE0 remplacer par "
                     "l'image des cartes"
                   : "it is the placeholder shipped with the program; put the boards' image "
                     "in its place";
      break;
  }
  return (french ? "Fichier firmware " + imageFile_ + " inutilisable : "
                 : "The firmware image " + imageFile_ + " cannot be used: ") +
         why;
}

// A faulted image returns kProgramBadLine before anything reaches the port. During a write, each
// percentage is shown, for example "45%", and the event loop is pumped so that the label repaints.
int TfrmAutotests::ProgramFlash(PortHandle port,
                                const std::function<void(const std::string&)>& showProgress) {
  if (image_->fault != boardlink::ImageCheck::Fault::None) return boardlink::kProgramBadLine;
  return boardlink::ProgramFlash(port, txtFichierOrv, [&showProgress](int percent) {
    showProgress(toolkit::IntToText(percent) + "%");
    toolkit::ProcessMessages();
  });
}

// ---- tab "Driver et ports COM" ---------------------------------------------------------------

void TfrmAutotests::butDriverClick() {
  // WriteFileAtomic writes the rule into the program folder. On success the label shows the full
  // path, which the technician needs for the cp command.
  Action action(this, lblStatusCopier);
  const std::string path = platform::ProgramFile(kUdevRuleName);
  const bool ok = toolkit::WriteFileAtomic(path, kUdevRule);
  // Where the rule went: the install command takes it from there.
  SetLabel(lblStatusCopier, ok ? "OK : " + path : kError);
}

// Both ports are reset to -1 first, so a failed search leaves none chosen. The label lists every
// converter port found, for example "COM3, COM4, COM7", even those of other adapters.
void TfrmAutotests::FindVcpPorts() {
  TxPort = -1;
  RxPort = -1;
  std::string list;
  const std::vector<platform::ConverterPort> ports = platform::ListConverterPorts();
  for (const platform::ConverterPort& p : ports) {
    if (!list.empty()) list += ", ";
    list += "COM" + toolkit::IntToText(p.com);
  }
  SetLabel(lblPortsCOM, list);
  // Only both interfaces of one device are the box: another adapter's port is never taken.
  // With more than one box on the machine the technician picks one.
  const std::vector<platform::BoxConverter> boxes = platform::ListBoxConverters(ports);
  // With several boxes, each is offered in turn and the first Yes wins; NoBoxChosen stays true
  // only if every box was refused. A single box is taken without asking. With no box found,
  // NoBoxChosen is false and both ports stay at -1.
  NoBoxChosen = boxes.size() > 1;
  for (const platform::BoxConverter& box : boxes) {
    if (boxes.size() > 1 &&
        toolkit::MessageBox(
            "Utiliser le bo\xEEtier " + box.serial + " (COM" + toolkit::IntToText(box.txCom) +
                " et COM" + toolkit::IntToText(box.rxCom) + ") ?",
            {}, toolkit::MsgButtons::YesNo, toolkit::MsgIcon::Question) != toolkit::MsgResult::Yes)
      continue;
    TxPort = box.txCom;
    RxPort = box.rxCom;
    NoBoxChosen = false;
    break;
  }
  // When the first program argument contains "+COM1", both ports are set to port 1, replacing any
  // box chosen above.
  if (toolkit::FirstArgument().find("+COM1") != std::string::npos) {
    TxPort = 1;
    RxPort = 1;
    NoBoxChosen = false;
  }
}

void TfrmAutotests::butVerifierClick() {
  // There is no label to clear here, because FindVcpPorts fills lblPortsCOM itself.
  Action action(this, nullptr);
  FindVcpPorts();
  // Every box was offered and none taken: the boxes are there, the technician said no.
  if (NoBoxChosen) {
    toolkit::ShowMessage("Aucun bo\xEEtier n'a \xE9t\xE9 choisi.");
    return;
  }
  if (TxPort < 0 || RxPort < 0) {
    toolkit::ShowMessage(
        "Les 2 ports COM n'ont pas \xE9t\xE9 trouv\xE9s.\nV\xE9rifier le c\xE2"
        "ble USB et le "
        "composant FTDI2232");
    return;
  }
  // On both tabs, the Com1 button gets the TX port and the Com2 button the RX port, and the
  // technician picks one per board. The text, for example "COM4", is what PortsListed tests; the
  // Tag holds the number that is opened.
  for (QRadioButton* b : {rdbCom1TX, rdbCom1RX, rdbCom2TX, rdbCom2RX}) {
    const int port = b == rdbCom1TX || b == rdbCom1RX ? TxPort : RxPort;
    b->setProperty("Tag", port);
    b->setText(ToQ("COM" + toolkit::IntToText(port)));
  }
}

// ---- tabs "Microcontrôleur TX" and "Microcontrôleur RX" --------------------------------------

bool TfrmAutotests::PortsListed(int board) const {
  // Testing the Com1 button alone is enough, because Vérifier labels all four buttons together.
  return !(board == 1 ? rdbCom1TX : rdbCom1RX)->text().isEmpty();
}

// Returns the Tag of whichever of the board's two buttons is checked, or -1 when neither is.
int TfrmAutotests::ChosenPort(int board) const {
  QRadioButton* const buttons[2] = {board == 1 ? rdbCom1TX : rdbCom1RX,
                                    board == 1 ? rdbCom2TX : rdbCom2RX};
  for (QRadioButton* b : buttons)
    if (b->isChecked()) return b->property("Tag").toInt();
  return -1;
}

// Returns nullptr after telling the technician why, so callers simply return. The label is marked
// as an error only when opening fails, not when no port is listed or chosen.
PortHandle TfrmAutotests::OpenChosenPort(int board, QLabel* label) {
  if (!PortsListed(board)) {
    toolkit::ShowMessage(kListPorts);
    return nullptr;
  }
  const int n = ChosenPort(board);
  if (n < 0) {
    toolkit::ShowMessage(kChoosePort);
    return nullptr;
  }
  PortHandle port = boards_.OpenBoxPort(n);
  if (!port) {
    SetLabel(label, kError);
    toolkit::ShowMessage(kBusy);
  }
  return port;
}

// The list check comes before the Action, so clicking an unlisted button does not clear the boot
// label. The port is closed before the answer is tested, so it is closed on both outcomes.
void TfrmAutotests::rdbComClick(QRadioButton* button) {
  const bool tx = button == rdbCom1TX || button == rdbCom2TX;
  QLabel* label = tx ? lblBootTX : lblBootRX;
  if (button->text().isEmpty()) {
    toolkit::ShowMessage(kListPorts);
    return;
  }
  Action action(this, label);
  PortHandle port = boards_.OpenBoxPort(button->property("Tag").toInt());
  if (!port) {
    SetLabel(label, kError);
    toolkit::ShowMessage(kBusy);
    return;
  }
  const int version = boardlink::BootVersion(port);
  boardlink::ClosePort(port);
  if (version < 0) {
    SetLabel(label, kError);
    toolkit::ShowMessage(tx ? "Pas de r\xE9ponse du microcontr\xF4leur TX"
                            : "Pas de r\xE9ponse du microcontr\xF4leur RX");
    return;
  }
  SetLabel(label, "Boot version v" + toolkit::IntToText(version));
}

// The steps run in this order: reload the image, open the port, store the board id in the EEPROM,
// then write the flash. A bad image stops before the port is opened.
void TfrmAutotests::butProgClick(int board) {
  const bool tx = board == 1;
  QLabel* label = tx ? lblProgTX : lblProgRX;
  Action action(this, label);
  // The image as it is now on disk, checked before anything is sent to the board (the EEPROM
  // write included).
  if (!ReloadFirmwareImage()) {
    SetLabel(label, kError);
    toolkit::ShowMessage(ImageFaultText(true));
    toolkit::ShowMessage("Ecriture FLASH impossible");
    return;
  }
  PortHandle port = OpenChosenPort(board, label);
  if (!port) return;
  // The window's own programming: a run start is refused until the port is closed.
  boardlink::BoardMaintenance programming;
  const int stored =
      boardlink::StoreBoardId(port, tx ? boardlink::kTxBoardId : boardlink::kRxBoardId);
  // The results of StoreBoardId are handled as: below zero, no answer; 0, the write failed; 1,
  // written; 2, already written. Only 1 and 2 go on to the flash.
  if (stored < 0) {
    SetLabel(label, kError);
    toolkit::ShowMessage(tx ? "Pas de r\xE9ponse du microcontr\xF4leur TX"
                            : "Pas de r\xE9ponse du microcontr\xF4leur RX");
  } else if (stored == 0) {
    SetLabel(label, kError);
    toolkit::ShowMessage("Ecriture EEPROM impossible");
  } else {
    if (stored == 1)
      SetLabel(label,
               "OK EEPROM \xE9"
               "crite");
    if (stored == 2)
      SetLabel(label,
               "OK EEPROM d\xE9j\xE0 \xE9"
               "crite");
    lblProg->clear();
    panProg->show();
    if (ProgramFlash(port, [this](const std::string& t) { SetLabel(lblProg, t); }) !=
        boardlink::kProgramDone) {
      SetLabel(label, kError);
      // An image that cannot be used sent nothing; it says why first.
      if (const std::string fault = ImageFaultText(true); !fault.empty())
        toolkit::ShowMessage(fault);
      toolkit::ShowMessage("Ecriture FLASH impossible");
    } else {
      // Appends to the EEPROM result, so the label reads, for example, "OK EEPROM écrite" followed
      // by "OK FLASH programmée" on a second line.
      SetLabel(label, FromQ(label->text()) +
                          "\nOK FLASH programm\xE9"
                          "e");
    }
  }
  // Every branch above falls through to here, so the panel is hidden and the port is closed on
  // every outcome.
  panProg->hide();
  boardlink::ClosePort(port);
}

void TfrmAutotests::butVersionClick(int board) {
  QLabel* label = board == 1 ? lblVersionTX : lblVersionRX;
  Action action(this, label);
  PortHandle port = OpenChosenPort(board, label);
  if (!port) return;
  const boardlink::VersionReply reply = boardlink::QueryVersion(port);
  boardlink::ClosePort(port);
  // A reply counts only when it is marked and both numbers are non-negative. Minor 2 and build 15
  // show as "v2.15".
  if (!reply.marked || reply.minor < 0 || reply.build < 0) {
    SetLabel(label, kError);
    toolkit::ShowMessage("Pas de r\xE9ponse");
    return;
  }
  SetLabel(label, "v" + toolkit::IntToText(reply.minor) + "." + toolkit::IntToText(reply.build));
}

// ---- tab "Récepteurs" ------------------------------------------------------------------------

void TfrmAutotests::butRecepteursClick() {
  // Only the TX tab's list is tested, because Vérifier fills both tabs at once.
  Action action(this, lblRecepteurs);
  if (!PortsListed(1)) {
    toolkit::ShowMessage(kListPorts);
    return;
  }
  // The window's own ports: the boards' links, and a board they hold, stay as they are.
  auto open = [this](int board) -> PortHandle {
    const int n = ChosenPort(board);
    if (n < 0) {
      toolkit::ShowMessage(board == 1 ? "Vous devez choisir un port COM pour le TX"
                                      : "Vous devez choisir un port COM pour le RX");
      return nullptr;
    }
    PortHandle port = boards_.OpenComPort(n, 115200, 0, 0);
    if (!port) {
      SetLabel(lblRecepteurs, kError);
      toolkit::ShowMessage(kBusy);
    }
    return port;
  };
  PortHandle tx = open(1);
  if (!tx) return;
  PortHandle rx = open(0);
  // If the RX port fails, the TX port that is already open is closed before returning.
  if (!rx) {
    boardlink::ClosePort(tx);
    return;
  }
  Sleep(50);
  // Each port is flushed and gets DTR and RTS raised, with a 50 ms pause after each port.
  for (PortHandle port : {tx, rx}) {
    boardlink::FlushPort(port);
    port->SetDtr(true);
    port->SetRts(true);
    Sleep(50);
  }
  // These three register writes go to the RX board before any channel is read on the TX board.
  boardlink::WriteRegister(rx, 0x87, 0xFF);
  boardlink::WriteRegister(rx, 0x07, 0x07);
  boardlink::WriteRegister(rx, 0x87, 0xF8);
  std::string text;
  const char* const prefixes[] = {"Ext  : ", "Int1 : ", "Int2 : ", "Int3 : "};
  // Reads channels 0 to 3 in order. Each level is classified into an index of kReceiverTypeNames
  // and shown after the prefix at the same index, one line per channel.
  for (int c = 0; c < 4; ++c) {
    const int type = boardlink::ClassifyReceiverLevel(boardlink::ReadChannelLevel(tx, c).Reading());
    text += std::string(prefixes[c]) + boardlink::kReceiverTypeNames[type] + "\n";
  }
  // Both ports are closed only after the label is set; the early returns above close whatever was
  // opened.
  SetLabel(lblRecepteurs, text);
  boardlink::ClosePort(tx);
  boardlink::ClosePort(rx);
}
