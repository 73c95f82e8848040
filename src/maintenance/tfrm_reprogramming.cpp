/*
 * Builds the frameless firmware prompt and runs one upgrade through it. ShowUpgrade resets the
 * outcome, shows page 0 with the board's text and runs the form modally. Yes reloads the
 * maintenance window's image, opens the boards' last port at 115200, switches to page 1 and lets
 * TfrmAutotests::ProgramFlash send the records while lblProg shows the progress. Programming stays
 * true for the whole send so that closeEvent refuses to close, and Succeeded is set only when
 * ProgramFlash returns kProgramDone.
 */
#include "maintenance/tfrm_reprogramming.h"

#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <chrono>
#include <thread>

#include "boardlink/board_maintenance.h"
#include "boardlink/boards.h"
#include "boardlink/boot_loader.h"
#include "maintenance/tfrm_autotests.h"
#include "platform/serial_port.h"
#include "toolkit/named.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

namespace {

using toolkit::Named;

// Blocks the calling (GUI) thread; it spaces the page switch, the flush and the DTR/RTS change
// before the first record is sent.
void Sleep(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

TfrmReprogramming::TfrmReprogramming(boardlink::Boards& boards, TfrmAutotests& autotests)
    : TForm("frmReprogramming", "Reprogramming"), boards_(boards), autotests_(autotests) {
  Position = toolkit::TPosition::poMainFormCenter;
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  auto* top = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Firmware programming"), this);
  QFont f = title->font();
  f.setBold(true);
  title->setFont(f);
  top->addWidget(title, 0, Qt::AlignHCenter);
  // Two pages without tabs.
  pgcSteps = Named(new QStackedWidget(this), "pgcSteps");
  top->addWidget(pgcSteps);

  auto* step1 = Named(new QWidget, "tabStep1");
  auto* s1 = new QVBoxLayout(step1);
  lblText = Named(new QLabel(step1), "lblText");
  s1->addWidget(lblText);
  auto* buttons = new QHBoxLayout;
  // Adds one button with its hint centred under it as a column of the button row; b is a reference
  // so that the member pointer receives the new button.
  auto button = [step1, buttons](QPushButton*& b, const char* name, const char* text,
                                 const char* hint) {
    auto* column = new QVBoxLayout;
    b = Named(new QPushButton(QString::fromLatin1(text), step1), name);
    column->addWidget(b);
    column->addWidget(new QLabel(QString::fromLatin1(hint), step1), 0, Qt::AlignHCenter);
    buttons->addLayout(column);
  };
  button(butYes, "butYes", "Yes", "to upgrade");
  button(butNo, "butNo", "No", "to cancel");
  butYes->setAutoDefault(true);
  SetDefaultButton(butYes);
  SetCancelButton(butNo);
  s1->addLayout(buttons);
  pgcSteps->addWidget(step1);

  auto* step2 = Named(new QWidget, "tabStep2");
  auto* s2 = new QVBoxLayout(step2);
  s2->addWidget(new QLabel(QStringLiteral("Reprogramming .."), step2));
  panProg = Named(new QFrame(step2), "panProg");
  panProg->setFrameShape(QFrame::Box);
  auto* p = new QHBoxLayout(panProg);
  lblProg = Named(new QLabel(panProg), "lblProg");
  p->addWidget(lblProg);
  s2->addWidget(panProg);
  pgcSteps->addWidget(step2);

  connect(butYes, &QPushButton::clicked, this, [this] { butYesClick(); });
  connect(butNo, &QPushButton::clicked, this, [this] { butNoClick(); });
}

// Succeeded and the progress text are reset on each call, so an earlier run's outcome or
// percentage never carries over; once the modal loop ends the form is hidden.
void TfrmReprogramming::ShowUpgrade(int board) {
  Succeeded = false;
  pgcSteps->setCurrentIndex(0);
  lblText->setText(board == 1 ? QStringLiteral("The TX firmware must be upgraded.")
                              : QStringLiteral("The RX firmware must be upgraded."));
  lblProg->clear();
  toolkit::ShowModal(this);
  hide();
}

void TfrmReprogramming::butYesClick() {
  // The image as it is now on disk, checked before the board is touched.
  if (!autotests_.ReloadFirmwareImage()) {
    // The modal loop still ends with mrOk here, with Succeeded false, so callers must read
    // Succeeded rather than the modal result.
    toolkit::ShowMessage(autotests_.ImageFaultText(false));
    toolkit::ShowMessage("Error during programming");
    SetModalResult(toolkit::mrOk);
    return;
  }
  // LastPort is the port the board connection opened last; a null handle goes to the "Error with
  // COM port" branch.
  PortHandle port = boards_.OpenComPort(boards_.LastPort, 115200, 0, 0);
  if (port) {
    boardlink::BoardMaintenance programming;
    Programming = true;
    pgcSteps->setCurrentIndex(1);
    Sleep(50);
    boardlink::FlushPort(port);
    port->SetDtr(true);
    port->SetRts(true);
    Sleep(50);
    // The callback repaints at once because the send blocks the event loop, and a queued update
    // would not appear until the end.
    const int result = autotests_.ProgramFlash(port, [this](const std::string& text) {
      lblProg->setText(toolkit::ToQ(text));
      lblProg->repaint();
    });
    if (result != boardlink::kProgramDone) {
      // An image that cannot be used sent nothing; it says why first.
      if (const std::string fault = autotests_.ImageFaultText(false); !fault.empty())
        toolkit::ShowMessage(fault);
      toolkit::ShowMessage("Error during programming");
    } else {
      // On success the label shows 100% whatever the callback showed last.
      lblProg->setText(QStringLiteral("100%"));
      toolkit::ShowMessage("Flash reprogrammed");
      Succeeded = true;
    }
    Programming = false;
  } else {
    toolkit::ShowMessage("Error with COM port");
  }
  // Every path past the image check reaches this point, so Yes always ends with mrOk and only No
  // gives mrNo.
  boardlink::ClosePort(port);
  SetModalResult(toolkit::mrOk);
}

void TfrmReprogramming::butNoClick() {
  SetModalResult(toolkit::mrNo);
}

void TfrmReprogramming::closeEvent(QCloseEvent* event) {
  // A close request during the send is ignored so that the flash is never left half-written by
  // closing the prompt.
  if (Programming) {
    event->ignore();
    return;
  }
  TForm::closeEvent(event);
}
