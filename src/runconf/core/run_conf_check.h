// The check of the run configuration before a run, and the values it leaves for the run engine.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

class TLFFrameTable;
struct TRXREC;

// Frame, timing and ID list of the two cyclic modes.
struct TCYCLIC {
  std::string FrameName;
  int FrameIndex = 0;
  int OnMs = 0;
  int OffMs = 0;
  int InterFrame = 0;
  int IdCount = 0;
  std::array<std::string, 100> Ids;
  int IdIndex = 0;
};

// The settings of the run configuration window that the check reads, as texts.
struct RunConfInputs {
  bool broadcast = false;
  bool individual = false;
  std::string broadcastFrame;   // cboBrodcast
  std::string individualFrame;  // cboIndividual
  std::string on;               // txtON, seconds
  std::string off;              // txtOFF, seconds
  std::string interFrame;       // cboInterFrame, ms
  std::string ids;              // txtID
  std::string csvLines;         // txtCSVLines
  std::string meterMin;
  std::string meterMax;
  bool lseOffsetOn = false;  // chkLSEOffset
  std::string lseOffset;     // txtLSEOffset, microseconds
};

struct RunConfValues {
  int MaxXmlLines = -1;
  double MeterMin = 0;
  double MeterMax = 0;
  double MeterScale = 0;
  double MeterStep = 0;
  int LSEOffset = 0;
};

// The "Max XML lines" text as a number of rows, when it is one the check accepts (1000 ..
// 100000). A run reads it again for every row.
std::optional<int> MaxXmlLinesValue(const std::string& text);

// Checks in order and stops at the first fault, which is the one line it adds to log after the
// header. frameNames are the LF frames in list order; table is the LF frame table just analysed.
// Values computed before a fault stay where they were stored.
bool ValidateRunConfiguration(const RunConfInputs& in, const std::vector<std::string>& frameNames,
                              const TLFFrameTable& table, TCYCLIC& cyclic, RunConfValues& values,
                              std::vector<std::string>& log);

// The descriptions a run decodes (as the checked receivers list them): a field or computed field
// whose name cannot name its row attribute (not an XML name, or one the row has already) makes
// every XML reader refuse the row's file. The first such fault is the one line added to log.
// Descriptions not in the table are left to the attribution.
bool CheckRowNames(const std::vector<std::string>& descriptions, const std::vector<TRXREC>& table,
                   int count, std::vector<std::string>& log);
