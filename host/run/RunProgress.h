#pragma once

#include <ostream>

#include "host/run/ProgressLine.h"

namespace host {

// Shows how far a long run has come on a terminal's progress line (ProgressLine): the scenario's
// time reached and the camera frames per second of wall time. Safe to call from any thread (a
// real-time run logs events from several).
class RunProgress {
  public:
    using Clock = ProgressLine::Clock;

    // `duration`: the scenario's, shown as the end. Without a clock, the steady clock.
    RunProgress(std::ostream& out, double duration, Clock clock = {});

    // Where the run stands: seconds of scenario time, frames taken and, when a video of the screen
    // is made (not negative), pictures encoded so far.
    void update(double scenarioTime, long frames, long pictures = -1);
    // Erases the line, before other output to the same terminal and at the end.
    void clear();

  private:
    ProgressLine line_;
    const double duration_;
};

}  // namespace host
