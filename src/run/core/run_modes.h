// The numbers of the run modes, the acquisition sources and the LF emission states: the main
// window's mode choice, the test controller and the state machine share them.
#pragma once

enum class LFMode : int {
  Manual = 0,
  Script = 1,
  CyclicBroadcast = 2,
  CyclicIndividual = 3,
  EMC = 4,
  TSTLF = 5,
};

// Where the acquisition timer takes its bytes from.
enum class AcquisitionSource : int {
  Live = 0,             // the receive ring
  ReplayRequested = 1,  // the saved acquisition file, at the next drain
  ReplayDone = 2,       // the file was replayed: nothing more is drained until the stop
};

// The states of the LF emission: one set per mode over the run's one state number, so they
// convert to it. Every mode starts at 0.
namespace lf {
enum : int { kStart = 0 };
enum ManualState : int { kManualStart = 0, kManualReady = 1, kManualSending = 2 };
enum ScriptState : int {
  kScriptStart = 0,
  kScriptNextLine = 1,
  kScriptDelay = 2,
  kScriptEmission = 3,
  kScriptEnded = 4,
  kScriptStopRequested = 5,
  kScriptWaitIn = 6,
  kScriptIdStop = 7,
};
// Both cyclic modes: a burst (of one ID in the individual mode), then the OFF time.
enum CyclicState : int {
  kCyclicStart = 0,
  kCyclicOn = 1,
  kCyclicOff = 2,
  kCyclicOnCarrier = 3,  // the broadcast of a carrier
};
}  // namespace lf
