#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "host/run/CaptureScreen.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "host/screen/LiveWindow.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIWindow.h"

using namespace host;

// These tests need a display: CI runs them under xvfb-run. Without one they are skipped.
namespace {

// The window as a test sees it: opened for the screen, or the reason it cannot be.
std::unique_ptr<ScreenWindow> openWindow(std::string& why) {
    return ScreenWindow::open("test", platform::UIWindow::screenBounds().size, why);
}

// Presses and releases the left button at `point` (in the screen's points), as SDL hears a click.
void click(const ScreenWindow& window, platform::CGPoint point) {
    for (auto type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = window.windowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = int(point.x);
        event.button.y = int(point.y);
        SDL_PushEvent(&event);
    }
}

void closeWindow(const ScreenWindow& window) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = window.windowId();
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
}

// Tells the run's window, once the screen is presented.
class PresentedWindow : public ScreenObserver {
  public:
    explicit PresentedWindow(ScreenObserver& inner) : inner_(inner) {}
    void begin(platform::UIWindow& window, Clock clock) override {
        window_ = &window;
        inner_.begin(window, std::move(clock));
    }
    void update(long frames) override { inner_.update(frames); }
    void event(const Event& event) override {
        if (event.name == "testsEnabled" && onTestsEnabled) onTestsEnabled(*window_);
        inner_.event(event);
    }
    void end() override { inner_.end(); }

    std::function<void(platform::UIWindow&)> onTestsEnabled;

  private:
    ScreenObserver& inner_;
    platform::UIWindow* window_ = nullptr;
};

}  // namespace

TEST(ScreenWindowTest, ShowsTheScreenAndClosingOrAClickOnTheCloseButtonEndsTheCapture) {
    auto scenario =
        ScenarioParser::parseFile(std::string(LUMORA_EXAMPLES_DIR) + "/smile-and-left-turn.json");
    ASSERT_TRUE(scenario) << scenario.error;
    enum class Way { clickCloseButton, closeWindow };
    for (auto way : {Way::clickCloseButton, Way::closeWindow}) {
        std::string why;
        auto shown = openWindow(why);
        if (!shown) GTEST_SKIP() << "no display: " << why;
        ScreenWindow& window = *shown;
        LiveWindow live(std::move(shown), true);
        PresentedWindow watcher(live);
        watcher.onTestsEnabled = [&](platform::UIWindow& screenWindow) {
            if (way == Way::closeWindow) return closeWindow(window);
            auto screen = CaptureScreen::of(screenWindow);
            auto button = screen ? screen->closeButton.lock() : nullptr;
            ASSERT_TRUE(button);
            auto bounds = button->bounds();
            click(window, button->convert({bounds.midX(), bounds.midY()}, &screenWindow));
        };
        RunOptions options;
        options.screen = &watcher;
        auto result = ScenarioRunner::run(*scenario.scenario, options);
        EXPECT_EQ(result.exitStatus, ExitStatus::aborted) << int(way);
        EXPECT_GT(window.picturesShown(), 30) << "the pictures until the tests were enabled";
    }
}
