// The calculator on the formula of a computed field, per decoded frame.
#include <benchmark/benchmark.h>

#include <string>

#include "calc/calculator.h"

namespace {

Variables DecodedFields() {
  Variables v;
  v.Count = 3;
  v.Name[1] = "P1";
  v.Value[1] = 0x02;
  v.Name[2] = "P2";
  v.Value[2] = 0xA7;
  v.Name[3] = "T";
  v.Value[3] = 87;
  return v;
}

// A pressure from two bytes, masked to 10 bits and scaled, with a temperature correction.
void BM_EvaluateDecoderFormula(benchmark::State& state) {
  const Variables v = DecodedFields();
  for (auto _ : state) {
    std::string text = "((P1*256+P2)&3FFh)*0.1-40+ABS(T-50)/2";
    benchmark::DoNotOptimize(Evaluate(text, v));
  }
}
BENCHMARK(BM_EvaluateDecoderFormula);

// The smallest formula, a single field: what every evaluation costs at least.
void BM_EvaluateOneField(benchmark::State& state) {
  const Variables v = DecodedFields();
  for (auto _ : state) {
    std::string text = "T";
    benchmark::DoNotOptimize(Evaluate(text, v));
  }
}
BENCHMARK(BM_EvaluateOneField);

}  // namespace
