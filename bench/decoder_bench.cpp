// Decoding one captured frame of a ten-field description: chips to bits, then the row.
#include <benchmark/benchmark.h>

#include <string>

#include "calc/calculator.h"
#include "run/core/decoder.h"

namespace {

// One row of the description's field table. Status is the only field with table 0, and
// DecodeTyreFrames fills tables.Lists[0] for it. Every other field has -1.
struct Field {
  const char* name;
  int size;
  const char* unit;
  double resolution, offset;
  char display;
  int table;
};

// A tyre sensor telegram: ID, status, pressure, temperature, battery, counters and a CRC-8.
const Field kFields[] = {
    {"ID", 32, "", 1, 0, 'Y', -1},        {"Status", 4, "", 1, 0, 'N', 0},
    {"Mode", 4, "", 1, 0, 'N', -1},       {"Pressure", 8, "bar", 0.02, 0, 'P', -1},
    {"Temp", 8, "degC", 1, -50, 'Y', -1}, {"Battery", 8, "V", 0.02, 1.5, 'Y', -1},
    {"Counter", 8, "", 1, 0, 'N', -1},    {"Accel", 12, "g", 0.1, -200, 'N', -1},
    {"Spare", 4, "", 1, 0, 'N', -1},      {"CRC", 8, "", 1, 0, 'N', -1},
};

// Writes the low `size` bits of value, most significant first, and drops any higher bits: Bits(5,
// 4) gives "0101". The widest value used, Bits(2000, 12), fits because 2000 < 4096.
std::string Bits(unsigned value, int size) {
  std::string bits;
  for (int b = size - 1; b >= 0; --b) bits += (value >> b) & 1 ? '1' : '0';
  return bits;
}

TRXREC TyreDescription(bool computed) {
  TRXREC rec;
  rec.DescriptionName = "TPMS";
  rec.ProcessingLetters = "egi";
  rec.FieldCount = 10;
  for (int i = 0; i < 10; ++i) {
    const Field& f = kFields[i];
    rec.FieldName[i] = f.name;
    rec.FieldSize[i] = f.size;
    rec.FieldUnit[i] = f.unit;
    rec.FieldResolution[i] = f.resolution;
    rec.FieldOffset[i] = f.offset;
    rec.FieldDisplay[i] = f.display;
    rec.FieldTable[i] = f.table;
  }
  rec.CksEnabled = true;
  rec.CksMethod = 2;
  rec.CrcSize = 8;
  rec.CrcPoly = 0x07;
  rec.DataMask = std::string(22, 'F') + std::string(50, '0');
  // The computed field adds one formula, Pressure*100, which is evaluated for every decoded frame.
  if (computed) {
    rec.HasComputed = true;
    rec.ComputedCount = 1;
    rec.ComputedName[0] = "PressureKPa";
    rec.ComputedFormula[0] = "Pressure*100";
    rec.ComputedUnit[0] = "kPa";
    rec.ComputedDisplay[0] = 'N';
  }
  return rec;
}

std::string TyreChips() {
  // One value per field of kFields, in the same order and at the same sizes. That makes
  // 32+4+4+8+8+8+8+12+4+8 = 96 bits, and each byte-sized value, such as Pressure 120, fits in its
  // 8 bits.
  const std::string bits = Bits(0x1A2B3C4D, 32) + Bits(1, 4) + Bits(2, 4) + Bits(120, 8) +
                           Bits(75, 8) + Bits(80, 8) + Bits(17, 8) + Bits(2000, 12) + Bits(0, 4) +
                           Bits(0x5C, 8);
  std::string chips;
  // Each bit becomes two chips with a transition, 1 as "10" and 0 as "01", so the 96 bits give 192
  // chips plus the closing one, 193 in all.
  for (char b : bits) chips += b == '1' ? "10" : "01";
  return chips + "1";  // the chip after the frame
}

void DecodeTyreFrames(benchmark::State& state, bool computed) {
  TABLE_FIELD tables;
  tables.Lists[0] = {"OK", "Learn", "Low battery", "Fault"};
  Variables variables;
  FrameDecoder dec(tables, variables);
  // A fixed prefix, so every frame's row starts with the same time attributes.
  dec.TimePrefix = [](const TRXREC*) {
    return std::string("_RTime=\"1234.560\" _ATime=\"10/2/2013 10:51:58 PM\" _PTime=\"1234.450\" ");
  };
  // Index 1 is the receiver that DecodeFrame(rec, 1) names.
  dec.Settings.ReceiverNames[1] = "RF 433.92MHz";
  TAlertState alert;
  alert.Active = true;
  dec.AlertState = &alert;
  TRXREC rec = TyreDescription(computed);
  const std::string chips = TyreChips();
  for (auto _ : state) {
    // Symbols is set again on each pass, so every iteration decodes the same chips whatever
    // DecodeSymbols leaves in rec.
    rec.Symbols = chips;
    dec.DecodeSymbols(rec);
    benchmark::DoNotOptimize(dec.DecodeFrame(rec, 1));
  }
  // kIsRate divides the iteration count by the elapsed time, which gives frames per second.
  state.counters["frames/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DecodeFrame(benchmark::State& state) {
  DecodeTyreFrames(state, false);
}
BENCHMARK(BM_DecodeFrame);

// The same with one computed field, which adds a calculator evaluation per frame.
void BM_DecodeFrameWithComputedField(benchmark::State& state) {
  DecodeTyreFrames(state, true);
}
BENCHMARK(BM_DecodeFrameWithComputedField);

}  // namespace
