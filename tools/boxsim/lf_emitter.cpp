/*
 * Holds at most one emission as an optional Run and computes every report time from its start,
 * frame, gap and the number of frames already reported, so no timer is kept. Each Start replaces
 * whatever ran before. Stop and End settle a request against the current run. Advance turns the
 * times that have passed into Frame, Finished and Ended events and clears the run once it is over.
 */
#include "lf_emitter.h"

namespace boxsim {

void LfEmitter::StartFrames(TimePoint at, Us frame, Us gap, int count, int ignoredStops) {
  run_ = Run{.carrier = false,
             .start = at,
             .frame = frame,
             .gap = gap,
             .count = count,
             .stopsToIgnore = ignoredStops};
}

void LfEmitter::StartCarrier(TimePoint at, Us duration, int ignoredStops) {
  run_ = Run{.carrier = true,
             .start = at,
             .frame = duration,
             .gap = Us(0),
             .count = 1,
             .stopsToIgnore = ignoredStops};
}

// Each ignored stop uses up one of the counts given at Start. With ignoredStops 2, the first two
// stops return Ignored and the third ends the run.
LfEmitter::Request LfEmitter::Stop() {
  if (!run_) return Request::Idle;
  if (run_->stopsToIgnore > 0) {
    --run_->stopsToIgnore;
    return Request::Ignored;
  }
  run_.reset();
  return Request::Done;
}

LfEmitter::Request LfEmitter::End(TimePoint at) {
  if (!run_) return Request::Idle;
  // A second end request while the frame under way is still running changes nothing.
  if (run_->ending) return Request::Pending;
  // Start of the frame after the reported ones. With frame 10 ms, gap 5 ms and 2 reported, that is
  // start + 30 ms. An earlier time falls in the gap, so the end takes effect at once.
  const TimePoint frameStart = run_->start + run_->done * (run_->frame + run_->gap);
  if (run_->carrier || at < frameStart) {
    run_.reset();
    return Request::Done;
  }
  run_->ending = true;
  return Request::Pending;
}

std::optional<LfEmitter::TimePoint> LfEmitter::Next() const {
  if (!run_) return std::nullopt;
  // End of the next frame. With frame 10 ms, gap 5 ms and done 2, this is start + 30 + 10 = 40 ms.
  // For a carrier, done is 0, so this is start plus its duration.
  return run_->start + (run_->done + 1) * run_->frame + run_->done * run_->gap;
}

// The loop reports every frame that has fallen due, so a call made late catches up on all of them
// in order.
void LfEmitter::Advance(TimePoint now, std::vector<Due>& out) {
  while (run_) {
    const TimePoint at = *Next();
    if (at > now) return;
    if (run_->carrier) {
      out.push_back({at, Event::Finished});
      run_.reset();
      return;
    }
    ++run_->done;
    out.push_back({at, Event::Frame});
    // A pending end reports the frame and then FF at the same instant. A count of 0 never finishes
    // on its own.
    if (run_->ending) {
      out.push_back({at, Event::Ended});
      run_.reset();
    } else if (run_->count != 0 && run_->done == run_->count) {
      out.push_back({at, Event::Finished});
      run_.reset();
    }
  }
}

}  // namespace boxsim
