/*
 * Copies a configuration's records into the run's settings and derives the values the run reads
 * from them. The list sizes are parsed last, so every field is set even when an error text is
 * returned.
 */
#include "run/core/run_settings.h"

#include <algorithm>
#include <optional>

#include "model/configuration.h"
#include "toolkit/core/byte_string.h"

namespace {

// The pieces of the ID list between its commas, blanks taken out: an empty piece ("12AB,,34CD,")
// is no ID, it would let frames without an ID through.
std::vector<std::string> IdList(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  std::vector<std::string> ids;
  // For "12AB,,34CD," the result is "12AB" and "34CD": the empty piece between the commas and the
  // one after the last comma are skipped. Testing pos <= size still takes a last piece that has no
  // comma after it.
  for (std::size_t pos = 0; pos <= text.size();) {
    const std::size_t comma = std::min(text.find(',', pos), text.size());
    if (comma > pos) ids.push_back(text.substr(pos, comma - pos));
    pos = comma + 1;
  }
  return ids;
}

}  // namespace

std::string TakeRunSettings(const model::Configuration& config, RunSettings& s) {
  s.Hardware = config.hardware;
  s.RunConf = config.runConf;
  s.Pwm0 = config.rfFrame.Pwm0;
  s.Pwm1 = config.rfFrame.Pwm1;

  const model::RunConfSettings& c = s.RunConf;
  s.RunMode = static_cast<LFMode>(c.lfMode);
  s.NoFiles = c.noFiles;
  s.IdFilter = c.idFilter == 0 || c.idFilter == 1 ? c.idFilter : 2;
  s.IdFilterList = IdList(c.ids);
  s.AlwaysHexa = c.uncompleted;
  s.TriggerMask = 0x0E;
  if (s.Hardware.chkTriggerChan1) s.TriggerMask &= ~0x02;
  if (s.Hardware.chkTriggerChan2) s.TriggerMask &= ~0x04;
  if (s.Hardware.chkTriggerChan3) s.TriggerMask &= ~0x08;

  const std::optional<std::int32_t> full = toolkit::ParseInteger(c.nFull);
  const std::optional<std::int32_t> datas = toolkit::ParseInteger(c.nDatas);
  s.FullListSize = full.value_or(0);
  s.DataListSize = datas.value_or(0);
  // When both sizes fail, the message names nFull.
  if (!full || !datas)
    return "Error, the list size '" + (full ? c.nDatas : c.nFull) + "' is not a number";
  return {};
}
