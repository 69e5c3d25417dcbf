#include "host/screen/ScreenWindow.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace host {
namespace {

// Set when the display failed the window: an X error or the connection lost. Xlib's own
// handlers would end the program there and lose the capture; one window at a time uses SDL in
// this program.
std::atomic<bool> displayFailed{false};

int onXError(Display*, XErrorEvent*) {
    displayFailed = true;
    return 0;
}

void onXConnectionLostExit(Display*, void*) {
    // Returning leaves the connection marked broken, its calls doing nothing, and the program
    // going on without its window.
    displayFailed = true;
}

// Set on a window's thread: whether the window gave the display up, the thread left waiting on it.
thread_local const std::atomic<bool>* windowGivenUp = nullptr;

int onXConnectionLost(Display* display) {
    displayFailed = true;
    // A thread the window gave up stays where it is: taken back into the call that waited when
    // the connection broke under it, Xlib unlocks the display twice.
    while (windowGivenUp && *windowGivenUp) ::pause();
    // A connection lost while it is opened has no handler of its own yet.
    XSetIOErrorExitHandler(display, onXConnectionLostExit, nullptr);
    return 0;
}

// Keeps the program alive when the X display fails the window (the server gone, the window
// destroyed by another client).
void surviveDisplayFailures() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onXConnectionLost);
}

// The drivers with which SDL shows a window nowhere, falling back to them without a display.
bool showsNothing(const char* driver) {
    return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// The display variables as set, for a message.
std::string displayNamed() {
    std::string named;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) named += (named.empty() ? "" : ", ") + std::string(name) + "=" + value;
    }
    return named;
}

}  // namespace
}  // namespace host

// Every connection to an X display that the program opens (SDL opens two, and tells of one)
// survives its loss: Xlib's own end, exit(1) from whatever thread finds the connection broken
// (closing it included), would lose the capture.
extern "C" Display* XOpenDisplay(const char* name) {
    using Open = Display* (*)(const char*);
    static const auto open = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "XOpenDisplay"));
    // Lost while it is opened too (a display that stopped answering, then went).
    XSetIOErrorHandler(host::onXConnectionLost);
    Display* display = open ? open(name) : nullptr;
    if (display) XSetIOErrorExitHandler(display, host::onXConnectionLostExit, nullptr);
    return display;
}

namespace host {

namespace {

// SDL's objects, used on the window's thread only.
struct Sdl {
    ~Sdl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        // What SDL set up besides (its hints, the D-Bus connection) goes too: one window at a
        // time uses SDL in this program.
        SDL_Quit();
    }

    bool videoStarted = false;

    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
};

using Clock = std::chrono::steady_clock;

}  // namespace

struct ScreenWindow::State {
    State(platform::CGSize size, double answerLimit)
        : size(size),
          answerLimit(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(answerLimit))) {}

    // The window's thread: opens the window, then shows pictures and hears events until stopped.
    void run(const std::string& title);
    bool openWindow(const std::string& title);
    void handleEvents();
    void present(const platform::ScreenPicture& picture);
    // Marks the thread as waiting on the display from now on, or (false) no more.
    void busy(bool waiting);

    // With the mutex held: whether the display has given no answer within the limit; the first
    // time this is found, the window is closed.
    bool hung();
    // With the mutex held: waits until `done` holds; false, at once, when the display hung.
    template <typename Done>
    bool await(std::unique_lock<std::mutex>& lock, Done done);

    const platform::CGSize size;
    const Clock::duration answerLimit;
    mutable std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex.
    std::uint32_t windowId = 0;
    bool started = false;
    bool finished = false;  // the thread is done with the display
    std::string error;
    std::optional<platform::ScreenPicture> next;
    long handed = 0;  // pictures handed over
    long shown = 0;   // of them, shown (or replaced) and the input before read
    long presented = 0;
    std::vector<Input> input;
    bool stopping = false;
    std::optional<Clock::time_point> busySince;  // the thread waits on the display since
    bool stalled = false;                        // the display gave no answer within the limit
    std::atomic<bool> givenUp{false};            // stalled, for the display's error handler
    // The window's thread's own.
    std::optional<platform::CGPoint> pressedAt;
    bool lost = false;  // the display failed or hung: the thread no longer uses it
    std::unique_ptr<Sdl> sdl;
};

