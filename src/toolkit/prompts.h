// The one prompt service: every message box, confirmation, modal window and file dialog of the
// program goes through here. Tests install a scripted responder, so nothing blocks headless.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

class TForm;

enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgIcon { None, Information, Warning, Error, Question };
enum class MsgResult { Ok, Cancel, Yes, No };

struct FileDialogSpec {
  std::string title;
  std::string defaultExt;  // without the dot
  std::string filter;      // "Description|*.ext|Description|*.a;*.b"
  std::string initialDir;
  bool mustExist = false;
  bool confirmOverwrite = false;
};

enum class PromptKind { Message, Modal, OpenFile, SaveFile };

struct PromptRecord {
  PromptKind kind;
  std::string caption;  // message caption, window caption or dialog title
  std::string text;     // message text, or the window's object name
};

class PromptResponder {
 public:
  virtual ~PromptResponder() = default;
  virtual MsgResult Message(const PromptRecord& record, MsgButtons buttons) = 0;
  virtual int Modal(TForm* form) = 0;
  virtual std::optional<std::string> File(const PromptRecord& record,
                                          const FileDialogSpec& dialog) = 0;
};

// Message box; the caption defaults to the application title.
MsgResult MessageBox(std::string_view text, std::string_view caption = {},
                     MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);
// The plain OK box.
void ShowMessage(std::string_view text);
// Shows a window modally and returns its modal result.
int ShowModal(TForm* form);
std::optional<std::string> OpenFileDialog(const FileDialogSpec& dialog);
std::optional<std::string> SaveFileDialog(const FileDialogSpec& dialog);

// nullptr goes back to the real dialogs.
void SetPromptResponder(PromptResponder* responder);

// Nobody answers from now on (the program ends from outside): the prompts open now close
// unanswered (Cancel; a modal window mrCancel) once their loops have the control again, and
// every later one is answered as on a station nobody watches (UnattendedResponder), unless a
// responder is installed.
void DismissPrompts();

// Test responder: records every prompt and answers from queues. An empty queue answers a
// message with its first button (Ok or Yes), a modal window with mrCancel and a file dialog
// with "cancelled".
class ScriptedResponder : public PromptResponder {
 public:
  ScriptedResponder();  // installs itself
  ~ScriptedResponder() override;

  std::vector<PromptRecord> records;
  std::deque<MsgResult> answers;
  std::deque<int> modalResults;
  // When set, plays the user of every modal window (fills it, clicks) and gives its result.
  std::function<int(TForm*)> modalHandler;
  // When set, runs while a message box is open, before its answer is taken: what the message
  // loop would run meanwhile (a timer, an IPC command).
  std::function<void(const PromptRecord&)> whileMessageShown;
  std::deque<std::optional<std::string>> files;

  std::vector<std::string> MessageTexts() const;
  void Clear() { records.clear(); }

  MsgResult Message(const PromptRecord& record, MsgButtons buttons) override;
  int Modal(TForm* form) override;
  std::optional<std::string> File(const PromptRecord& record,
                                  const FileDialogSpec& dialog) override;

 private:
  PromptResponder* previous_;
};

}  // namespace toolkit
