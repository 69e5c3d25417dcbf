#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "host/run/CaptureScreen.h"
#include "host/run/ScenarioRunner.h"
#include "host/scenario/ScenarioParser.h"
#include "host/screen/LiveWindow.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIWindow.h"

// Last: its macros (None, Status …) would clash with the names above.
#include <X11/Xlib.h>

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

// Sets an environment variable (or unsets it, given nothing) for as long as it lives.
class Variable {
  public:
    Variable(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* was = std::getenv(name)) was_ = was;
        value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
    }
    ~Variable() { was_ ? ::setenv(name_, was_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> was_;
};

// An X server of the test's own (Xvfb), which the test may take away; absent without Xvfb.
class OwnServer {
  public:
    OwnServer() {
        int ready[2];
        if (::pipe(ready) != 0) return;
        std::string fd = std::to_string(ready[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", nullptr};
        if (::posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = 0;
        }
        ::close(ready[1]);
        // Xvfb writes its display's number once it takes connections.
        char c;
        while (pid_ && ::read(ready[0], &c, 1) == 1 && c != '\n') number_ += c;
        ::close(ready[0]);
        if (number_.empty()) stop();
    }
    ~OwnServer() { stop(); }

    // Its display (":N"), or empty when it could not be started.
    std::string display() const { return number_.empty() ? "" : ":" + number_; }
    void stop() {
        if (!pid_) return;
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = 0;
    }

    // Stops the server where it is (SIGSTOP): it keeps its connections and answers none.
    void freeze() {
        if (pid_) ::kill(pid_, SIGSTOP);
    }

  private:
    pid_t pid_ = 0;
    std::string number_;
};

bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Destroys every window on `display` from a client of its own, as another program may.
void destroyWindowsOn(const std::string& display) {
    Display* other = XOpenDisplay(display.c_str());
    if (!other) return;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(other, DefaultRootWindow(other), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) XDestroyWindow(other, children[i]);
    if (children) XFree(children);
    XSync(other, False);
    XCloseDisplay(other);
}

}  // namespace

// A display variable naming no server: SDL would fall back to a window shown nowhere.
TEST(ScreenWindowTest, ADisplayThatCannotBeReachedGivesNoWindow) {
    Variable display("DISPLAY", ":9393");
    Variable wayland("WAYLAND_DISPLAY", std::nullopt);
    std::string why;
    EXPECT_EQ(openWindow(why), nullptr);
    EXPECT_EQ(why, "the window cannot be opened (no display can be reached at DISPLAY=:9393)");
}

// The X server gone, or the window destroyed by another program: the capture ends as closing the
// window ends it, and the program goes on (to write its results). Each in a process of its own,
// which keeps what SDL held on the failed display to its end.
TEST(ScreenWindowTest, LosingTheDisplayEndsTheCaptureAsClosingTheWindowDoes) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no Xvfb to start";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto scenario =
        ScenarioParser::parseFile(std::string(LUMORA_EXAMPLES_DIR) + "/smile-and-left-turn.json");
    ASSERT_TRUE(scenario) << scenario.error;
    enum class Loss { serverGone, windowDestroyed };
    for (auto loss : {Loss::serverGone, Loss::windowDestroyed}) {
        auto lose = [&] {
            OwnServer server;
            Variable display("DISPLAY", server.display());
            Variable wayland("WAYLAND_DISPLAY", std::nullopt);
            std::string why;
            auto shown = openWindow(why);
            if (!shown) return false;
            LiveWindow live(std::move(shown), true);
            PresentedWindow watcher(live);
            watcher.onTestsEnabled = [&](platform::UIWindow&) {
                loss == Loss::serverGone ? server.stop() : destroyWindowsOn(server.display());
            };
            RunOptions options;
            options.screen = &watcher;
            return ScenarioRunner::run(*scenario.scenario, options).exitStatus ==
                   ExitStatus::aborted;
        };
        EXPECT_EXIT(std::_Exit(lose() ? 0 : 1), ::testing::ExitedWithCode(0), "") << int(loss);
    }
}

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

// A display that stops answering (its X server stopped) is lost: stopped before the window opens,
// the window cannot be opened, naming the display; stopped during a run, kept in step with the
// window or not, the capture ends as closing the window ends it, and the window goes without
// waiting for the display. The answer limit is set small here. Each in a process of its own,
// which keeps the window's thread, waiting on the stopped display, to its end.
TEST(ScreenWindowTest, ADisplayThatStopsAnsweringIsLost) {
    if (!onPath("Xvfb")) GTEST_SKIP() << "no Xvfb to start";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Generous enough for a loaded machine's window to open in.
    constexpr double kLimit = 2;
    auto before = [] {
        OwnServer server;
        Variable display("DISPLAY", server.display());
        Variable wayland("WAYLAND_DISPLAY", std::nullopt);
        server.freeze();
        std::string why;
        auto shown =
            ScreenWindow::open("test", platform::UIWindow::screenBounds().size, why, kLimit);
        return !shown && why == "the window cannot be opened (the display at DISPLAY=" +
                                    server.display() + " gives no answer within 2 s)";
    };
    EXPECT_EXIT(std::_Exit(before() ? 0 : 1), ::testing::ExitedWithCode(0), "");

    auto scenario =
        ScenarioParser::parseFile(std::string(LUMORA_EXAMPLES_DIR) + "/smile-and-left-turn.json");
    ASSERT_TRUE(scenario) << scenario.error;
    for (bool realtime : {false, true}) {
        auto during = [&] {
            OwnServer server;
            Variable display("DISPLAY", server.display());
            Variable wayland("WAYLAND_DISPLAY", std::nullopt);
            std::string why;
            auto shown =
                ScreenWindow::open("test", platform::UIWindow::screenBounds().size, why, kLimit);
            if (!shown) return false;
            {
                LiveWindow live(std::move(shown), !realtime);
                PresentedWindow watcher(live);
                watcher.onTestsEnabled = [&](platform::UIWindow&) { server.freeze(); };
                RunOptions options;
                options.screen = &watcher;
                options.realtime = realtime;
                if (ScenarioRunner::run(*scenario.scenario, options).exitStatus !=
                    ExitStatus::aborted) {
                    return false;
                }
            }
            return true;  // the window went without waiting for the display
        };
        EXPECT_EXIT(std::_Exit(during() ? 0 : 1), ::testing::ExitedWithCode(0), "") << realtime;
    }
}