bool ScreenWindow::displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::unique_ptr<ScreenWindow> ScreenWindow::open(const std::string& title, platform::CGSize size,
                                                 std::string& error, double answerLimit) {
    if (!displayAvailable()) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    std::unique_ptr<ScreenWindow> window(
        new ScreenWindow(std::make_shared<State>(size, answerLimit), title));
    auto& state = *window->state_;
    std::unique_lock lock(state.mutex);
    bool answered = state.await(lock, [&] { return state.started || !state.error.empty(); });
    if (!answered) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", answerLimit);
        state.error = "the window cannot be opened (the display at " + displayNamed() +
                      " gives no answer within " + limit + " s)";
    }
    if (!state.error.empty()) {
        error = state.error;
        state.stopping = true;
        return nullptr;  // the destructor leaves a thread that waits on the display
    }
    return window;
}

ScreenWindow::ScreenWindow(std::shared_ptr<State> state, const std::string& title)
    : state_(std::move(state)), thread_([state = state_, title] { state->run(title); }) {}

ScreenWindow::~ScreenWindow() {
    std::unique_lock lock(state_->mutex);
    state_->stopping = true;
    state_->changed.notify_all();
    bool done = state_->await(lock, [this] { return state_->finished; });
    lock.unlock();
    // A thread waiting on a display that gives no answer may never return: it keeps the state
    // it shares to itself.
    done ? thread_.join() : thread_.detach();
}

void ScreenWindow::State::busy(bool waiting) {
    std::lock_guard lock(mutex);
    busySince = waiting ? std::optional(Clock::now()) : std::nullopt;
}

bool ScreenWindow::State::hung() {
    if (!stalled && busySince && Clock::now() - *busySince > answerLimit) {
        stalled = givenUp = true;
        input.push_back({Input::Kind::close, {}});
        changed.notify_all();
    }
    return stalled;
}

template <typename Done>
bool ScreenWindow::State::await(std::unique_lock<std::mutex>& lock, Done done) {
    while (!done()) {
        if (hung()) return false;
        auto deadline = (busySince ? *busySince : Clock::now()) + answerLimit;
        changed.wait_until(lock, deadline + std::chrono::milliseconds(1));
    }
    return true;
}

bool ScreenWindow::State::openWindow(const std::string& title) {
    // Ctrl-C keeps stopping the program as it does without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's own drawing: a picture of 390 x 844 points needs no OpenGL, whose software fallback
    // (on a virtual display) starts a thread for each core.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    auto made = std::make_unique<Sdl>();
    auto failed = [this](const std::string& what) {
        std::lock_guard lock(mutex);
        error = what + " (" + SDL_GetError() + ")";
        changed.notify_all();
        return false;
    };
    displayFailed = false;
    made->videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!made->videoStarted) return failed("the window cannot be opened");
    // A window that no one can see is no window: the display named cannot be reached.
    if (showsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_SetError("no display can be reached at %s", displayNamed().c_str());
        return failed("the window cannot be opened");
    }
    int width = int(std::lround(size.width)), height = int(std::lround(size.height));
    made->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                    width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (made->window) made->renderer = SDL_CreateRenderer(made->window, -1, 0);
    if (!made->renderer) return failed("the window cannot be opened");
    surviveDisplayFailures();
    // Mouse positions arrive in the screen's points, whatever the window's size.
    SDL_RenderSetLogicalSize(made->renderer, width, height);
    SDL_SetRenderDrawColor(made->renderer, 0, 0, 0, 255);
    SDL_RenderClear(made->renderer);
    SDL_RenderPresent(made->renderer);
    sdl = std::move(made);
    std::lock_guard lock(mutex);
    windowId = SDL_GetWindowID(sdl->window);
    started = true;
    changed.notify_all();
    return true;
}

