#pragma once

#include <functional>

#include "host/run/EventLog.h"

namespace platform {
class UIWindow;
}

namespace host {

// Watches the screen of a run as the person in front of the camera sees it: the video, the
// screenshots, the live window. The run calls it on the main thread except for event(); it only
// reads the window, so a run's exit status, analytics and events stay the same with or without it.
class ScreenObserver {
  public:
    using Clock = std::function<double()>;  // seconds of scenario time

    virtual ~ScreenObserver() = default;

    // Once the host's window shows, before the capture screen is presented.
    virtual void begin(platform::UIWindow& window, Clock clock) = 0;
    // Often (after every block of the main run loop): the camera frames taken so far.
    virtual void update(long frames) = 0;
    // Every event of the run, from any thread, as it is recorded.
    virtual void event(const Event& event) = 0;
    // After the run's end event, while the window still shows what it showed then.
    virtual void end() = 0;
};

}  // namespace host
