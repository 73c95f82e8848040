// Prompts of a library host or an IPC peer that nobody watches (TELLAVIX_UNATTENDED set, or no
// display): every message box and window that an operation shows is written to standard error
// and answered as a user who agrees to nothing would answer it, so no command waits for a click
// that never comes.
#pragma once

#include "toolkit/prompts.h"

namespace toolkit {

// No display to show windows on (and no platform chosen): Qt would end the process.
bool NoDisplay();
// Nobody answers the prompts: TELLAVIX_UNATTENDED is set, or there is no display.
bool Unattended();

class UnattendedResponder final : public toolkit::PromptResponder {
 public:
  UnattendedResponder();  // installs itself
  ~UnattendedResponder() override;

  // OK for a plain box, else Cancel or No.
  toolkit::MsgResult Message(const toolkit::PromptRecord& record,
                             toolkit::MsgButtons buttons) override;
  // Closed without a choice (mrCancel).
  int Modal(toolkit::TForm* form) override;
  // Cancelled.
  std::optional<std::string> File(const toolkit::PromptRecord& record,
                                  const toolkit::FileDialogSpec& dialog) override;
};

}  // namespace toolkit
