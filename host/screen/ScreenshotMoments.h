#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "host/run/EventLog.h"

namespace host {

// When a run's screenshots are taken, and their names: at each instruction once its fade-in has
// ended, at each alert once it has come in, at each passed test (its mark at full strength), when
// the flash starts and at the end. A name is the scenario time with three decimals and the
// moment, as in 02.350-instruction-SmileInstruction.png, so that a folder lists them in order.
class ScreenshotMoments {
  public:
    // Hears the run's events; any thread.
    void event(const Event& event);
    // On the main thread: the names of the screenshots due at `now` (scenario time). `still`: no
    // presentation or dismissal is under way; `flashShows`: the flash view shows.
    std::vector<std::string> due(double now, bool still, bool flashShows);
    // At the end: the name of the end's screenshot and of every one still waiting for its moment.
    std::vector<std::string> end(double now);

    static std::string fileName(double t, const std::string& moment);

    // An instruction label fades in for this long after its text changes.
    static constexpr double kInstructionFadeIn = 0.15;

  private:
    struct Pending {
        double at;
        bool waitsForStill;
        std::string moment;
    };

    std::mutex mutex_;
    std::vector<Pending> pending_;
    bool flashShowed_ = false;
};

}  // namespace host
