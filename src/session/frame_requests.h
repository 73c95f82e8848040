// What the LF sender of the run window's panels is asked to send.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

// What the manual sender is asked to send: the frame, its count and interframe (a data frame),
// its duration (a carrier) and its parameter values, as the manual panel's user typed them or a
// peer or the library sent them. Texts, parsed (and refused) only when the frame is sent.
struct ManualFrameRequest {
  std::vector<std::string> Frames;  // the frames to choose from, as last refilled
  std::string Frame;                // the chosen one; empty for none
  std::string Count;                // "Cont" (continuous) or a number of frames
  std::string Interframe;           // ms
  std::string Duration;             // ms, a carrier's
  std::array<std::string, 3> Parameters{};

  // The chosen frame's place among Frames (the first of that name), or -1.
  int FrameIndex() const {
    for (std::size_t i = 0; i < Frames.size(); ++i)
      if (Frames[i] == Frame) return static_cast<int>(i);
    return -1;
  }
};

// What the EMC pause panel sends between two cycles: the frame, as chosen in the pause panel's
// list (a copy of the manual frames), and its interframe as typed.
struct PauseFrameRequest {
  int FrameIndex = -1;  // in the pause panel's list; -1 for none
  std::string Frame;
  std::string Interframe;  // ms
};
