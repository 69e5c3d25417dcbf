/*
 * Implements the view tree, geometry, layer syncing, hit testing, layout passes and block
 * animation. Subviews and recognizers are owned through shared_ptr vectors, while superview_ and a
 * recognizer's view_ are raw back-pointers that the destructor and the removal methods clear. A
 * size or tree change marks needsLayout_ and, inside a window, asks the window to schedule a pass
 * that layoutIfNeeded then runs over the subtree. animate snapshots alpha, frame and background
 * colour of every view in the visible windows, runs the block, and turns each difference into a
 * property animation that the presentation getters interpolate.
 */
#include "platform/UIKit/UIView.h"

#include <algorithm>
#include <cmath>

#include "platform/Foundation/Environment.h"
#include "platform/Foundation/FloatConversion.h"
#include "platform/Foundation/Print.h"
#include "platform/UIKit/NSCoder.h"
#include "platform/UIKit/UIGestureRecognizer.h"
#include "platform/UIKit/UIViewAnimationObserver.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

UIView::UIView(CGRect frame) : frame_(frame) {}

// Each attribute is optional, and an absent one keeps the member's default. Border and corner
// values wait in decodedLayerLook_ until layer() makes the layer, and only when at least one of
// them was given.
UIView::UIView(NSCoder& coder) {
    if (auto frame = coder.decodeRect("frame")) frame_ = *frame;
    backgroundColor = coder.decodeColor("backgroundColor");
    if (auto value = coder.decodeDouble("alpha", 0, 1)) alpha = *value;
    if (auto value = coder.decodeBool("hidden")) isHidden = *value;
    if (auto value = coder.decodeBool("userInteractionEnabled")) isUserInteractionEnabled = *value;
    if (auto value = coder.decodeBool("clipsToBounds")) clipsToBounds = *value;
    auto radius = coder.decodeDouble("cornerRadius", 0, 1e4);
    auto width = coder.decodeDouble("borderWidth", 0, 1e4);
    auto color = coder.decodeColor("borderColor");
    if (radius || width || color) {
        decodedLayerLook_ =
            DecodedLayerLook{radius.value_or(0), width.value_or(0),
                             color ? std::optional(color->cgColor()) : std::nullopt};
    }
}

UIView::~UIView() {
    // Clearing the back-pointers keeps surviving subviews and recognizers from pointing at this
    // destroyed view.
    for (auto& subview : subviews_) subview->superview_ = nullptr;
    for (auto& recognizer : recognizers_) recognizer->view_ = nullptr;
}

void UIView::setFrame(CGRect frame) {
    // Only a size change requests layout; moving the view leaves its subviews' layout as it was.
    bool resized = frame.size != frame_.size;
    frame_ = frame;
    if (resized) setNeedsLayout();
}

void UIView::setBounds(CGRect bounds) {
    // Bounds share their size with the frame, whose origin stays: a bounds origin of (0, 50)
    // shifts the content 50 up without moving the view.
    bool resized = bounds.size != frame_.size;
    boundsOrigin_ = bounds.origin;
    frame_.size = bounds.size;
    if (resized) setNeedsLayout();
}

std::shared_ptr<UIView> UIView::superview() const {
    // Gives null for a superview that no shared_ptr holds.
    return superview_ ? superview_->weak_from_this().lock() : nullptr;
}

void UIView::addSubview(std::shared_ptr<UIView> view) {
    if (!view) return;
    // Asks whether this view lies inside `view`, so adding an ancestor, or the view itself, would
    // make a cycle.
    if (isDescendant(*view)) fatalError("UIView: a view cannot become a subview of itself");
    // Re-adding an existing subview only brings it to the front.
    if (view->superview_ == this) {
        bringSubviewToFront(view);
        return;
    }
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    // Both are marked: the new subview for its own layout, this view because its subviews changed.
    view->setNeedsLayout();
    setNeedsLayout();
}

void UIView::removeFromSuperview() {
    UIView* parent = superview_;
    if (!parent) return;
    // Holds this view while it is erased from the parent's vector, which may hold the last shared
    // reference to it.
    auto keepAlive = weak_from_this().lock();
    superview_ = nullptr;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(),
                                  [this](const auto& view) { return view.get() == this; }),
                   siblings.end());
    parent->setNeedsLayout();
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    // Moves the view to the end and keeps the others in order: [a, b, c] with a gives [b, c, a].
    if (it != subviews_.end()) std::rotate(it, it + 1, subviews_.end());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    // [a, b, c] with c gives [c, a, b].
    if (it != subviews_.end()) std::rotate(subviews_.begin(), it, it + 1);
}

