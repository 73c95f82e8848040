// The LF activity monitor's counters and displays.
#include "plugins/sniffer_monitor.h"

namespace plugins {

void SnifferMonitor::Start() {
  // level, lastLevel, width and shown are kept, so the first run after Start is measured against
  // the last level of the previous stream.
  sampleCount_ = 0;
  for (Channel& ch : channels_) {
    ch.highCount = 0;
    ch.runLength = 0;
    ch.meanWidth = 0;
    ch.stability = 0;
    ch.bestWidth = 0;
    ch.bestStability = 0;
  }
}

void SnifferMonitor::Raz() {
  for (Channel& ch : channels_) {
    ch.bestWidth = 0;
    ch.bestStability = 0;
  }
}

bool SnifferMonitor::Sample(std::uint8_t sample) {
  for (int c = 0; c < 4; ++c) {
    Channel& ch = channels_[c];
    // The bit stays unshifted; it is only compared with zero and with lastLevel, which holds the
    // same bit.
    ch.level = sample & (1u << c);
    if (ch.level != 0) ++ch.highCount;
  }
  ++sampleCount_;
  const bool display = sampleCount_ % kDisplayPeriod == 0;
  if (display) {
    for (Channel& ch : channels_) {
      // highCount counts high samples since the last display, so 10000 of 10000 shows H and none
      // shows L.
      ch.shown = ch.highCount == kDisplayPeriod ? 'H' : ch.highCount == 0 ? 'L' : '|';
      ch.highCount = 0;
    }
  }
  for (Channel& ch : channels_) {
    ++ch.runLength;
    if (ch.level == ch.lastLevel) continue;
    ch.lastLevel = ch.level;
    // runLength is the distance between two level changes: a change at sample 10 and the next at
    // 17 give 7. Runs of 3 or fewer, or 100 or more, only restart the count.
    if (ch.runLength > 3 && ch.runLength < 100) {
      ch.width = ch.runLength;
      const std::uint32_t diff =
          ch.width > ch.meanWidth ? ch.width - ch.meanWidth : ch.meanWidth - ch.width;
      if (diff < 3) {
        // The mean is an integer: from mean 10, a width of 11 gives mean 10 and stability 1; a
        // width of 14 would instead reset stability to 0 and the mean to 14.
        ch.meanWidth = (ch.meanWidth + ch.width) / 2;
        if (ch.stability < kMaxStability) ++ch.stability;
        if (ch.stability > ch.bestStability) {
          ch.bestStability = ch.stability;
          ch.bestWidth = ch.meanWidth;
        }
      } else {
        ch.stability = 0;
        ch.meanWidth = ch.width;
      }
    }
    ch.runLength = 0;
  }
  return display;
}

std::string SnifferMonitor::LevelText(int channel) const {
  return std::string(1, channels_[channel].shown);
}

std::string SnifferMonitor::Delta3Text() const {
  const Channel& ch = channels_[2];
  return std::to_string(ch.bestWidth) + " " + std::to_string(ch.bestStability);
}

}  // namespace plugins
