// The EMC and TSTLF side of the run configuration window: the RF dialogs of the phases, their
// preparation at run start and the test-controller link.
#include "runconf/tfrm_run_conf.h"

void TfrmRunConf::butConfPhasexClick(int) {}
void TfrmRunConf::butTSTLFconfigureClick() {}
void TfrmRunConf::butEMCTestClick() {}
void TfrmRunConf::butTSTLFTestClick() {}

bool TfrmRunConf::PrepareEMCPhases() {
  return true;
}
bool TfrmRunConf::PrepareTSTLF() {
  return true;
}

bool TfrmRunConf::OpenControllerPort(int, int) {
  return true;
}
void TfrmRunConf::CloseControllerPort() {}
bool TfrmRunConf::ReadControllerLine() {
  return false;
}
void TfrmRunConf::SendConfigurationFile() {}
void TfrmRunConf::SendInitOk() {}
bool TfrmRunConf::RequestRFOff() {
  return false;
}
bool TfrmRunConf::RequestRFOn() {
  return false;
}
