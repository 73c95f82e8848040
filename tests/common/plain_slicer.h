// The slicer written plainly from its rules: every description of a channel on its own, sample
// by sample, with no shortcut. The fast slicer (run/slicer.h) must give the same decodes, rows
// and record states; its tests and the slicer's fuzz target compare the two.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "frames/core/rf_analysis.h"
#include "run/core/slicer.h"

// Holds no state between samples but the records' own fields and a three-sample history per
// channel; host_ decodes the frames and writes the rows, and recs_ holds the descriptions of each
// of the four channels.
class PlainSlicer {
 public:
  PlainSlicer(SlicerHost& host, std::array<std::vector<TRXREC>, 4>& recs)
      : host_(host), recs_(recs) {}

  // Stamped into a record's PreambleSample when its preamble matches; Slice itself never advances
  // it.
  std::int64_t SampleCount = 0;
  bool AlwaysHexa = false;
  bool Filter = false;

  void Slice(int channel, int level) {
    if (Filter) {
      // history_ keeps the channel's last three raw levels, newest in bit 0, so the level sliced
      // depends on those three samples and not on this one alone.
      history_[channel] = (history_[channel] * 2 + level) & 7;
      level = (0xE8 >> history_[channel]) & 1;
    }
    std::vector<TRXREC>& list = recs_[channel];
    candidates_.clear();
    if (list.empty()) return;
    const char l = level ? '1' : '0';
    bool end = false;
    for (TRXREC& r : list) {
      // A record's first sample only opens a run and never closes one.
      if (r.LastLevel == -1) r.LastLevel = l;
      if (l == r.LastLevel) {
        ++r.RunLength;
        // A run that reaches Threshold[6] during a capture ends the frame at once, without waiting
        // for the level to change; the capture reset below keeps this from firing again on the
        // following samples.
        if (r.RunLength >= r.Threshold[6] && r.SymbolCount > 0 && r.CaptureState == 1) {
          r.Symbols += std::string(6, l) + ">";
          r.SymbolCount += 7;
          end = true;
        }
      } else {
        const char c = static_cast<char>(r.LastLevel);
        std::string symbols;
        // Example: a run at least Threshold[2] but below Threshold[3] leaves k at 3 and gives
        // three chips of the old level; a run below Threshold[0] gives a glitch '<', and one at or
        // past Threshold[6] gives six chips then '>'.
        if (r.RunLength < r.Threshold[0]) {
          symbols = "<";
        } else {
          int k = 1;
          while (k <= 6 && r.RunLength >= r.Threshold[k]) ++k;
          symbols = std::string(std::min(k, 6), c) + (k > 6 ? ">" : "");
        }
        r.RunLength = 0;
        for (char s : symbols) {
          if (r.CaptureState == 0) {
            // While searching, Symbols is a window of the last PreambleChipCount symbols, so the
            // oldest goes out before the new one comes in.
            if (r.SymbolCount == r.PreambleChipCount) {
              r.Symbols.erase(0, 1);
              --r.SymbolCount;
            }
            r.Symbols += s;
            ++r.SymbolCount;
            std::string inverted = r.PreambleChips;
            for (char& ch : inverted) ch = ch == '0' ? '1' : '0';
            // Coding 2 also accepts the preamble with every chip inverted, but only once the
            // window is full.
            const bool match = r.CodingIndex == 2
                                   ? r.SymbolCount == r.PreambleChipCount &&
                                         (r.Symbols == r.PreambleChips || r.Symbols == inverted)
                                   : r.Symbols == r.PreambleChips;
            if (match) {
              r.CaptureState = 1;
              r.Symbols.clear();
              r.SymbolCount = 0;
              r.PreambleSample = SampleCount;
            }
          } else {
            r.Symbols += s;
            ++r.SymbolCount;
            // A glitch, an over-long run or 1024 symbols closes the capture.
            if (r.SymbolCount >= 1024 || s == '<' || s == '>') end = true;
          }
        }
        r.LastLevel = l;
      }
      if (end) {
        host_.DecodeSymbols(r);
        if (host_.DecodeFrame(r, channel))
          candidates_.push_back({r.ExpectedBits,
                                 r.CodingIndex == 3 ? r.SymbolCount / 3 : r.SymbolCount / 2, "", "",
                                 &r});
        r.CaptureState = 0;
        r.Symbols.clear();
        r.SymbolCount = 0;
      }
    }
    if (candidates_.empty()) return;
    TRXREC* chosen = nullptr;
    // An exact bit count wins at once; otherwise the candidate with the fewest extra bits, from 1
    // to 10, wins, the first one on a tie. A candidate with fewer bits than expected never wins.
    int best = 11;
    for (const TCandidate& c : candidates_) {
      const int d = c.CapturedBits - c.ExpectedBits;
      if (d == 0) {
        chosen = c.Rec;
        break;
      }
      if (d > 0 && d < best) {
        best = d;
        chosen = c.Rec;
      }
    }
    if (chosen) {
      host_.RowChosen(*chosen);
      host_.WriteResultRow(channel, *chosen, true);
    } else if (AlwaysHexa) {
      TRXREC& last = list.back();
      last.RowText = last.RowText.substr(0, last.RowPrefixLength) +
                     "Error=\"(No corresponding description)\" ";
      host_.RowChosen(last);
      host_.WriteResultRow(channel, last, false);
    }
  }

 private:
  SlicerHost& host_;
  std::array<std::vector<TRXREC>, 4>& recs_;
  std::array<int, 4> history_{};
  std::vector<TCandidate> candidates_;
};
