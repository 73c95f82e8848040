// The run configuration's side of an EMC or TSTLF run: at its start the phase records are
// prepared from the RUNCONF record, then the test controller's port is opened when the mode's
// "Use RS232 Control" is checked; its stop closes the port again. The run and the run
// configuration window use the same object.
#pragma once

#include <array>

#include "runconf/core/emc_phase.h"

class TestController;
namespace model {
class Configuration;
}

class ControllerRun {
 public:
  // The configuration's RUNCONF record and LF frames are read at each preparation.
  ControllerRun(const model::Configuration& config, TestController& controller);

  // The prepared fields of the four EMC records, or of the TSTLF record, from the RUNCONF
  // record, their RF side as the configuration keeps it. False after one log line, the log
  // window shown, when a value does not convert, is negative or the expectations do not fit;
  // the fields prepared before the fault keep their new values.
  bool PrepareEMCPhases();
  bool PrepareTSTLF();

  // The run start in EMC (4) or TSTLF (5) mode: the phases prepared, then the controller port
  // opened when the mode's "Use RS232 Control" is checked. False when the start must stop (the
  // reason logged or shown). The run stop closes the port again.
  bool StartControllerRun(int mode);
  void StopControllerRun(int mode);

  // The records as the last preparations left them, which a starting run takes for its cycle.
  // They stay from one start to the next: a disabled phase, and a field whose mode is unknown,
  // keep what an earlier preparation gave them. The configuration is not written.
  std::array<TEMCPhase, 4> EMCPhases{};
  std::array<TTSTLFPhase, 4> TSTLFPhases{};

 private:
  const model::Configuration& config_;
  TestController& controller_;
};
