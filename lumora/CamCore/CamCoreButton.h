#pragma once

#include <memory>

#include "lumora/CamCore/CamCoreButtonDelegate.h"
#include "platform/UIKit/UIButton.h"

namespace platform {
class NSCoder;
class Timer;
class UILongPressGestureRecognizer;
}  // namespace platform

namespace lumora {

// A shutter button: a tap asks its delegate for a photo, a long press for a recording that lasts
// as long as the press, optionally cut short by a maximum-duration timer. Layouts name it
// "CamCoreButton". Main thread only.
class CamCoreButton : public platform::UIButton {
  public:
    explicit CamCoreButton(platform::CGRect frame);
    explicit CamCoreButton(platform::NSCoder& coder);

    std::weak_ptr<CamCoreButtonDelegate> delegate;
    // When false, taps and long presses are ignored (a running timer still fires).
    bool buttonEnabled = true;
    // The maximum-duration timer of the running long press.
    std::shared_ptr<platform::Timer> timer;

    virtual void Tap();
    virtual void LongPress(platform::UILongPressGestureRecognizer& recognizer);
    virtual void timerFinished();
    virtual void startTimer();
    virtual void invalidateTimer();
    // Attaches a tap and a long-press recognizer, in that order, with default settings. Called by
    // both constructors, so a subclass's override does not run there.
    virtual void createGestureRecognizers();
};

}  // namespace lumora