void ScreenWindow::State::run(const std::string& title) {
    windowGivenUp = &givenUp;
    busy(true);
    bool opened = openWindow(title);
    busy(false);
    std::unique_lock lock(mutex);
    while (opened && !stopping) {
        auto picture = std::move(next);
        next.reset();
        long handedNow = handed;
        // Once the display gave no answer, it is not asked again.
        lost = lost || stalled;
        lock.unlock();
        if (!lost) {
            busy(true);
            if (picture) present(*picture);
            handleEvents();
            busy(false);
        }
        // Losing the display is closing the window: the capture ends as the close button ends it.
        if (displayFailed && !lost) {
            lost = true;
            std::lock_guard inputLock(mutex);
            input.push_back({Input::Kind::close, {}});
        }
        lock.lock();
        if (picture) ++presented;
        shown = handedNow;
        changed.notify_all();
        // Events are polled now and then: SDL wakes no condition variable.
        changed.wait_for(lock, std::chrono::milliseconds(10),
                         [this] { return stopping || next.has_value(); });
    }
    lost = lost || stalled;
    lock.unlock();
    // Closing a window on a display that failed, SDL waits for the display for good: what it
    // holds is left to the program's end (a program shows one window).
    if (lost) {
        sdl.release();
    } else {
        busy(true);
        sdl.reset();
        busy(false);
    }
    lock.lock();
    finished = true;
    changed.notify_all();
}

void ScreenWindow::State::present(const platform::ScreenPicture& picture) {
    if (!sdl->texture || sdl->textureWidth != picture.width ||
        sdl->textureHeight != picture.height) {
        if (sdl->texture) SDL_DestroyTexture(sdl->texture);
        // ARGB8888 is the byte order B, G, R, A in memory on the little-endian machines we run on.
        sdl->texture =
            SDL_CreateTexture(sdl->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                              picture.width, picture.height);
        sdl->textureWidth = picture.width;
        sdl->textureHeight = picture.height;
        SDL_SetTextureScaleMode(sdl->texture, SDL_ScaleModeLinear);
    }
    if (!sdl->texture) return;
    SDL_UpdateTexture(sdl->texture, nullptr, picture.bgra.data(), picture.width * 4);
    SDL_RenderClear(sdl->renderer);
    SDL_RenderCopy(sdl->renderer, sdl->texture, nullptr, nullptr);
    SDL_RenderPresent(sdl->renderer);
}

void ScreenWindow::State::handleEvents() {
    SDL_Event event;
    std::vector<Input> heard;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_QUIT:
                heard.push_back({Input::Kind::close, {}});
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    heard.push_back({Input::Kind::close, {}});
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    pressedAt = platform::CGPoint{double(event.button.x), double(event.button.y)};
                }
                break;
            case SDL_MOUSEBUTTONUP: {
                if (event.button.button != SDL_BUTTON_LEFT || !pressedAt) break;
                platform::CGPoint at{double(event.button.x), double(event.button.y)};
                // A press dragged away is no tap.
                if (std::hypot(at.x - pressedAt->x, at.y - pressedAt->y) <= kTapSlop) {
                    heard.push_back({Input::Kind::tap, *pressedAt});
                }
                pressedAt.reset();
                break;
            }
            default:
                break;
        }
    }
    if (heard.empty()) return;
    std::lock_guard lock(mutex);
    input.insert(input.end(), heard.begin(), heard.end());
}

void ScreenWindow::show(platform::ScreenPicture picture, bool wait) {
    auto& state = *state_;
    std::unique_lock lock(state.mutex);
    state.next = std::move(picture);
    long handed = ++state.handed;
    state.changed.notify_all();
    if (wait) state.await(lock, [&] { return state.shown >= handed || state.stopping; });
}

std::vector<ScreenWindow::Input> ScreenWindow::takeInput() {
    std::lock_guard lock(state_->mutex);
    state_->hung();
    return std::exchange(state_->input, {});
}

long ScreenWindow::picturesShown() const {
    std::lock_guard lock(state_->mutex);
    return state_->presented;
}

std::uint32_t ScreenWindow::windowId() const {
    std::lock_guard lock(state_->mutex);
    return state_->windowId;
}

}  // namespace host
