#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "host/run/EventLog.h"

namespace host {

// When a run's screenshots are taken, and their names: at each instruction once it can be read
// and its animation has settled (the instruction shown alone), at each alert once it has come
// in, at each passed test while its mark shows, when the flash starts, and at the end: when the
// screen begins to close (the last moment it shows whole), or when the run ends with it still
// open. A moment's screenshot is taken only while what names it shows: an instruction the
// screen never lets be read alone (its panel hidden, or a newer one come first) and a passed
// test without a mark get none. A name is the scenario time with three decimals (for an
// instruction, when it could first be read) and the moment, as in
// 02.350-instruction-SmileInstruction.png, so that a folder lists them in order.
class ScreenshotMoments {
  public:
    // What the screen shows at a moment, as far as the moments go.
    struct Shown {
        bool still = true;                       // no presentation or dismissal is under way
        bool flash = false;                      // the flash view shows
        bool mark = false;                       // the passed-test mark shows
        std::optional<std::string> instruction;  // the instruction line, when it can be read
        bool settled = true;   // the instruction line's fades and the looks around it are over
        bool closing = false;  // the screen has begun to go (fading out or sliding away)
    };

    // Hears the run's events; any thread.
    void event(const Event& event);
    // On the main thread: the names of the screenshots due at `now` (scenario time).
    std::vector<std::string> due(double now, const Shown& shown);
    // At the end: the name of every screenshot whose moment shows now, and of the end's unless
    // it was taken as the screen began to close; the others are left out.
    std::vector<std::string> end(double now, const Shown& shown);

    static std::string fileName(double t, const std::string& moment);

    // An instruction label fades in for this long after its text changes.
    static constexpr double kInstructionFadeIn = 0.15;

  private:
    enum class Kind { instruction, alert, passed };
    struct Pending {
        Kind kind;
        double at;
        std::string moment;
        std::string text;             // an instruction's
        std::optional<double> since;  // when it first showed
    };
    static bool shows_(const Pending& pending, const Shown& shown);
    static std::string name_(const Pending& pending, double now);

    std::mutex mutex_;
    std::vector<Pending> pending_;
    bool flashShowed_ = false;
    bool endTaken_ = false;
};

}  // namespace host
