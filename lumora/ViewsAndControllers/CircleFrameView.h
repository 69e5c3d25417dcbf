#pragma once

#include <functional>
#include <memory>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIView.h"

namespace lumora {

// The overlay that darkens the camera preview everywhere but a round window, with a coloured ring
// around the window. It shows three things: its own background colour over the whole overlay, a
// ring view (a disc of the border colour, as wide as 2 × radius) above it, and a mask on its layer
// (its bounds plus the inner circle, filled even-odd) that cuts the hole of radius
// (radius − borderWidth) through both. Mask and ring are built once, from the constructor's values.
//
// It starts hidden at alpha 0 and fades in and out; a fade returns at once, without calling its
// completion, while another runs, when it may not animate, or when the overlay already stands at
// the target alpha. Layouts name it "CircleFrameView". Main thread only.
class CircleFrameView : public platform::UIView {
  public:
    using Completion = std::function<void(bool finished)>;

    CircleFrameView(platform::CGRect frame, platform::CGFloat radius,
                    platform::CGPoint circleCenter, platform::CGFloat borderWidth,
                    platform::UIColor borderColor, platform::UIColor backgroundColor);
    // From a layout: the view's own attributes only; no mask, no ring, look and touches as given.
    explicit CircleFrameView(platform::NSCoder& coder);
    // Not available: an overlay needs its circle (stops the program).
    explicit CircleFrameView(platform::CGRect frame);

    platform::CGFloat alphaWhenHidden = 0;
    platform::CGFloat alphaWhenShown = 1;
    double hidingTime = 0.3;  // seconds
    double showingTime = 0.6;
    bool canAnimate = true;
    bool isAnimating = false;

    virtual void setInvisible();
    virtual void setVisible();
    // The ring's colour; nothing without a ring.
    virtual void setBorderColor(platform::UIColor color);
    // The ring takes the overlay's background colour with this alpha (cleared when the overlay has
    // no background colour); nothing without a ring.
    virtual void setBorderAlpha(platform::CGFloat alpha);
    virtual void setBackgroundColor(platform::UIColor color);
    // A missing background colour stays missing.
    virtual void setBackgroundAlpha(platform::CGFloat alpha);
    // At once, without animation.
    virtual void setOverallAlpha(platform::CGFloat alpha);
    // Fade to alphaWhenHidden over hidingTime; the overlay stays visible (not hidden) afterwards.
    virtual void hideAnimated(Completion completion = {});
    // Made visible, then a fade to alphaWhenShown over showingTime.
    virtual void showAnimated(Completion completion = {});

  private:
    void setupCircleUI(platform::CGFloat radius, platform::CGPoint circleCenter,
                       platform::CGFloat borderWidth, platform::UIColor borderColor,
                       platform::UIColor backgroundColor);
    void fade_(platform::CGFloat target, double duration, Completion completion);

    std::shared_ptr<platform::UIView> circleBorder;
};

}  // namespace lumora
