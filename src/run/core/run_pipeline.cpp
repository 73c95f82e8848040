/*
 * Adapts the slicer's host calls for the run: frames go to the decoder, rows go to the row writer
 * and each row's file outcome goes to the host, and the remaining calls pass straight to the
 * PipelineHost.
 */
#include "run/core/run_pipeline.h"

// Members are built in declaration order, so CalculatorVariables exists before the decoder takes
// it, and Acq gets this pipeline as its host.
RunPipeline::RunPipeline(PipelineHost& host, const RFDescriptions& descriptions)
    : Acq(*this, descriptions),
      Decoder(descriptions.FieldTables, CalculatorVariables),
      Rows(host),
      host_(host) {
  // The lambda reads Acq.SampleCount at each call, so a row's prefix carries the acquisition's
  // sample count at the moment of decoding.
  Decoder.TimePrefix = [this](const TRXREC* rec) { return Rows.TimePrefix(Acq.SampleCount, rec); };
}

void RunPipeline::WriteEventRow(const EventRow& row) {
  host_.RowWritten(Rows.WriteEventRow(row));
}

void RunPipeline::DecodeSymbols(TRXREC& rec) {
  Decoder.DecodeSymbols(rec);
}

bool RunPipeline::DecodeFrame(TRXREC& rec, int channel) {
  // The acquisition sets its candidate index before each decode and each choice, so it is copied
  // in fresh every time.
  Decoder.CurrentCandidate = Acq.CurrentCandidate;
  return Decoder.DecodeFrame(rec, channel);
}

void RunPipeline::RowChosen(TRXREC& rec) {
  Decoder.CurrentCandidate = Acq.CurrentCandidate;
  Decoder.CommitRow(rec);
}

void RunPipeline::WriteResultRow(int channel, TRXREC& rec, bool accepted) {
  host_.RowWritten(Rows.WriteResultRow(channel, rec, accepted));
}

void RunPipeline::Log(const std::string& line) {
  host_.Log(line);
}

bool RunPipeline::Yield() {
  return host_.Yield();
}

void RunPipeline::ScrollGauges() {
  host_.ScrollGauges();
}

bool RunPipeline::LsePresent() const {
  return host_.LsePresent();
}

void RunPipeline::LseSample(int level) {
  host_.LseSample(level);
}

void RunPipeline::WriteLseRow() {
  host_.WriteLseRow();
}

bool RunPipeline::Supervising() const {
  // The cast to const picks the const Supervising overload among the ones that the using
  // declaration joins.
  return static_cast<const PipelineHost&>(host_).Supervising();
}

void RunPipeline::SupervisionTick() {
  host_.SupervisionTick();
}

// The loss is logged and also written as an event row, so the host sees its file outcome through
// RowWritten like any other row.
void RunPipeline::SamplesLost(std::int64_t fromSample, std::int64_t samples) {
  const std::string count = std::to_string(samples);
  const std::string from = FormatRowTime(fromSample * 100);
  host_.Log("ERROR : receive ring overflow, " + count + " samples lost from " + from);
  EventRow row;
  row.RowText = Rows.TimePrefix(fromSample, nullptr);
  AppendAttribute(row.RowText, "Channel", "Reception");
  AppendAttribute(row.RowText, "Desc", "Overflow");
  AppendAttribute(row.RowText, "LostSamples", count);
  AppendAttribute(row.RowText, "LostFrom", from);
  WriteEventRow(row);
}

int RunPipeline::LseHistoryPosition() const {
  return host_.LseHistoryPosition();
}

int RunPipeline::LseOffset() const {
  return host_.LseOffset();
}

LseHistoryEntry RunPipeline::LseHistoryAt(int index) const {
  return host_.LseHistoryAt(index);
}
