#pragma once

#include <cstdint>
#include <memory>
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
// server gone, the window destroyed by another client) closes it: the program goes on. So does a
// display that stops answering (its server stopped): a call to it that has not returned within
// the answer limit closes the window, and the window's thread, waiting on the display, is left
// to the program's end.
class ScreenWindow {
  public:
    struct Input {
        enum class Kind { tap, close };
        Kind kind = Kind::tap;
        platform::CGPoint point;  // of a tap
    };

    // Opens a window for a screen of `size` points; nothing, with `error` saying why, when no
    // display can be had, or the display gives no answer within `answerLimit` seconds.
    static std::unique_ptr<ScreenWindow> open(const std::string& title, platform::CGSize size,
                                              std::string& error,
                                              double answerLimit = kAnswerLimit);
    // Whether a display seems to be there (a display variable is set).
    static bool displayAvailable();

    // Waits for the window's thread to close the window, as long as the display answers.
    ~ScreenWindow();
    ScreenWindow(const ScreenWindow&) = delete;
    ScreenWindow& operator=(const ScreenWindow&) = delete;

    // Any thread. Without `wait`, hands the picture over and returns at once. With it, returns
    // once the picture is on the window and every input that came before is in takeInput(), so
    // that a run in virtual time keeps step with the window; or once the display is found to
    // answer no more.
    void show(platform::ScreenPicture picture, bool wait);
    // The clicks, touches and closes heard since the last call, in order; a display that stopped
    // answering is heard as a close.
    std::vector<Input> takeInput();
    long picturesShown() const;
    // The SDL id of the window (for events made by tests).
    std::uint32_t windowId() const;

    static constexpr double kTapSlop = 10;  // points a press may move and still be a tap
    // Seconds a display may take to answer before it is taken for lost.
    static constexpr double kAnswerLimit = 5;

  private:
    // What the window's thread shares with this: it lives as long as either.
    struct State;
    ScreenWindow(std::shared_ptr<State> state, const std::string& title);

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace host
