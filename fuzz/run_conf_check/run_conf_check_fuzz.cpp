// The run configuration's check and the EMC / TSTLF phase records a run start prepares, on any
// texts of their controls: the check says one fault after its header or nothing, and what it
// passes holds (the cyclic frame found by its name, an interframe of one byte, 1 to 100 IDs, the
// XML lines, meter and LSE offset in range); a phase is prepared with a duration and a silence
// that are not negative, or refused with one line naming it; field expectations give one mode
// for each element, or a fault; an edited element reads back as edited.
//
// Input: LF frame items up to an empty line, then one line for each text of the check's inputs
// (flags are lines beginning with '1'), then a phase's controls, then its field expectations
// (elements joined by 0x86).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/fuzz_support.h"
#include "common/lines.h"
#include "frames/core/item_string.h"
#include "frames/core/lf_analysis.h"
#include "runconf/core/emc_phase.h"
#include "runconf/core/run_conf_check.h"
#include "toolkit/core/byte_string.h"

namespace {

struct Reader {
  const std::vector<std::string>& lines;
  std::size_t at = 0;
  std::string Next() { return at < lines.size() ? lines[at++] : std::string(); }
  bool Flag() { return Next().starts_with('1'); }
};

void CheckRunConfiguration(Reader& r, const std::vector<std::string>& items) {
  TLFFrameTable table;
  std::vector<std::string> analysis;
  table.LFConfig(items, DefaultLFChoices(), analysis);
  std::vector<std::string> names;
  for (int i = 0; i < table.LFFrameCount(); ++i)
    names.push_back(table.LFFrameEntryAt(i)->FrameName);

  RunConfInputs in;
  in.broadcast = r.Flag();
  in.individual = r.Flag();
  in.broadcastFrame = r.Next();
  in.individualFrame = r.Next();
  in.on = r.Next();
  in.off = r.Next();
  in.interFrame = r.Next();
  in.ids = r.Next();
  in.csvLines = r.Next();
  in.meterMin = r.Next();
  in.meterMax = r.Next();
  in.lseOffsetOn = r.Flag();
  in.lseOffset = r.Next();
  TCYCLIC cyclic;
  RunConfValues values;
  std::vector<std::string> log;
  const bool ok = ValidateRunConfiguration(in, names, table, cyclic, values, log);
  FUZZ_CHECK(!log.empty() && log[0] == "----- Run configuration -----", "the header");
  FUZZ_CHECK(log.size() == (ok ? 1u : 2u), std::to_string(log.size()) + " log lines");
  if (!ok) {
    FUZZ_CHECK(log[1].starts_with("Error, "), log[1]);
    return;
  }
  if (in.broadcast || in.individual) {
    FUZZ_CHECK(cyclic.FrameIndex >= 0 && cyclic.FrameIndex < static_cast<int>(names.size()) &&
                   names[static_cast<std::size_t>(cyclic.FrameIndex)] == cyclic.FrameName,
               cyclic.FrameName);
    FUZZ_CHECK(cyclic.InterFrame >= 0 && cyclic.InterFrame <= 255, "the interframe");
  }
  if (in.individual) {
    FUZZ_CHECK(cyclic.IdCount >= 1 && cyclic.IdCount <= 100, "the ID count");
    for (int i = 0; i < cyclic.IdCount; ++i) {
      const std::string& id = cyclic.Ids[static_cast<std::size_t>(i)];
      FUZZ_CHECK(!id.empty() && id.find(',') == std::string::npos &&
                     toolkit::TrimBlanks(id).size() == id.size(),
                 id);
    }
  }
  FUZZ_CHECK(values.MaxXmlLines >= 1000 && values.MaxXmlLines <= 100000, "the XML lines");
  FUZZ_CHECK(std::isfinite(values.MeterMin) && std::isfinite(values.MeterMax) &&
                 values.MeterMin != values.MeterMax,
             "the meter's range");
  FUZZ_CHECK(values.LSEOffset >= 0 && values.LSEOffset <= 2000, "the LSE offset");
}

template <class Record>
void CheckFields(Record& record, const std::string& text) {
  record.FieldsText = text;
  std::string fault;
  const bool ok = PrepareFieldExpectations(record, "EMC phase 1", fault);
  FUZZ_CHECK(ok == fault.empty(), fault);
  const std::vector<std::string> elements = SplitText(text, kFieldListSep);
  if (!ok) {
    FUZZ_CHECK(fault.starts_with("Error, EMC phase 1"), fault);
    return;
  }
  FUZZ_CHECK(record.FieldCount == static_cast<int>(elements.size()) &&
                 record.FieldCount <= kMaxFieldExpectations,
             "the field count");
  for (std::size_t j = 0; j < elements.size(); ++j) {
    const std::vector<std::string> cols = ElementColumns(elements[j]);
    if (cols[1][0] != 'T') continue;
    FUZZ_CHECK(record.FieldMode[j] == static_cast<int>(TFieldMode::Tolerance), elements[j]);
    FUZZ_CHECK(std::isfinite(record.FieldExpected[j]) && std::isfinite(record.FieldTolerance[j]),
               elements[j]);
  }
}

void CheckPhase(Reader& r, const std::vector<std::string>& names) {
  TPhaseControls controls;
  controls.enabled = r.Flag();
  controls.duration = r.Next();
  controls.interframe = r.Next();
  controls.silence = r.Next();
  controls.lfFrame = r.Next();
  controls.caption = r.Next();
  controls.rfMode = static_cast<int>(r.Next().size() % 4);
  auto emc = std::make_unique<TEMCPhase>();
  std::string fault;
  const bool ok = PrepareEMCPhaseLF(*emc, 2, controls, names, fault);
  FUZZ_CHECK(ok == fault.empty() && (ok || fault.starts_with("Error, EMC phase 2: ")), fault);
  if (ok) FUZZ_CHECK(emc->DurationS >= 0 && emc->SilenceTenths >= 0, "a negative time");
  auto tstlf = std::make_unique<TTSTLFPhase>();
  fault.clear();
  const bool tstlfOk = PrepareTSTLFLF(*tstlf, controls, names, fault);
  FUZZ_CHECK(tstlfOk == fault.empty() && (tstlfOk || fault.starts_with("Error, TSTLF: ")), fault);
  if (tstlfOk) FUZZ_CHECK(tstlf->DurationS >= 0 && tstlf->SilenceTenths >= 0, "a negative time");
  // The frame is looked up by name (before the numbers in TSTLF, after the duration in EMC).
  for (int i : {ok ? emc->LFFrameIndex : -1, tstlf->LFFrameIndex})
    FUZZ_CHECK(i >= -1 && i < static_cast<int>(names.size()), "the phase's frame");

  const std::string fields = r.Next();
  CheckFields(*emc, fields);
  CheckFields(*tstlf, fields);

  // The dialogs' elements: the defaults prepare as expecting nothing; an edit reads back.
  const std::vector<std::string> defaults = DefaultFieldElements(fields, fields.size() % 2 == 1);
  auto fresh = std::make_unique<TEMCPhase>();
  fresh->FieldsText = JoinText(defaults, kFieldListSep);
  fault.clear();
  if (defaults.size() <= static_cast<std::size_t>(kMaxFieldExpectations))
    FUZZ_CHECK(PrepareFieldExpectations(*fresh, "EMC phase 1", fault), fault);
  const std::string mode = r.Next(), value = r.Next(), tolerance = r.Next(), sent = r.Next();
  for (const std::string& element : defaults) {
    const std::vector<std::string> cols =
        ElementColumns(EditedElement(element, mode, value, tolerance, sent));
    // The dialogs' texts hold no column separator and no line end (which splits a list's text).
    if ((mode + value + tolerance + sent).find_first_of(std::string(";\r\n\0", 4)) !=
            std::string::npos ||
        sent.empty())
      continue;
    FUZZ_CHECK(cols.size() >= 5 && cols[1] == mode && cols[2] == value && cols[3] == tolerance &&
                   cols[4] == sent,
               element);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines = fuzz::Lines(fuzz::Text(data, size), 200);
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < lines.size() && !lines[at].empty() && items.size() < 40) items.push_back(lines[at++]);
  Reader r{lines, at + 1};
  CheckRunConfiguration(r, items);
  std::vector<std::string> names;
  for (const std::string& item : items) names.push_back(GetItemField(item, "Name"));
  CheckPhase(r, names);
  return 0;
}
