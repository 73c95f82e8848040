// The run configuration check of the window: its settings copied for the check.
#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "frames/core/rf_analysis.h"
#include "model/configuration.h"
#include "model/run_conf_settings.h"
#include "runconf/core/run_conf_check.h"
#include "runconf/tfrm_run_conf.h"
#include "toolkit/column_list_box.h"
#include "toolkit/core/hooks.h"
#include "toolkit/qt_text.h"

bool TfrmRunConf::ValidateRunConfiguration(const RFDescriptions& compiled, TCYCLIC& cyclic,
                                           RunConfValues& values) {
  const model::RunConfSettings& s = Settings();
  RunConfInputs in;
  in.broadcast = s.lfMode == static_cast<int>(model::RunConfLFMode::Broadcast);
  in.individual = s.lfMode == static_cast<int>(model::RunConfLFMode::Individual);
  in.broadcastFrame = s.broadcastFrame;
  in.individualFrame = s.individualFrame;
  in.on = s.on;
  in.off = s.off;
  in.interFrame = s.interFrame;
  in.ids = s.ids;
  in.csvLines = s.maxXml;
  in.meterMin = s.meterMin;
  in.meterMax = s.meterMax;
  in.lseOffsetOn = s.lseOffsetOn;
  in.lseOffset = s.lseOffset;

  std::vector<std::string> log;
  const bool ok = ::ValidateRunConfiguration(in, SplitText(ItemNames(config_.lfConf.Frames), '\n'),
                                             lfFrames_, cyclic, values, log);
  bool named = true;
  if (ok) {
    std::vector<std::string> descriptions;
    for (const model::RunConfSettings::Receiver& r : s.receivers)
      if (r.checked)
        descriptions.insert(descriptions.end(), r.descriptions.begin(), r.descriptions.end());
    named =
        CheckRowNames(descriptions, compiled.RFDescriptionTable, compiled.RFDescriptionCount, log);
  }
  for (const std::string& line : log) LogAdd(line);
  return ok && named;
}
