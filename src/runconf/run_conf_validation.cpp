// The run configuration check of the window, which is the run preparation's.
#include "runconf/tfrm_run_conf.h"
#include "session/run_preparation.h"

bool TfrmRunConf::ValidateRunConfiguration(const RFDescriptions& compiled, TCYCLIC& cyclic,
                                           RunConfValues& values) {
  return run_preparation::ValidateRunConfiguration(config_, lfFrames_, compiled, cyclic, values);
}
