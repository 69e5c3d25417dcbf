/*
 * Simulates user touches by hit-testing a point in the view's window and driving the gesture
 * recognizers found on the views along the touch's path. Taps, pinches and pans run all their
 * state changes at once; long presses post their changes to the main executor as delayed tasks. A
 * recognizer begins or recognizes only when shouldBegin_ agrees, and otherwise fails. A tap runs
 * an enabled button's actions only when no recognizer recognized that tap. Every call returns the
 * flag land() computed: whether the hit view counts as a descendant of the target view.
 */
#include "platform/UIKit/UIEventInjector.h"

#include <cmath>

#include "platform/Foundation/Environment.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UILongPressGestureRecognizer.h"
#include "platform/UIKit/UIPanGestureRecognizer.h"
#include "platform/UIKit/UIPinchGestureRecognizer.h"
#include "platform/UIKit/UITapGestureRecognizer.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

namespace {

using State = UIGestureRecognizer::State;

// Where a touch landed: the views from the hit view up to the window, the touched button (if
// any) and the point in window coordinates.
struct Touch {
    std::vector<std::shared_ptr<UIView>> path;
    std::shared_ptr<UIButton> button;
    CGPoint point;
    bool reachedTarget = false;
};

std::optional<Touch> land(const std::shared_ptr<UIView>& view, std::optional<CGPoint> location) {
    // A view with no window, or a window that is hidden or in a transition, takes no touch.
    UIWindow* window = view ? view->window() : nullptr;
    if (!window || window->isHidden || window->isTransitioning()) return std::nullopt;
    CGRect bounds = view->bounds();
    Touch touch;
    // The location defaults to the centre of the view's bounds and is converted to window
    // coordinates (null target) so that the window can hit-test it.
    touch.point = view->convert(location.value_or(CGPoint{bounds.midX(), bounds.midY()}), nullptr);
    UIView* hit = window->hitTest(touch.point);
    if (!hit) return std::nullopt;
    // The touch still counts when another view is hit, but the call then reports that the target
    // was missed.
    touch.reachedTarget = hit->isDescendant(*view);
    // Walks up from the hit view, so recognizers are later found deepest view first.
    for (UIView* step = hit; step; step = step->superview().get()) {
        touch.path.push_back(step->shared_from_this());
        if (auto button = std::dynamic_pointer_cast<UIButton>(touch.path.back())) {
            touch.button = button;  // a control keeps the touch from its superviews
            break;
        }
    }
    return touch;
}

template <class R>
std::vector<std::shared_ptr<R>> recognizers(const Touch& touch) {
    std::vector<std::shared_ptr<R>> found;
    for (auto& view : touch.path) {
        for (auto& recognizer : view->gestureRecognizers()) {
            if (auto typed = std::dynamic_pointer_cast<R>(recognizer)) found.push_back(typed);
        }
    }
    return found;
}

// Begins each recognizer that may begin (the others fail); gives those that began.
template <class R>
std::vector<std::shared_ptr<R>> begin(const std::vector<std::shared_ptr<R>>& candidates,
                                      const std::function<void(R&)>& update) {
    std::vector<std::shared_ptr<R>> began;
    for (auto& recognizer : candidates) {
        // The update runs before shouldBegin_, so a delegate sees the gesture's first location and
        // value.
        update(*recognizer);
        if (recognizer->shouldBegin_()) {
            recognizer->setState_(State::began);
            began.push_back(recognizer);
        } else {
            recognizer->setState_(State::failed);
        }
    }
    return began;
}

}  // namespace

bool UIEventInjector::tap(const std::shared_ptr<UIView>& view, std::optional<CGPoint> location,
                          int numberOfTaps) {
    auto touch = land(view, location);
    if (!touch) return false;
    auto taps = recognizers<UITapGestureRecognizer>(*touch);
    // Counters restart for each call, so taps from an earlier call never add to this run.
    for (auto& recognizer : taps) recognizer->tapsSoFar_ = 0;
    for (int i = 0; i < numberOfTaps; ++i) {
        bool recognized = false;
        for (auto& recognizer : taps) {
            recognizer->locationInWindow_ = touch->point;
            // With two taps required and numberOfTaps 3: the first tap counts 1 and continues, the
            // second reaches 2, resets and recognizes, the third counts 1 again and does not.
            if (++recognizer->tapsSoFar_ < recognizer->numberOfTapsRequired) continue;
            recognizer->tapsSoFar_ = 0;
            if (recognizer->shouldBegin_()) {
                recognizer->setState_(State::ended);
                recognized = true;
            } else {
                recognizer->setState_(State::failed);
            }
        }
        // A recognizer that failed through shouldBegin_ does not keep the tap from the button;
        // only one that recognized does.
        if (touch->button && touch->button->isEnabled && !recognized) touch->button->sendActions();
    }
    return touch->reachedTarget;
}

