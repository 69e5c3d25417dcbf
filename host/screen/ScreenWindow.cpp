#include "host/screen/ScreenWindow.h"

#include <SDL2/SDL.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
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

int onXConnectionLost(Display*) {
    displayFailed = true;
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
    Display* display = open ? open(name) : nullptr;
    if (display) XSetIOErrorExitHandler(display, host::onXConnectionLostExit, nullptr);
    return display;
}

namespace host {

struct ScreenWindow::Sdl {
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

bool ScreenWindow::displayAvailable() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

std::unique_ptr<ScreenWindow> ScreenWindow::open(const std::string& title, platform::CGSize size,
                                                 std::string& error) {
    if (!displayAvailable()) {
        error = "no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return nullptr;
    }
    std::unique_ptr<ScreenWindow> window(new ScreenWindow(size));
    window->thread_ = std::thread([raw = window.get(), title] { raw->run_(title); });
    std::unique_lock lock(window->mutex_);
    window->changed_.wait(lock, [&] { return window->started_ || !window->error_.empty(); });
    if (!window->error_.empty()) {
        error = window->error_;
        lock.unlock();
        window->thread_.join();
        return nullptr;
    }
    return window;
}

ScreenWindow::ScreenWindow(platform::CGSize size) : size_(size) {}

ScreenWindow::~ScreenWindow() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void ScreenWindow::run_(std::string title) {
    // Ctrl-C keeps stopping the program as it does without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // SDL's own drawing: a picture of 390 x 844 points needs no OpenGL, whose software fallback
    // (on a virtual display) starts a thread for each core.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    auto sdl = std::make_unique<Sdl>();
    auto failed = [this](const std::string& what) {
        std::lock_guard lock(mutex_);
        error_ = what + " (" + SDL_GetError() + ")";
        changed_.notify_all();
    };
    displayFailed = false;
    sdl->videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (!sdl->videoStarted) return failed("the window cannot be opened");
    // A window that no one can see is no window: the display named cannot be reached.
    if (showsNothing(SDL_GetCurrentVideoDriver())) {
        SDL_SetError("no display can be reached at %s", displayNamed().c_str());
        return failed("the window cannot be opened");
    }
    int width = int(std::lround(size_.width)), height = int(std::lround(size_.height));
    sdl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                   width, height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdl->window) sdl->renderer = SDL_CreateRenderer(sdl->window, -1, 0);
    if (!sdl->renderer) return failed("the window cannot be opened");
    surviveDisplayFailures();
    // Mouse positions arrive in the screen's points, whatever the window's size.
    SDL_RenderSetLogicalSize(sdl->renderer, width, height);
    SDL_SetRenderDrawColor(sdl->renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl->renderer);
    SDL_RenderPresent(sdl->renderer);
    sdl_ = std::move(sdl);
    {
        std::lock_guard lock(mutex_);
        windowId_ = SDL_GetWindowID(sdl_->window);
        started_ = true;
    }
    changed_.notify_all();

    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto picture = std::move(next_);
        next_.reset();
        long handed = handed_;
        lock.unlock();
        if (!lost_) {
            if (picture) present_(*picture);
            handleEvents_();
        }
        // Losing the display is closing the window: the capture ends as the close button ends it.
        if (displayFailed && !lost_) {
            lost_ = true;
            std::lock_guard inputLock(mutex_);
            input_.push_back({Input::Kind::close, {}});
        }
        lock.lock();
        if (picture) ++presented_;
        shown_ = handed;
        changed_.notify_all();
        // Events are polled now and then: SDL wakes no condition variable.
        changed_.wait_for(lock, std::chrono::milliseconds(10),
                          [this] { return stopping_ || next_.has_value(); });
    }
    lock.unlock();
    // Closing a window on a display that failed, SDL waits for the display for good: what it
    // holds is left to the program's end (a program shows one window).
    if (lost_) {
        sdl_.release();
        return;
    }
    sdl_.reset();
}

void ScreenWindow::present_(const platform::ScreenPicture& picture) {
    auto& sdl = *sdl_;
    if (!sdl.texture || sdl.textureWidth != picture.width || sdl.textureHeight != picture.height) {
        if (sdl.texture) SDL_DestroyTexture(sdl.texture);
        // ARGB8888 is the byte order B, G, R, A in memory on the little-endian machines we run on.
        sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                        SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height);
        sdl.textureWidth = picture.width;
        sdl.textureHeight = picture.height;
        SDL_SetTextureScaleMode(sdl.texture, SDL_ScaleModeLinear);
    }
    if (!sdl.texture) return;
    SDL_UpdateTexture(sdl.texture, nullptr, picture.bgra.data(), picture.width * 4);
    SDL_RenderClear(sdl.renderer);
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, nullptr);
    SDL_RenderPresent(sdl.renderer);
}

void ScreenWindow::handleEvents_() {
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
                    pressedAt_ = platform::CGPoint{double(event.button.x), double(event.button.y)};
                }
                break;
            case SDL_MOUSEBUTTONUP: {
                if (event.button.button != SDL_BUTTON_LEFT || !pressedAt_) break;
                platform::CGPoint at{double(event.button.x), double(event.button.y)};
                // A press dragged away is no tap.
                if (std::hypot(at.x - pressedAt_->x, at.y - pressedAt_->y) <= kTapSlop) {
                    heard.push_back({Input::Kind::tap, *pressedAt_});
                }
                pressedAt_.reset();
                break;
            }
            default:
                break;
        }
    }
    if (heard.empty()) return;
    std::lock_guard lock(mutex_);
    input_.insert(input_.end(), heard.begin(), heard.end());
}

void ScreenWindow::show(platform::ScreenPicture picture, bool wait) {
    std::unique_lock lock(mutex_);
    next_ = std::move(picture);
    long handed = ++handed_;
    changed_.notify_all();
    if (wait) changed_.wait(lock, [&] { return shown_ >= handed || stopping_; });
}

std::vector<ScreenWindow::Input> ScreenWindow::takeInput() {
    std::lock_guard lock(mutex_);
    return std::exchange(input_, {});
}

long ScreenWindow::picturesShown() const {
    std::lock_guard lock(mutex_);
    return presented_;
}

}  // namespace host
