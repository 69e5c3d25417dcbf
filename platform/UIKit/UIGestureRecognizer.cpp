/*
 * Implements the shared recognizer machinery: target actions, locations converted from window
 * coordinates, the begin check and state delivery, plus the pan recognizer's adjustable
 * translation.
 */
#include "platform/UIKit/UIGestureRecognizer.h"

#include "platform/UIKit/UIPanGestureRecognizer.h"
#include "platform/UIKit/UIView.h"

namespace platform {

UIGestureRecognizer::UIGestureRecognizer(Action action) {
    addTarget(std::move(action));
}

void UIGestureRecognizer::addTarget(Action action) {
    if (action) actions_.push_back(std::move(action));
}

CGPoint UIGestureRecognizer::location(const UIView* view) const {
    // With no view the stored window point is returned unchanged.
    if (!view) return locationInWindow_;
    // The view's origin in window coordinates is subtracted: window point (120, 80) in a view
    // whose origin is at (100, 50) gives (20, 30).
    CGPoint origin = view->convert({0, 0}, nullptr);
    return {locationInWindow_.x - origin.x, locationInWindow_.y - origin.y};
}

bool UIGestureRecognizer::shouldBegin_() {
    if (!isEnabled) return false;
    // A delegate that no longer exists does not block the recognizer.
    auto asked = delegate.lock();
    return !asked || asked->gestureRecognizerShouldBegin(*this);
}

void UIGestureRecognizer::setState_(State state) {
    state_ = state;
    if (state != State::failed) {
        auto actions = actions_;  // an action may add targets
        for (auto& action : actions) action(*this);
    }
    // The reset follows the actions, so they still read the final state through state().
    if (state == State::ended || state == State::cancelled || state == State::failed) {
        state_ = State::possible;
    }
}

CGPoint UIPanGestureRecognizer::translation(const UIView*) const {
    // After setTranslation({0, 0}) at a raw movement of 40, a later movement of 55 reports 15: the
    // base plus movement since the set.
    return {base_.x + moved_.x - movedAtSet_.x, base_.y + moved_.y - movedAtSet_.y};
}

void UIPanGestureRecognizer::setTranslation(CGPoint translation, const UIView*) {
    base_ = translation;
    movedAtSet_ = moved_;
}

}  // namespace platform
