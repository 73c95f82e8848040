// The run's pipeline: the acquisition, the decoder and the row writer, which call each other
// directly. What they need of the program around them is the host's; what shows the rows is
// the row writer's view (ResultRows::SetView).
#pragma once

#include <string>

#include "calc/calculator.h"
#include "run/core/decoder.h"
#include "run/core/result_rows.h"
#include "run/core/slicer.h"

struct RowFiles;

class PipelineHost : public RowHost {
 public:
  virtual void Log(const std::string& line) = 0;
  // As SlicerHost::Yield.
  virtual bool Yield() = 0;
  virtual void ScrollGauges() = 0;
  // What became of a row in the result files.
  virtual void RowWritten(const RowFiles& /*files*/) {}

  // The LSE sensor on channel 0 and the supervision, as SlicerHost has them.
  virtual bool LsePresent() const { return false; }
  virtual void LseSample(int /*level*/) {}
  virtual void WriteLseRow() {}
  virtual bool Supervising() const { return false; }
  virtual void SupervisionTick() {}
  virtual int LseHistoryPosition() const { return 0; }
  virtual int LseOffset() const { return 0; }
  virtual LseHistoryEntry LseHistoryAt(int /*index*/) const { return {}; }
  using RowHost::Supervising;
};

class RunPipeline final : public SlicerHost {
 public:
  // The compiled descriptions and the tables their fields name stay the owner's.
  RunPipeline(PipelineHost& host, const RFDescriptions& descriptions);
  RunPipeline(const RunPipeline&) = delete;
  RunPipeline& operator=(const RunPipeline&) = delete;

  Acquisition Acq;
  Variables CalculatorVariables;  // the decoder's: field k in slot k + 1
  FrameDecoder Decoder;
  ResultRows Rows;

  // A row that no description made.
  void WriteEventRow(const EventRow& row);

  // The frame path: the slicer's frames to the decoder, its rows to the row writer.
  void DecodeSymbols(TRXREC& rec) override;
  bool DecodeFrame(TRXREC& rec, int channel) override;
  void RowChosen(TRXREC& rec) override;
  void WriteResultRow(int channel, TRXREC& rec, bool accepted) override;

  // The host's.
  void Log(const std::string& line) override;
  bool Yield() override;
  void ScrollGauges() override;
  bool LsePresent() const override;
  void LseSample(int level) override;
  void WriteLseRow() override;
  bool Supervising() const override;
  void SupervisionTick() override;
  // Logged and written as an event row at the sample where the loss begins.
  void SamplesLost(std::int64_t fromSample, std::int64_t samples) override;
  int LseHistoryPosition() const override;
  int LseOffset() const override;
  LseHistoryEntry LseHistoryAt(int index) const override;

 private:
  PipelineHost& host_;
};
