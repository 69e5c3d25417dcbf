/*
 * Mirrors the run's screen into a desktop window and feeds the window's clicks back as taps.
 * update is the only driver. A close asked for in the window stays pending in closing_ until a
 * capture screen exists to take it.
 */
#include "host/screen/LiveWindow.h"

#include "host/run/CaptureScreen.h"
#include "host/run/ScenarioRunner.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/Rendering/ScreenSnapshot.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UIWindow.h"

namespace host {

LiveWindow::LiveWindow(std::unique_ptr<ScreenWindow> window, bool keepStep)
    : keepStep_(keepStep), shown_(std::move(window)) {}

LiveWindow::~LiveWindow() {
    // The queued drawing job holds `this`, so it must finish before renderer_ and shown_ go.
    drawer_.drain();
}

void LiveWindow::begin(platform::UIWindow& window, Clock) {
    window_ = &window;
}

void LiveWindow::update(long frames) {
    if (!window_) return;
    handleInput_();
    // A frame count no newer than the last shown redraws nothing, though input was still handled.
    if (frames <= frames_) return;
    frames_ = frames;
    auto snapshot = platform::ScreenSnapshot::take(*window_);
    if (keepStep_) {
        shown_->show(renderer_.draw(*snapshot), true);
        // Input made while this picture was on screen acts before the run goes on, keeping virtual
        // time in step with the person.
        handleInput_();
        return;
    }
    // Never waits: with room for one job, a picture arriving while another waits is dropped.
    drawer_.post([this, snapshot] { shown_->show(renderer_.draw(*snapshot), false); }, false);
}

void LiveWindow::handleInput_() {
    for (const auto& input : shown_->takeInput()) {
        if (input.kind == ScreenWindow::Input::Kind::close) {
            closing_ = true;
        } else {
            platform::UIEventInjector::tap(window_->shared_from_this(), input.point);
        }
    }
    // closing_ is cleared only once close_ succeeds, so a click on close before the capture screen
    // appears is retried on later updates.
    if (closing_ && close_()) closing_ = false;
}

bool LiveWindow::close_() {
    auto screen = CaptureScreen::of(*window_);
    if (!screen) return false;
    if (ScenarioRunner::perform(ScenarioActionKind::close, *screen)) return true;
    // Covered by an alert or hidden at the end: the window's close still ends the capture.
    if (auto button = screen->closeButton.lock()) screen->closeButtonTapp(*button);
    return true;
}

}  // namespace host
