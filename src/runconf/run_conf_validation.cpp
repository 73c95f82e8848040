// The run configuration check of the window: its controls copied for the check.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

#include "frames/core/item_string.h"
#include "frames/move_item.h"
#include "frames/tfrm_lf_conf.h"
#include "runconf/core/run_conf_check.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/qt_text.h"

bool TfrmRunConf::ValidateRunConfiguration() {
  using toolkit::FromQ;
  RunConfInputs in;
  in.broadcast = rdbLFBrodcast->isChecked();
  in.individual = rdbLFIndividual->isChecked();
  in.broadcastFrame = FromQ(cboBrodcast->currentText());
  in.individualFrame = FromQ(cboIndividual->currentText());
  in.on = FromQ(txtON->text());
  in.off = FromQ(txtOFF->text());
  in.interFrame = FromQ(cboInterFrame->currentText());
  in.ids = FromQ(txtID->text());
  in.csvLines = FromQ(txtCSVLines->text());
  in.meterMin = FromQ(txtMeterMin->text());
  in.meterMax = FromQ(txtMeterMax->text());
  in.lseOffsetOn = chkLSEOffset->isChecked();
  in.lseOffset = FromQ(txtLSEOffset->text());

  RunConfValues values{MaxXmlLines, MeterMin, MeterMax, MeterScale, MeterStep, LSEOffset};
  std::vector<std::string> log;
  const bool ok = ::ValidateRunConfiguration(in, SplitText(ItemNames(frmLFConf->lstFrames), '\n'),
                                             frmLFConf->LFFrameTable, CyclicList, values, log);
  MaxXmlLines = values.MaxXmlLines;
  MeterMin = values.MeterMin;
  MeterMax = values.MeterMax;
  MeterScale = values.MeterScale;
  MeterStep = values.MeterStep;
  LSEOffset = values.LSEOffset;
  for (const std::string& line : log) LogAdd(line);
  return ok;
}
