#pragma once

#include <memory>

#include "host/run/ScreenObserver.h"
#include "host/screen/BackgroundWorker.h"
#include "host/screen/ScreenWindow.h"
#include "platform/Rendering/ScreenRenderer.h"

namespace host {

// Shows a run's screen in a desktop window at the camera's rate, and makes the person's clicks
// taps on the screen at that point (through the platform's hit-testing, so the close button and
// an alert's buttons work); closing the window is the close button. In real time the pictures are
// drawn on a thread of their own and one that cannot keep up is skipped, so the window never holds
// up the camera or the detector. A run in virtual time keeps step with the window instead: each
// picture is shown, and the input that came before it handled, before the run goes on.
class LiveWindow : public ScreenObserver {
  public:
    LiveWindow(std::unique_ptr<ScreenWindow> window, bool keepStep);
    ~LiveWindow() override;

    void begin(platform::UIWindow& window, Clock clock) override;
    void update(long frames) override;
    void event(const Event&) override {}
    void end() override {}

    ScreenWindow& window() { return *shown_; }

    // The window shows the screen's points one to one.
    static constexpr double kScale = 1;

  private:
    void handleInput_();
    // Taps the close button, or ends the capture as it would when an alert covers it; false
    // while no capture screen shows yet.
    bool close_();

    const bool keepStep_;
    std::unique_ptr<ScreenWindow> shown_;
    platform::UIWindow* window_ = nullptr;
    long frames_ = 0;
    bool closing_ = false;
    platform::ScreenRenderer renderer_{kScale};  // the drawing thread's (or, keeping step, main's)
    BackgroundWorker drawer_{1};
};

}  // namespace host
