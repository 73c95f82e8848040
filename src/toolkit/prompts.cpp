/*
 * Sends every message box, modal window and file dialog through one global responder. When a
 * responder is set, it answers in place of Qt; otherwise the real QMessageBox, QFileDialog or
 * modal loop runs. ScriptedResponder is installed for its lifetime, puts back the earlier
 * responder, records each prompt and answers from queues. DismissPrompts closes the prompts
 * already open so that nothing waits on a user.
 */
#include "toolkit/prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>

#include "toolkit/core/program_args.h"
#include "toolkit/form.h"
#include "toolkit/qt_text.h"
#include "toolkit/unattended.h"

namespace toolkit {
namespace {

PromptResponder* g_responder = nullptr;

QString DisplayText(std::string_view text) {
  QString s = ToQ(text);
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

// "Description|*.a;*.b|..." -> "Description (*.a *.b);;..."
QString QtFilter(const std::string& filter) {
  // For example, Text|*.txt;*.log|All|* becomes Text (*.txt *.log);;All (*). A description that
  // already has '(' is kept as given, and an unpaired last part is dropped.
  QStringList parts = ToQ(filter).split(QLatin1Char('|'));
  QStringList out;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    QString desc = parts[i];
    if (!desc.contains(QLatin1Char('(')))
      desc += QStringLiteral(" (") + patterns + QLatin1Char(')');
    out << desc;
  }
  return out.join(QStringLiteral(";;"));
}

std::optional<std::string> RunFileDialog(const FileDialogSpec& dialog, bool save) {
  QFileDialog dlg(QApplication::activeWindow(), ToQ(dialog.title), PathToQ(dialog.initialDir),
                  QtFilter(dialog.filter));
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Only an open dialog can require an existing file; a save dialog takes any name.
  dlg.setFileMode(save ? QFileDialog::AnyFile
                       : (dialog.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
  dlg.setDefaultSuffix(ToQ(dialog.defaultExt));
  // The question before a file is replaced is a box of ours: the file dialog's own is as narrow
  // as its text and cuts its caption, the dialog's title.
  if (save) dlg.setOption(QFileDialog::DontConfirmOverwrite);
  // Answering No to the replace question opens the dialog again for another name; cancelling
  // returns nullopt.
  for (;;) {
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return std::nullopt;
    const QString file = dlg.selectedFiles().front();
    if (!save || !dialog.confirmOverwrite || !QFileInfo::exists(file)) return PathFromQ(file);
    const std::string question =
        FromQ(QFileInfo(file).fileName()) + " already exists.\nDo you want to replace it?";
    if (MessageBox(question, dialog.title, MsgButtons::YesNo, MsgIcon::Warning) == MsgResult::Yes)
      return PathFromQ(file);
  }
}

std::optional<std::string> AskFile(PromptKind kind, const FileDialogSpec& dialog) {
  // The record has no text; only the kind and the title reach the responder.
  const PromptRecord record{kind, dialog.title, {}};
  if (g_responder) return g_responder->File(record, dialog);
  return RunFileDialog(dialog, kind == PromptKind::SaveFile);
}

}  // namespace

MsgResult MessageBox(std::string_view text, std::string_view caption, MsgButtons buttons,
                     MsgIcon icon) {
  // An empty caption is replaced by the application title before the responder or the box sees it.
  const PromptRecord record{PromptKind::Message,
                            std::string(caption.empty() ? ApplicationTitle() : caption),
                            std::string(text)};
  if (g_responder) return g_responder->Message(record, buttons);

  QMessageBox box(QApplication::activeWindow());
  box.setWindowTitle(ToQ(record.caption));
  box.setText(DisplayText(text));
  switch (icon) {
    case MsgIcon::Information:
      box.setIcon(QMessageBox::Information);
      break;
    case MsgIcon::Warning:
      box.setIcon(QMessageBox::Warning);
      break;
    case MsgIcon::Error:
      box.setIcon(QMessageBox::Critical);
      break;
    case MsgIcon::Question:
      box.setIcon(QMessageBox::Question);
      break;
    case MsgIcon::None:
      break;
  }
  switch (buttons) {
    case MsgButtons::Ok:
      box.setStandardButtons(QMessageBox::Ok);
      break;
    case MsgButtons::OkCancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      break;
    case MsgButtons::YesNo:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      break;
    case MsgButtons::YesNoCancel:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
      break;
  }
  // A short text would make the box narrower than its caption, which the title bar then cuts;
  // the room beside it is for the title bar's icon and buttons. Added last: setting the icon or
  // the buttons lays the box out anew.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    // The room is the title's width plus 120 pixels, added as an empty spacer row across every
    // column.
    const int width = box.fontMetrics().horizontalAdvance(box.windowTitle()) + 120;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  switch (box.exec()) {
    case QMessageBox::Ok:
      return MsgResult::Ok;
    case QMessageBox::Yes:
      return MsgResult::Yes;
    case QMessageBox::No:
      return MsgResult::No;
    // Any other return, such as a box closed from its title bar, reads as Cancel.
    default:
      return MsgResult::Cancel;
  }
}

void ShowMessage(std::string_view text) {
  MessageBox(text);
}

int ShowModal(TForm* form) {
  // With a responder set, RunModalLoop is never entered.
  if (g_responder) return g_responder->Modal(form);
  return RunModalLoop(form);
}

std::optional<std::string> OpenFileDialog(const FileDialogSpec& dialog) {
  return AskFile(PromptKind::OpenFile, dialog);
}

std::optional<std::string> SaveFileDialog(const FileDialogSpec& dialog) {
  return AskFile(PromptKind::SaveFile, dialog);
}

void SetPromptResponder(PromptResponder* responder) {
  g_responder = responder;
}

void DismissPrompts() {
  // The first call without a responder creates the unattended responder; a later call finds it
  // kept here and installs it again.
  static UnattendedResponder* nobody = nullptr;
  if (!g_responder) {
    if (nobody)
      SetPromptResponder(nobody);
    else
      nobody = new UnattendedResponder();
  }
  // A menu left open holds a loop of its own too.
  for (int i = 0; i < 16; ++i) {
    QWidget* popup = QApplication::activePopupWidget();
    if (!popup) break;
    popup->close();
  }
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    // A visible modal dialog is rejected, and a TForm in its modal loop is hidden, which ends that
    // loop with mrCancel when no result was set; each returns once its loop has control again.
    if (auto* dialog = qobject_cast<QDialog*>(w);
        dialog && (dialog->isModal() || dialog->windowModality() != Qt::NonModal))
      dialog->reject();
    else if (auto* form = dynamic_cast<TForm*>(w); form && form->InModalLoop())
      form->hide();
  }
}

// Saving the previous responder lets scripted responders nest; they must be destroyed in reverse
// order of creation.
ScriptedResponder::ScriptedResponder() : previous_(g_responder) {
  g_responder = this;
}

ScriptedResponder::~ScriptedResponder() {
  g_responder = previous_;
}

std::vector<std::string> ScriptedResponder::MessageTexts() const {
  std::vector<std::string> out;
  for (const auto& r : records) {
    if (r.kind == PromptKind::Message) out.push_back(r.text);
  }
  return out;
}

MsgResult ScriptedResponder::Message(const PromptRecord& record, MsgButtons buttons) {
  records.push_back(record);
  // The hook runs after the record is stored, so it already sees this prompt in records.
  if (whileMessageShown) whileMessageShown(record);
  if (!answers.empty()) {
    const MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
  // With no queued answer, an Ok or OkCancel box gets Ok and a YesNo or YesNoCancel box gets Yes.
  return (buttons == MsgButtons::Ok || buttons == MsgButtons::OkCancel) ? MsgResult::Ok
                                                                        : MsgResult::Yes;
}

int ScriptedResponder::Modal(TForm* form) {
  // The record's text is the window's object name, so tests can tell windows apart by name.
  records.push_back({PromptKind::Modal, form->Caption(), form->objectName().toStdString()});
  // A modal handler, when set, takes over, and the result queue is left untouched.
  if (modalHandler) return modalHandler(form);
  if (modalResults.empty()) return mrCancel;
  const int r = modalResults.front();
  modalResults.pop_front();
  return r;
}

std::optional<std::string> ScriptedResponder::File(const PromptRecord& record,
                                                   const FileDialogSpec&) {
  records.push_back(record);
  // An empty queue answers as cancelled; a queued nullopt cancels too.
  if (files.empty()) return std::nullopt;
  auto r = files.front();
  files.pop_front();
  return r;
}

}  // namespace toolkit
