// Timing of the Tx board's LF output: one burst of frames or one carrier at a time, and the
// moments at which the board reports a frame emitted (FE) and the end (FF). No clock: every
// call gets the time it stands for, and Advance must have been called up to that time first.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace boxsim {

class LfEmitter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using Us = std::chrono::microseconds;

  enum class Event {
    Frame,     // a frame emitted: FE
    Finished,  // the last frame of a finite burst, or the carrier's time: FF
    Ended,     // the frame under way when the PC asked for the end is done: FF
  };
  struct Due {
    TimePoint at;
    Event event;
  };
  enum class Request {
    Idle,     // nothing runs: nothing to answer
    Ignored,  // the board let a stop go by
    Done,     // over now: answered FF
    Pending,  // over at the end of the frame under way
  };

  // count frames (0 = until stopped), each lasting frame and followed by gap.
  void StartFrames(TimePoint at, Us frame, Us gap, int count, int ignoredStops);
  void StartCarrier(TimePoint at, Us duration, int ignoredStops);
  // The stop command (00): at once, unless the board still has stops to ignore.
  Request Stop();
  // The end command (FF): a frame under way is emitted to its end first; between frames and on
  // a carrier the end is at once.
  Request End(TimePoint at);
  // Another command: the board drops the emission without a word.
  void Abort() { run_.reset(); }

  bool Running() const { return run_.has_value(); }
  std::optional<TimePoint> Next() const;
  // Appends what fell due up to now, in order.
  void Advance(TimePoint now, std::vector<Due>& out);

 private:
  struct Run {
    bool carrier;
    TimePoint start;
    Us frame, gap;
    int count;
    std::int64_t done = 0;  // frames reported; a continuous burst may run for days
    bool ending = false;
    int stopsToIgnore;
  };
  std::optional<Run> run_;
};

}  // namespace boxsim
