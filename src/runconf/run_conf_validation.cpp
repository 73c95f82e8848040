// The run configuration check of the window: its controls copied for the check.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>

#include "frames/core/item_string.h"
#include "frames/core/rf_analysis.h"
#include "frames/move_item.h"
#include "frames/tfrm_lf_conf.h"
#include "runconf/core/run_conf_check.h"
#include "runconf/run_conf_widgets.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/qt_text.h"

bool TfrmRunConf::ValidateRunConfiguration(const RFDescriptions& compiled, TCYCLIC& cyclic) {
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
                                             frmLFConf->LFFrameTable, cyclic, values, log);
  MaxXmlLines = values.MaxXmlLines;
  MeterMin = values.MeterMin;
  MeterMax = values.MeterMax;
  MeterScale = values.MeterScale;
  MeterStep = values.MeterStep;
  LSEOffset = values.LSEOffset;
  bool named = true;
  if (ok) {
    std::vector<std::string> descriptions;
    const QCheckBox* const checked[4] = {chk1, chk2, chk3, chk4};
    const QListWidget* const lists[4] = {lstFrames1, lstFrames2, lstFrames3, lstFrames4};
    for (int k = 0; k < 4; ++k)
      if (checked[k]->isChecked())
        for (int i = 0; i < lists[k]->count(); ++i)
          descriptions.push_back(FromQ(lists[k]->item(i)->text()));
    named =
        CheckRowNames(descriptions, compiled.RFDescriptionTable, compiled.RFDescriptionCount, log);
  }
  for (const std::string& line : log) LogAdd(line);
  return ok && named;
}
