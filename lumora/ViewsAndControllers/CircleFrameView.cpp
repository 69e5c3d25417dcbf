/*
 * An overlay that covers everything with its background colour except a circular window, whose rim
 * shows as a coloured ring. setupCircleUI builds it once: a layer mask with an even-odd hole and a
 * disc subview for the rim. The view starts hidden and transparent; showAnimated and hideAnimated
 * fade it through fade_, which shares the isAnimating flag with them so fades never overlap.
 */
#include "lumora/ViewsAndControllers/CircleFrameView.h"

#include <numbers>

#include "platform/Foundation/Print.h"
#include "platform/QuartzCore/CAShapeLayer.h"
#include "platform/UIKit/UIBezierPath.h"
#include "platform/UIKit/UIViewRegistry.h"

namespace lumora {

using platform::CGFloat;
using platform::UIColor;

namespace {
// Registers the type under its name with the view registry during static initialisation.
const platform::UIViewRegistry::Registrar<CircleFrameView> registrar("CircleFrameView");
}  // namespace

CircleFrameView::CircleFrameView(platform::CGRect frame, CGFloat radius,
                                 platform::CGPoint circleCenter, CGFloat borderWidth,
                                 UIColor borderColor, UIColor backgroundColor)
    : UIView(frame) {
    setupCircleUI(radius, circleCenter, borderWidth, borderColor, backgroundColor);
    // Starts hidden and at alpha 0, so it is first seen through showAnimated or explicit
    // setVisible and setOverallAlpha calls.
    setInvisible();
    alpha = 0;
    isUserInteractionEnabled = false;  // touches reach the views below
}

// Builds no circle: circleBorder stays unset, which is why the border setters check it.
CircleFrameView::CircleFrameView(platform::NSCoder& coder) : UIView(coder) {}

CircleFrameView::CircleFrameView(platform::CGRect frame) : UIView(frame) {
    platform::fatalError("CircleFrameView(frame:) is not available: give the circle as well");
}

void CircleFrameView::setupCircleUI(CGFloat radius, platform::CGPoint circleCenter,
                                    CGFloat borderWidth, UIColor borderColor,
                                    UIColor backgroundColor) {
    auto mask = std::make_shared<platform::CAShapeLayer>();
    platform::UIBezierPath path(bounds());
    // Even-odd filling makes this circle a hole in the bounds rectangle. Example: radius 100 and
    // border 4 cut a hole of radius 96, so only a 4-wide ring of the 200-wide rim disc stays
    // visible.
    path.addArc(circleCenter, radius - borderWidth, 0, 2 * std::numbers::pi, true);
    mask->path = path.cgPath;
    mask->fillRule = platform::kCAFillRuleEvenOdd;
    layer()->mask = mask;
    clipsToBounds = true;
    this->backgroundColor = backgroundColor;

    circleBorder = std::make_shared<UIView>(
        platform::CGRect(circleCenter.x - radius, circleCenter.y - radius, 2 * radius, 2 * radius));
    circleBorder->layer()->cornerRadius = circleBorder->frame().width() / 2;
    circleBorder->backgroundColor = borderColor;
    addSubview(circleBorder);
}

void CircleFrameView::setInvisible() {
    isHidden = true;
}

void CircleFrameView::setVisible() {
    isHidden = false;
}

void CircleFrameView::setBorderColor(UIColor color) {
    if (circleBorder) circleBorder->backgroundColor = color;
}

void CircleFrameView::setBorderAlpha(CGFloat alpha) {
    if (!circleBorder) return;
    circleBorder->backgroundColor =
        backgroundColor ? std::optional(backgroundColor->withAlphaComponent(alpha)) : std::nullopt;
}

void CircleFrameView::setBackgroundColor(UIColor color) {
    backgroundColor = color;
}

void CircleFrameView::setBackgroundAlpha(CGFloat alpha) {
    if (backgroundColor) backgroundColor = backgroundColor->withAlphaComponent(alpha);
}

void CircleFrameView::setOverallAlpha(CGFloat alpha) {
    this->alpha = alpha;
}

void CircleFrameView::hideAnimated(Completion completion) {
    // A call ignored here never runs its completion, so callers must not wait on it.
    if (isAnimating || !canAnimate || alpha == alphaWhenHidden) return;
    fade_(alphaWhenHidden, hidingTime, std::move(completion));
}

void CircleFrameView::showAnimated(Completion completion) {
    if (isAnimating || !canAnimate || alpha == alphaWhenShown) return;
    fade_(alphaWhenShown, showingTime, std::move(completion));
}

void CircleFrameView::fade_(CGFloat target, double duration, Completion completion) {
    isAnimating = true;
    // Unhidden first so a fade-in is seen; a fade-out leaves the view unhidden at alphaWhenHidden.
    setVisible();
    // The running fade keeps the overlay and the caller's completion alive until it ends.
    auto self = std::static_pointer_cast<CircleFrameView>(shared_from_this());
    UIView::animate(
        duration, [self, target] { self->alpha = target; },
        [self, completion = std::move(completion)](bool finished) {
            self->isAnimating = false;
            if (completion) completion(finished);
        });
}

}  // namespace lumora
