// The prompt answerer of a station nobody watches, and the test of whether anyone does.
#include "toolkit/unattended.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "toolkit/form.h"

namespace toolkit {
namespace {

// One line: the texts' line breaks become " / ".
void Say(const char* kind, const std::string& caption, const std::string& text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CRLF pair yields one separator because its '\r' is skipped, so "a\r\nb" prints "a / b"; a
    // lone '\r' or '\n' also becomes " / ".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n' || text[i] == '\r')
      line += " / ";
    else
      line += text[i];
  }
  std::fprintf(stderr, "Tellavix %s [%s]: %s\n", kind, caption.c_str(), line.c_str());
}

}  // namespace

bool NoDisplay() {
  // True only when all three variables are unset; setting QT_QPA_PLATFORM, for example to
  // offscreen, counts as having a display.
  return !std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY") &&
         !std::getenv("WAYLAND_DISPLAY");
}

bool Unattended() {
  // Only the presence of TELLAVIX_UNATTENDED is tested, so any value, even an empty one, makes the
  // station unattended.
  return std::getenv("TELLAVIX_UNATTENDED") || NoDisplay();
}

UnattendedResponder::UnattendedResponder() {
  toolkit::SetPromptResponder(this);
}

UnattendedResponder::~UnattendedResponder() {
  // Resets the responder to nullptr rather than restoring one installed before this object.
  toolkit::SetPromptResponder(nullptr);
}

toolkit::MsgResult UnattendedResponder::Message(const toolkit::PromptRecord& record,
                                                toolkit::MsgButtons buttons) {
  Say("message", record.caption, record.text);
  switch (buttons) {
    case toolkit::MsgButtons::Ok:
      return toolkit::MsgResult::Ok;
    case toolkit::MsgButtons::YesNo:
      return toolkit::MsgResult::No;
    // Any button set other than Ok and YesNo is answered Cancel.
    default:
      return toolkit::MsgResult::Cancel;
  }
}

int UnattendedResponder::Modal(toolkit::TForm* form) {
  // Logs the form's caption and object name, then reports the window closed without a choice.
  Say("window", form->Caption(), form->objectName().toStdString());
  return toolkit::mrCancel;
}

std::optional<std::string> UnattendedResponder::File(const toolkit::PromptRecord& record,
                                                     const toolkit::FileDialogSpec&) {
  Say("file dialog", record.caption, record.text);
  // No file is chosen, so the caller sees the dialog cancelled.
  return std::nullopt;
}

}  // namespace toolkit
