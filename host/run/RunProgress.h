#pragma once

#include <functional>
#include <mutex>
#include <ostream>

namespace host {

// Shows how far a long run has come, on one line of a terminal that it rewrites: the scenario's
// time reached and the camera frames per second of wall time. It stays quiet for the first
// couple of seconds, so that a short run prints nothing. Safe to call from any thread (a real-time
// run logs events from several).
class RunProgress {
  public:
    using Clock = std::function<double()>;  // seconds of wall time

    // `duration`: the scenario's, shown as the end. Without a clock, the steady clock.
    RunProgress(std::ostream& out, double duration, Clock clock = {});
    ~RunProgress();
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    // Where the run stands: seconds of scenario time, frames taken and, when a video of the screen
    // is made (not negative), pictures encoded so far.
    void update(double scenarioTime, long frames, long pictures = -1);
    // Erases the line, before other output to the same terminal and at the end.
    void clear();

    static constexpr double kQuietFor = 2.0;  // seconds of wall time
    static constexpr double kEvery = 0.5;

  private:
    std::mutex mutex_;
    std::ostream& out_;
    const double duration_;
    const Clock clock_;
    const double start_;
    double shownAt_ = 0;
    bool shown_ = false;
};

}  // namespace host