bool UIView::isDescendant(const UIView& ancestor) const {
    // A view counts as its own descendant.
    for (const UIView* view = this; view; view = view->superview_) {
        if (view == &ancestor) return true;
    }
    return false;
}

UIWindow* UIView::window() const {
    for (const UIView* view = this; view; view = view->superview_) {
        if (UIWindow* window = view->asWindow_()) return window;
    }
    return nullptr;
}

// The decoded look is applied only when the layer is first made, so later changes made on the
// layer stay; the view's own properties are copied on every call and overwrite the layer's.
std::shared_ptr<CALayer> UIView::layer() {
    if (!layer_) {
        layer_ = makeLayer();
        if (decodedLayerLook_) {
            layer_->cornerRadius = decodedLayerLook_->cornerRadius;
            layer_->borderWidth = decodedLayerLook_->borderWidth;
            layer_->borderColor = decodedLayerLook_->borderColor;
        }
    }
    layer_->frame = frame_;
    layer_->opacity = saturatingFloat(alpha);
    layer_->hidden = isHidden;
    // Reset first, so clearing the view's background colour also clears the layer's.
    layer_->backgroundColor.reset();
    if (backgroundColor) layer_->backgroundColor = backgroundColor->cgColor();
    layer_->masksToBounds = clipsToBounds;
    return layer_;
}

void UIView::addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer) {
    // Adding to the same view does nothing; a recognizer on another view moves here, so a
    // recognizer belongs to one view at a time.
    if (!recognizer || recognizer->view_ == this) return;
    if (UIView* previous = recognizer->view_) previous->removeGestureRecognizer(recognizer);
    recognizer->view_ = this;
    recognizers_.push_back(std::move(recognizer));
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    (*it)->view_ = nullptr;
    recognizers_.erase(it);
}

void UIView::setNeedsLayout() {
    needsLayout_ = true;
    if (UIWindow* window = this->window()) window->scheduleLayout_();
}

void UIView::layoutIfNeeded() {
    // layoutSubviews or the controller callback may drop the last reference to this view.
    auto keepAlive = weak_from_this().lock();
    if (needsLayout_) {
        needsLayout_ = false;
        layoutSubviews();
        if (auto controller = viewController_.lock()) controller->viewDidLayoutSubviews();
    }
    auto subviews = subviews_;  // a pass may change the tree
    for (auto& subview : subviews) subview->layoutIfNeeded();
}

CGPoint UIView::originInWindow_() const {
    CGPoint origin;
    // Sums each frame origin minus its bounds origin, stopping below the window: a view at (10,
    // 20) in a superview at (5, 5) with bounds origin (0, 10) gives (15, 15).
    for (const UIView* view = this; view && !view->asWindow_(); view = view->superview_) {
        origin.x += view->frame_.origin.x - view->boundsOrigin_.x;
        origin.y += view->frame_.origin.y - view->boundsOrigin_.y;
    }
    return origin;
}

// Goes through window coordinates: (5, 5) in a view whose origin is (15, 15), converted into one
// at (10, 0), gives (10, 20).
CGPoint UIView::convert(CGPoint point, const UIView* view) const {
    CGPoint from = originInWindow_();
    CGPoint to = view ? view->originInWindow_() : CGPoint{};
    return {point.x + from.x - to.x, point.y + from.y - to.y};
}

UIView* UIView::hitTest(CGPoint point) {
    if (isHidden || alpha < 0.01 || !isUserInteractionEnabled) return nullptr;
    CGRect area = bounds();
    // Half-open test: a point on the right or bottom edge lies outside.
    if (!(point.x >= area.minX() && point.x < area.maxX() && point.y >= area.minY() &&
          point.y < area.maxY())) {
        return nullptr;
    }
    // Frontmost subview first, so the topmost hit wins; the point is moved into the subview's
    // bounds coordinates. Points outside this view's bounds never reach its subviews, whether or
    // not it clips.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        const UIView& subview = **it;
        CGPoint inSubview{point.x - subview.frame_.origin.x + subview.boundsOrigin_.x,
                          point.y - subview.frame_.origin.y + subview.boundsOrigin_.y};
        if (UIView* hit = (*it)->hitTest(inSubview)) return hit;
    }
    return this;
}

