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
// The test-bench cycles. A phase start state is followed by its tick state; a disabled phase
// skips from its start state to the next start state.
enum EMCState : int {
  kEMCWaitInit = 0,
  kEMCSendConfig = 1,
  kEMCCalibrationStart = 10,  // 10, 12, 14, 16: start of phase 0..3; 11 .. 17: their ticks
  kEMCCalibrationEnd = 18,
  kEMCWaitTrig = 19,
  kEMCMeasureStart = 20,  // 20 .. 27 as the calibration phases
  kEMCSummary = 28,
  kEMCPauseEnter = 30,
  kEMCPause = 31,
  kEMCRecalibrationBegin = 33,
  kEMCRecalibrationStart = 40,  // 40 .. 47 as the calibration phases
  kEMCRecalibrationEnd = 48,
};
enum TSTLFState : int {
  kTSTLFWaitInit = 0,
  kTSTLFSendConfig = 1,
  kTSTLFWaitTrig = 19,
  kTSTLFMeasureStart = 20,
  kTSTLFMeasureTick = 21,
  kTSTLFSummary = 28,
};
}  // namespace lf
