// The one interface by which a run drives a device beside the boards, and the run's side of it.
// GUI thread only.
#pragma once

#include <string>
#include <vector>

struct EventRow;

class RunPlugin {
 public:
  virtual ~RunPlugin() = default;

  // The check of the configuration before a run, after the boards' own: false refuses the run,
  // with the reason logged. A plug-in that is not enabled passes.
  virtual bool CheckConfiguration() = 0;
  // Every plug-in's settings are read before any device is opened: 0, else the refusal (shown).
  virtual int ReadSettings() = 0;
  // 0 started (or not enabled), else the refusal (shown); the run then stops every plug-in.
  virtual int Start() = 0;
  // One period of the plug-in's own clock during the run: its rows go to the run's row writer.
  virtual void Tick() = 0;
  virtual void Stop() = 0;
  // After every plug-in has stopped: frees what the plug-ins share (the bus library).
  virtual void Release() = 0;
  // Its rows are the plug-in rows whose Desc begins with this.
  virtual std::string RowDesc() const = 0;
  // "Use in graphical views": its rows go to the ID list and the gauges too.
  virtual bool Graphical() const = 0;
  // After the check: the file of its own settings that the run works from, which the results
  // folder keeps a copy of beside the configuration's; empty for none.
  virtual std::string ResultsFile() const { return {}; }
};

// What a plug-in reads of the run and where its rows go: the run session is it.
class PluginRunSide {
 public:
  virtual ~PluginRunSide() = default;
  // The run's sample clock runs (it has taken a sample): a row can be stamped.
  virtual bool Sampling() const = 0;
  // A run is active, starting or stopping: it holds the boards' ports.
  virtual bool RunUnderWay() const = 0;
  // The time attributes that a row of the present moment begins with.
  virtual std::string RowTimePrefix() const = 0;
  virtual void WriteEventRow(const EventRow& row) = 0;
  // The reading typed in the emulation panel for a simulated instrument; whoever reads it
  // clears it.
  virtual std::string& EmulatedReading() = 0;
};

// In the order of the list, which is the order in which they act.
using RunPlugins = std::vector<RunPlugin*>;

bool CheckPlugins(const RunPlugins& plugins);
// 0 when all started, else the first refusal, with every plug-in stopped again; -1, with
// nothing done, inside another start's wait.
int StartPlugins(const RunPlugins& plugins);
void StopPlugins(const RunPlugins& plugins);
// Whether a plug-in row goes into the graphical views: not when its plug-in says no.
bool PluginRowGraphical(const RunPlugins& plugins, const std::string& row);