namespace {

CGFloat interpolate(CGFloat from, CGFloat to, double f) {
    return from + (to - from) * f;
}

CGRect interpolate(const CGRect& from, const CGRect& to, double f) {
    return {interpolate(from.origin.x, to.origin.x, f), interpolate(from.origin.y, to.origin.y, f),
            interpolate(from.size.width, to.size.width, f),
            interpolate(from.size.height, to.size.height, f)};
}

// A missing colour fades as the other one at alpha 0.
std::optional<UIColor> interpolate(const std::optional<UIColor>& from,
                                   const std::optional<UIColor>& to, double f) {
    if (!from && !to) return std::nullopt;
    UIColor a = from ? *from : to->withAlphaComponent(0);
    UIColor b = to ? *to : from->withAlphaComponent(0);
    UIColor mixed = b;
    mixed.red = interpolate(a.red, b.red, f);
    mixed.green = interpolate(a.green, b.green, f);
    mixed.blue = interpolate(a.blue, b.blue, f);
    mixed.alpha = interpolate(a.alpha, b.alpha, f);
    return mixed;
}

template <class T>
T presentation(const std::optional<UIViewPropertyAnimation<T>>& animation, const T& model,
               double time) {
    // When the model value no longer matches, a later direct assignment has overtaken the
    // animation, so the new model value shows at once.
    if (!animation || !animation->isRunning(time) || !(animation->model == model)) return model;
    return interpolate(animation->from, animation->to, animation->fraction(time));
}

template <class T>
UIViewPropertyAnimation<T> startingNow(T from, T to, T model, double duration) {
    return {std::move(from), std::move(to), std::move(model),
            monotonicTime(), duration,      UIViewPropertyAnimation<T>::Curve::easeInEaseOut};
}

// The animatable values of every view of the visible windows, to find what a block changes.
struct AnimatableValues {
    std::weak_ptr<UIView> view;
    CGFloat alpha;
    CGRect frame;
    std::optional<UIColor> backgroundColor;
};

void collectAnimatableValues(UIView& view, std::vector<AnimatableValues>& values) {
    values.push_back({view.weak_from_this(), view.alpha, view.frame(), view.backgroundColor});
    for (const auto& subview : view.subviews()) collectAnimatableValues(*subview, values);
}

}  // namespace

CGFloat UIView::presentationAlpha(double time) const {
    return presentation(alphaAnimation_, alpha, time);
}

CGRect UIView::presentationFrame(double time) const {
    return presentation(frameAnimation_, frame_, time);
}

std::optional<UIColor> UIView::presentationBackgroundColor(double time) const {
    return presentation(backgroundAnimation_, backgroundColor, time);
}

bool UIView::isAnimating(double time) const {
    return (alphaAnimation_ && alphaAnimation_->isRunning(time)) ||
           (frameAnimation_ && frameAnimation_->isRunning(time)) ||
           (backgroundAnimation_ && backgroundAnimation_->isRunning(time));
}

void UIView::animateFrame_(CGRect from, CGRect to, double duration) {
    frameAnimation_ = startingNow(from, to, frame_, duration);
}

void UIView::animateAlpha_(CGFloat from, CGFloat to, double duration) {
    alphaAnimation_ = startingNow(from, to, alpha, duration);
}

void UIView::animate(double duration, const std::function<void()>& animations,
                     std::function<void(bool)> completion) {
    auto& observer = Environment::current().service<UIViewAnimationObserver>();
    if (observer.willAnimate) observer.willAnimate(duration);
    std::vector<AnimatableValues> before;
    // Snapshots are taken only for a positive finite duration; otherwise `before` stays empty and
    // the block's changes apply without animation.
    if (animations && std::isfinite(duration) && duration > 0) {
        for (const auto& window : UIWindow::visibleWindows()) {
            collectAnimatableValues(*window, before);
        }
    }
    if (animations) animations();
    for (const auto& old : before) {
        auto view = old.view.lock();
        if (!view) continue;
        // A view animated again runs from what it shows now, not from its old model value.
        double now = monotonicTime();
        // Each value is compared with its snapshot, so a value the block set back to its old value
        // is not animated.
        if (view->alpha != old.alpha) {
            view->alphaAnimation_ = startingNow(presentation(view->alphaAnimation_, old.alpha, now),
                                                view->alpha, view->alpha, duration);
        }
        if (view->frame_ != old.frame) {
            view->frameAnimation_ = startingNow(presentation(view->frameAnimation_, old.frame, now),
                                                view->frame_, view->frame_, duration);
        }
        if (view->backgroundColor != old.backgroundColor) {
            view->backgroundAnimation_ =
                startingNow(presentation(view->backgroundAnimation_, old.backgroundColor, now),
                            view->backgroundColor, view->backgroundColor, duration);
        }
    }
    if (!completion) return;
    // A duration of 0, below 0, NaN or infinite posts the completion with no delay; it always gets
    // true.
    double delay = std::isfinite(duration) && duration > 0 ? duration : 0;
    Environment::current().runtime().main().post(
        [completion = std::move(completion)] { completion(true); }, delay);
}

}  // namespace platform
