// The run's side of its plug-ins.
#include "session/run_plugin.h"

bool CheckPlugins(const RunPlugins& plugins) {
  for (RunPlugin* p : plugins)
    if (!p->CheckConfiguration()) return false;
  return true;
}

int StartPlugins(const RunPlugins& plugins) {
  // A plug-in's start waits for its device with the message loop running: a second start
  // coming meanwhile (a click, a peer's RUN) is no start, as one while the run starts is not.
  static bool starting = false;
  if (starting) return -1;
  struct Starting {
    Starting() { starting = true; }
    ~Starting() { starting = false; }
  } guard;
  int result = 0;
  for (RunPlugin* p : plugins)
    if ((result = p->ReadSettings()) != 0) break;
  if (result == 0)
    for (RunPlugin* p : plugins)
      if ((result = p->Start()) != 0) break;
  // A refusal leaves nothing open or running behind it.
  if (result != 0) StopPlugins(plugins);
  return result;
}

void StopPlugins(const RunPlugins& plugins) {
  for (RunPlugin* p : plugins) p->Stop();
  for (RunPlugin* p : plugins) p->Release();
}

bool PluginRowGraphical(const RunPlugins& plugins, const std::string& row) {
  for (const RunPlugin* p : plugins)
    if (!p->Graphical() && row.find("Desc=\"" + p->RowDesc()) != std::string::npos) return false;
  return true;
}