bool UIEventInjector::pinch(const std::shared_ptr<UIView>& view, const std::vector<double>& scales,
                            End end, std::optional<CGPoint> location) {
    auto touch = land(view, location);
    if (!touch) return false;
    // With no scales no recognizer is touched, yet the landing result is still reported.
    if (scales.empty()) return touch->reachedTarget;
    auto active = begin<UIPinchGestureRecognizer>(recognizers<UIPinchGestureRecognizer>(*touch),
                                                  [&](UIPinchGestureRecognizer& r) {
                                                      r.locationInWindow_ = touch->point;
                                                      r.scale = scales.front();
                                                  });
    // The first scale was already delivered in `began`, so changes start at the second.
    for (std::size_t i = 1; i < scales.size(); ++i) {
        for (auto& recognizer : active) {
            recognizer->scale = scales[i];
            recognizer->setState_(State::changed);
        }
    }
    // Only the recognizers that began get an end; those that failed were already reset.
    for (auto& recognizer : active) {
        recognizer->setState_(end == End::ended ? State::ended : State::cancelled);
    }
    return touch->reachedTarget;
}

bool UIEventInjector::pan(const std::shared_ptr<UIView>& view,
                          const std::vector<CGPoint>& translations, End end,
                          std::optional<CGPoint> start) {
    auto touch = land(view, start);
    if (!touch) return false;
    if (translations.empty()) return touch->reachedTarget;
    // The location follows the translation from the touch point: start (100, 100) and translation
    // (30, 5) give (130, 105) in the window.
    auto move = [&](UIPanGestureRecognizer& r, CGPoint translation) {
        r.moved_ = translation;
        r.locationInWindow_ = {touch->point.x + translation.x, touch->point.y + translation.y};
    };
    auto active = begin<UIPanGestureRecognizer>(recognizers<UIPanGestureRecognizer>(*touch),
                                                [&](UIPanGestureRecognizer& r) {
                                                    // Clears any setTranslation left from an earlier
                                                    // gesture, so translation() reports exactly the
                                                    // given values, such as (10, 0) at began and (30, 5)
                                                    // at the next change.
                                                    r.base_ = r.movedAtSet_ = CGPoint{};
                                                    move(r, translations.front());
                                                });
    for (std::size_t i = 1; i < translations.size(); ++i) {
        for (auto& recognizer : active) {
            move(*recognizer, translations[i]);
            recognizer->setState_(State::changed);
        }
    }
    for (auto& recognizer : active) {
        recognizer->setState_(end == End::ended ? State::ended : State::cancelled);
    }
    return touch->reachedTarget;
}

bool UIEventInjector::longPress(const std::shared_ptr<UIView>& view, double duration, End end,
                                std::optional<CGPoint> location) {
    auto touch = land(view, location);
    if (!touch) return false;
    // NaN, infinite or negative durations become an immediate release.
    if (!std::isfinite(duration) || duration < 0) duration = 0;
    Executor& main = Environment::current().runtime().main();
    for (auto& recognizer : recognizers<UILongPressGestureRecognizer>(*touch)) {
        recognizer->locationInWindow_ = touch->point;
        double minimum = recognizer->minimumPressDuration;
        // Written as a negated comparison so that a NaN minimum also skips the recognizer.
        if (!(minimum <= duration)) continue;  // released too early: fails without an action
        // Shared between the two posted tasks so that the release step knows whether the press
        // began.
        auto began = std::make_shared<bool>(false);
        // Runs after the recognizer's minimum duration; because minimum is never more than
        // duration, this task is posted with a delay no longer than the release's.
        main.post(
            [recognizer, began] {
                *began = recognizer->shouldBegin_();
                recognizer->setState_(*began ? State::began : State::failed);
            },
            minimum);
        main.post(
            [recognizer, began, end] {
                // A press refused at its begin step gets no end or cancel.
                if (*began) {
                    recognizer->setState_(end == End::ended ? State::ended : State::cancelled);
                }
            },
            duration);
    }
    // Returns before any posted step has run; the long press plays out only as the main executor
    // runs its tasks.
    return touch->reachedTarget;
}

}  // namespace platform
