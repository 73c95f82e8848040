// The entry points of libtellavix.so: its load and unload, and the one exported function API.
//
// The windows are not created while the library loads: the loader runs this unit's constructor
// under its own lock and possibly before the other units' static objects exist, and a failure
// there could not be told to the host. The load only records the loading thread; the first
// call of API on that thread creates the application object (when the host has none) and the
// windows. A host that exits without unloading runs this unload after Qt's static objects are
// gone: by then the windows have gone at the exit handler Attach registered, and nothing is left.
#include "apidll/api.h"

#include "tellavix/api.h"

// The public header declares the block as void*: a host passes its TellavixApiBlock or a whole
// IpcBlock, both of which begin with the same fields.
extern "C" __attribute__((visibility("default"))) unsigned char API(const char* command,
                                                                    void* block) {
  return api::Call(command, static_cast<IpcBlock*>(block));
}

namespace {

__attribute__((constructor)) void LibraryAttach() {
  api::RecordLoadingThread();
}

__attribute__((destructor)) void LibraryDetach() {
  api::Detach();
}

}  // namespace
