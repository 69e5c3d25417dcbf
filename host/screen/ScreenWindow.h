#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/Rendering/ScreenPicture.h"

namespace host {

// A desktop window (SDL) that shows pictures of the screen and hears the person's clicks, touches
// and the window's close. It lives on a thread of its own, so that showing a picture never waits
// for the display: a picture not yet shown is replaced by a newer one. Positions are in the
// screen's points, whatever size the window is given. A display that fails the window (the X
// server gone, the window destroyed by another client) closes it: the program goes on.
class ScreenWindow {
  public:
    struct Input {
        enum class Kind { tap, close };
        Kind kind = Kind::tap;
        platform::CGPoint point;  // of a tap
    };

    // Opens a window for a screen of `size` points; nothing, with `error` saying why, when no
    // display can be had.
    static std::unique_ptr<ScreenWindow> open(const std::string& title, platform::CGSize size,
                                              std::string& error);
    // Whether a display seems to be there (a display variable is set).
    static bool displayAvailable();

    ~ScreenWindow();
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    // Any thread. Without `wait`, hands the picture over and returns at once. With it, returns
    // once the picture is on the window and every input that came before is in takeInput(), so
    // that a run in virtual time keeps step with the window.
    void show(platform::ScreenPicture picture, bool wait);
    // The clicks, touches and closes heard since the last call, in order.
    std::vector<Input> takeInput();
    long picturesShown() const;
    // The SDL id of the window (for events made by tests).
    std::uint32_t windowId() const { return windowId_; }

    static constexpr double kTapSlop = 10;  // points a press may move and still be a tap

  private:
    explicit ScreenWindow(platform::CGSize size);
    void run_(std::string title);
    // On the window's thread: turns the events waiting into input.
    void handleEvents_();
    void present_(const platform::ScreenPicture& picture);

    const platform::CGSize size_;
    std::uint32_t windowId_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;
    std::string error_;
    std::optional<platform::ScreenPicture> next_;
    long handed_ = 0;  // pictures handed over
    long shown_ = 0;   // of them, shown (or replaced) and the input before read
    long presented_ = 0;
    std::vector<Input> input_;
    bool stopping_ = false;
    std::optional<platform::CGPoint> pressedAt_;
    bool lost_ = false;  // the display failed: the window's thread no longer uses it
    std::thread thread_;
    // SDL's objects, used on the window's thread only.
    struct Sdl;
    std::unique_ptr<Sdl> sdl_;
};

}  // namespace host
