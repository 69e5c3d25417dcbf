#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/run/EventLog.h"
#include "host/scenario/Scenario.h"
#include "lumora/Model/LumoraAnalytics.h"
#include "platform/UIKit/UIImage.h"

namespace lumora {
class LivenessDetectionViewController;
}

namespace host {

class ScreenObserver;

// The program's exit statuses.
enum class ExitStatus { success = 0, badInput = 1, usage = 2, aborted = 3, durationEnded = 4 };

struct RunOptions {
    bool realtime = false;              // the wall clock and real threads instead of virtual time
    std::optional<std::uint64_t> seed;  // for the random source (the random head-turn side)
    EventLog::Listener listener;        // hears each event as it is recorded
    // Hears, on the main thread and often, the scenario time reached and the frames taken so far.
    std::function<void(double scenarioTime, long frames)> progress;
    ScreenObserver* screen = nullptr;  // watches the screen (video, screenshots, window)
    // Records each of the detector's answers as the screen hears it (`faces` events).
    bool logFaces = false;
};

struct RunResult {
    ExitStatus exitStatus = ExitStatus::durationEnded;
    std::string reason;  // "finished", "aborted" or "duration"
    std::vector<Event> events;
    lumora::LumoraAnalytics analytics;  // read at the end of the run
    long framesCaptured = 0;
    long framesHeldPeak = 0;  // the most frames whose pixels were alive at once (drawn scenes)
    // On success: what the host received.
    std::shared_ptr<platform::UIImage> photo;
    std::shared_ptr<platform::UIImage> croppedPhoto;
};

// A run that cannot start: its video file or webcam, or the face detector's model, cannot be read.
// The message names the file or device.
class RunSetupError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Plays a scenario as the host application: sets up the simulated platform (camera permission,
// frames drawn or filmed, the face detector), asks the library for a capture screen, presents it
// full screen and runs until the host is called back or the scenario's duration ends. Each run has
// a platform environment of its own.
class ScenarioRunner {
  public:
    // Throws RunSetupError before the capture starts when its camera or detector cannot be had.
    static RunResult run(const Scenario& scenario, const RunOptions& options = {});

    // What a scenario action does to the screen; answers whether it reached its target (a tap
    // may land on nothing).
    static bool perform(ScenarioActionKind kind, lumora::LivenessDetectionViewController& screen);

    // An action is due this much before its time, so that it comes before any frame captured at
    // the same instant whatever the rounding of the two clocks' sums.
    static constexpr double kActionLead = 1e-6;
};

}  // namespace host
