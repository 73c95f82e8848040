// The window tests' one RF description, Tpms (preamble AAAh, 9600 bauds, Manchester, the fields
// given: an 8-bit ID by default), chosen for the 433.92 MHz receiver of the run configuration's
// first receiver channel.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <string>

#include "frames/tfrm_rf_conf.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/list_text.h"

// modulation "FSK" or "ASK"; null leaves the channel's as it is.
inline void TpmsOnChannel1(TfrmRFConf& rf, TfrmRunConf& run, const char* modulation = "FSK",
                           const std::string& fields = "ID;8;0;1;;Y;;;") {
  toolkit::SetListItems(rf.lstFrames, {"Name:Tpms\xAC"
                                       "Preamble:AAAh\xAC"
                                       "Baudrate:9600\xAC"
                                       "Coding:0\xAC"
                                       "Fields:" +
                                       fields + "\xAC"});
  run.chk1->setChecked(true);
  run.cbo1->setCurrentText(QStringLiteral("RF 433.92MHz"));
  if (modulation) run.SetModulation(1, modulation);
  toolkit::SetListItems(run.lstFrames1, {"Tpms"});
}
