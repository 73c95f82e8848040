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

template <class T>
void Destroy(T*& global) {
  if (!global) return;
  global->close();
  delete global;
  global = nullptr;
}

class Parts final : public ProgramParts {
 public:
  void CreateWindows(TfrmMain& main) override {
    frmDebug = new TfrmDebug();
    frmAutoUpdate = new TfrmAutoUpdate();
    frmAutotests = new TfrmAutotests();
    frmReprogramming = new TfrmReprogramming();
    frmAutoUpdate->RunActive = [] { return frmRun && frmRun->Running; };
    frmAutoUpdate->CloseProgram = [&main] { return main.close(); };
  }
  void DestroyWindows() override {
    Destroy(frmDebug);
    Destroy(frmReprogramming);
    Destroy(frmAutotests);
    Destroy(frmAutoUpdate);
  }
  void SetUpIpc(TfrmMain& main) override { main.SetUpIpc(); }
  void ShowAutoUpdate() override { frmAutoUpdate->show(); }
  void ShowAutotests() override { toolkit::ShowModal(frmAutotests); }
  bool OfferFirmwareUpgrade(int board) override {
    frmReprogramming->ShowUpgrade(board);
    return frmReprogramming->Succeeded;
  }
};

}  // namespace

std::unique_ptr<ProgramParts> MakeProgramParts() {
  return std::make_unique<Parts>();
}
