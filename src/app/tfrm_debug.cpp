#include "app/tfrm_debug.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>

#include "app/tfrm_main.h"
#include "platform/ipc_block.h"
#include "platform/shared_memory.h"
#include "toolkit/core/byte_string.h"
#include "toolkit/prompts.h"
#include "toolkit/qt_text.h"

using toolkit::FromQ;

TfrmDebug::TfrmDebug(TfrmMain& main) : TForm("frmDebug", "Simulateur IPC"), main_(main) {
  auto edit = [this](const char* name, const char* text) {
    auto* e = new QLineEdit(QString::fromLatin1(text), this);
    e->setObjectName(QString::fromLatin1(name));
    return e;
  };
  txtCommand = edit("txtCommand", "RUN");
  txtStringIn1 = edit("txtStringIn1", "");
  txtStringIn2 = edit("txtStringIn2", "");
  txtByteIn1 = edit("txtByteIn1", "10");
  txtByteIn2 = edit("txtByteIn2", "20");
  txtByteIn3 = edit("txtByteIn3", "12");
  txtByteIn4 = edit("txtByteIn4", "13");
  butExec = new QPushButton(QStringLiteral("EXEC"), this);
  butExec->setObjectName("butExec");
  butExec->setDefault(true);
  butClear = new QPushButton(QStringLiteral("Clear"), this);
  butClear->setObjectName("butClear");
  lstDebug = new QListWidget(this);
  lstDebug->setObjectName("lstDebug");
  lblStatus = new QLabel(this);
  lblStatus->setObjectName("lblStatus");

  auto* form = new QFormLayout(this);
  form->addRow(QStringLiteral("Command"), txtCommand);
  form->addRow(QStringLiteral("StringIn1"), txtStringIn1);
  form->addRow(QStringLiteral("StringIn2"), txtStringIn2);
  form->addRow(QStringLiteral("ByteIn1"), txtByteIn1);
  form->addRow(QStringLiteral("ByteIn2"), txtByteIn2);
  form->addRow(QStringLiteral("ByteIn3"), txtByteIn3);
  form->addRow(QStringLiteral("ByteIn4"), txtByteIn4);
  form->addRow(butExec, butClear);
  form->addRow(lstDebug);
  form->addRow(lblStatus);

  QObject::connect(butExec, &QPushButton::clicked, this, [this] { butExecClick(); });
  QObject::connect(butClear, &QPushButton::clicked, this, [this] { butClearClick(); });
  txtCommand->installEventFilter(this);
}

bool TfrmDebug::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtCommand && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      txtCommandKeyPress(key);
      return true;
    }
  }
  return TForm::eventFilter(watched, event);
}

void TfrmDebug::closeEvent(QCloseEvent* event) {
  // The simulator is the window of "+IPC+SIMU": closing it closes the program, through the main
  // window's close guard (a run refuses it, a modified configuration asks). Queued, since that
  // close destroys this window; until then, or when it is refused, the simulator stays.
  event->ignore();
  QTimer::singleShot(0, &main_, [&main = main_] {
    if (!main.Closed) main.close();
  });
}

void TfrmDebug::txtCommandKeyPress(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) butExecClick();
}

void TfrmDebug::butExecClick() {
  const platform::SharedMemory* mapping = main_.IpcMapping.get();
  // A block whose size changed is not touched: the server's next poll ends IPC mode.
  const auto usable = [&] { return main_.SharedMemory && mapping && mapping->Intact(); };
  if (!usable()) {
    lblStatus->setText(QStringLiteral("No shared block: nothing was written"));
    return;
  }
  // The peer's rule holds here too: nothing is touched while a command is waiting.
  const std::optional<std::uint8_t> status = mapping->LoadByte(offsetof(IpcBlock, Status));
  if (status == ipc::kPosted) {
    lblStatus->setText(
        QStringLiteral("A command is still waiting (Status 'c'): nothing was written"));
    return;
  }
  lblStatus->clear();
  // Every byte is checked before anything is written, so a bad one leaves the block as it was.
  std::array<std::uint8_t, 4> bytes{};
  const std::array<QLineEdit*, 4> edits{txtByteIn1, txtByteIn2, txtByteIn3, txtByteIn4};
  for (std::size_t k = 0; k < edits.size(); ++k) {
    const std::string text = FromQ(edits[k]->text());
    const std::optional<std::int32_t> value = toolkit::ParseInteger(text);
    if (!value) {
      toolkit::ShowMessage("'" + text + "' is not a valid integer value");
      return;
    }
    bytes[k] = static_cast<std::uint8_t>(*value & 0xFF);
  }
  // The fields are made here and copied into the block in guarded copies: a shrink of the
  // block at any moment leaves this program standing.
  const auto fields = std::make_unique<IpcBlock>();
  ipc::WriteText(fields->Command, FromQ(txtCommand->text()));
  ipc::WriteText(fields->StringIn1, FromQ(txtStringIn1->text()));
  std::memcpy(&fields->ByteIn1, bytes.data(), bytes.size());
  const auto copy = [&](std::size_t offset, std::size_t n) {
    return mapping->Write(offset, reinterpret_cast<const char*>(fields.get()) + offset, n);
  };
  const bool written = copy(offsetof(IpcBlock, Command), sizeof fields->Command) &&
                       copy(offsetof(IpcBlock, StringIn1), sizeof fields->StringIn1) &&
                       copy(offsetof(IpcBlock, ByteIn1), bytes.size()) &&
                       mapping->StoreByte(offsetof(IpcBlock, Status), ipc::kPosted);
  if (!written) lblStatus->setText(QStringLiteral("No shared block: nothing was written"));
}

void TfrmDebug::butClearClick() {
  lstDebug->clear();
}
