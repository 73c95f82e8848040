// The program's own windows beside those the library build has too: the IPC simulator, the
// update, the maintenance window and the reprogramming prompt, and the IPC server's set-up.
#include "app/tfrm_debug.h"
#include "app/tfrm_main.h"
#include "maintenance/tfrm_auto_update.h"
#include "maintenance/tfrm_autotests.h"
#include "maintenance/tfrm_reprogramming.h"
#include "run/tfrm_run.h"
#include "toolkit/prompts.h"

namespace {

class Parts final : public ProgramParts {
 public:
  // The record is kept so that the Show and Offer methods can reach these windows later; the
  // autotests window is made before the reprogramming window because the latter is given it.
  void CreateWindows(TfrmMain& main, ProgramWindows& windows) override {
    windows_ = &windows;
    windows.frmDebug = new TfrmDebug(main);
    windows.frmAutoUpdate = new TfrmAutoUpdate();
    windows.frmAutotests = new TfrmAutotests(main.Boards());
    windows.frmReprogramming = new TfrmReprogramming(main.Boards(), *windows.frmAutotests);
    // Both lambdas capture main by reference, so they hold only while the main window lives.
    windows.frmAutoUpdate->RunActive = [&main] {
      return main.Session() && main.Session()->Running;
    };
    // The status is set before close so the shutdown can return it; when the close is refused, it
    // goes back to 0 so a later ordinary quit does not report it.
    windows.frmAutoUpdate->CloseProgram = [&main](int exitStatus) {
      main.ExitStatus = exitStatus;
      if (main.close()) return true;
      main.ExitStatus = 0;
      return false;
    };
  }
  // The windows go in the reverse of their creation, so the reprogramming window, which was given
  // the autotests window, goes first.
  void DestroyWindows(ProgramWindows& windows) override {
    DestroyWindow(windows.frmReprogramming);
    DestroyWindow(windows.frmAutotests);
    DestroyWindow(windows.frmAutoUpdate);
    DestroyWindow(windows.frmDebug);
  }
  void SetUpIpc(TfrmMain& main) override { main.SetUpIpc(); }
  void ShowAutoUpdate() override { windows_->frmAutoUpdate->show(); }
  void ShowAutotests() override { toolkit::ShowModal(windows_->frmAutotests); }
  bool OfferFirmwareUpgrade(int board) override {
    windows_->frmReprogramming->ShowUpgrade(board);
    // The outcome is read from Succeeded once ShowUpgrade has returned.
    return windows_->frmReprogramming->Succeeded;
  }

 private:
  // Null until CreateWindows has run; every Show and Offer method dereferences it.
  ProgramWindows* windows_ = nullptr;  // the main window's
};

}  // namespace

std::unique_ptr<ProgramParts> MakeProgramParts() {
  return std::make_unique<Parts>();
}
