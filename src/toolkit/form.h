// Base of every window of the program: a top-level widget with a name, a caption and the modal
// result that the prompt service's ShowModal returns.
#pragma once

#include <QWidget>
#include <string>
#include <string_view>

class QAbstractButton;
class QEventLoop;
class QPushButton;

namespace toolkit {

// Modal results, numbered as the original toolkit numbered them.
enum ModalResultCode { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// Where a window opens each time it is shown: where it stands, centred on the screen, or
// centred on the main window (on the screen while the main window is hidden).
enum class TPosition { poDesigned, poScreenCenter, poMainFormCenter };

class TForm : public QWidget {
 public:
  TForm(const char* name, std::string_view caption, QWidget* parent = nullptr);
  ~TForm() override;

  void SetCaption(std::string_view caption);
  std::string Caption() const;

  int ModalResult = mrNone;
  TPosition Position = TPosition::poDesigned;
  // Ends a modal show with result r (hides the window).
  void SetModalResult(int r);
  bool InModalLoop() const { return modalLoop_ != nullptr; }

  // The buttons that Enter and Escape click, as the original toolkit's Default and Cancel
  // buttons (a focused default button takes Enter itself). The default button is drawn as one.
  void SetDefaultButton(QPushButton* button);
  void SetCancelButton(QAbstractButton* button) { cancelButton_ = button; }
  // Escape closes a window that has no cancel button (through its close guard).
  bool CloseOnEscape = false;

  // Restores the window to the given size with its frame, title bar included, at the top-left
  // corner of the screen's free area. The window manager frames a new window and restores a
  // maximised one after this: where it then puts the window elsewhere, the window is put back
  // (a few times at most), until it stands there framed and in its normal state.
  void PlaceFrameAtTopLeft(QSize size);
  // Whether that placement still watches the window.
  bool PlacingFrame() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Moves the window to the place the position names, inside the screen's free area.
  void PlaceAt(TPosition position);
  // Moves the window as little as needed to have it inside the screen's free area.
  void KeepOnScreen();

 private:
  friend int RunModalLoop(TForm* form);
  // The free area of the main window's screen (the primary screen without a main window).
  QRect ScreenArea() const;
  void MoveInside(const QRect& area, QPoint topLeft);
  // The top-left placement while it waits for the window system.
  void KeepFrameAtTopLeft();
  void EndFramePlacement();
  void WatchExposure();
  struct TopLeftPlacement {
    int generation = 0;
    int movesLeft = 0;  // 0: none waiting
    QSize size;
    bool awaitNormal = false;  // shown maximised: the window system has yet to restore it
    bool checking = false;     // the last looks are due
  } topLeft_;
  QEventLoop* modalLoop_ = nullptr;
  QAbstractButton* defaultButton_ = nullptr;
  QAbstractButton* cancelButton_ = nullptr;
};

// The window that poMainFormCenter windows open on: the top-level window marked last as the main
// one (the main window marks itself, and takes the mark off when it goes); null without one.
void MarkMainForm(QWidget& form, bool main);
QWidget* MainForm();

// Shows the form application-modal and returns its ModalResult once it is hidden
// (mrCancel when it was closed without one). Used by the prompt service only.
int RunModalLoop(TForm* form);

}  // namespace toolkit
