#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/QuartzCore/CALayer.h"
#include "platform/UIKit/UIColor.h"
#include "platform/UIKit/UIViewPropertyAnimation.h"

namespace platform {

class NSCoder;
class UIGestureRecognizer;
class UIViewController;
class UIWindow;

// A rectangle of the interface: geometry, look, a tree of subviews and gesture recognizers. Views
// are made with std::make_shared and used on the main thread only.
//
// A view owns its subviews and its recognizers; the back-references (superview, a recognizer's
// view) are plain pointers that a view clears when it goes away, so they can be set up inside a
// constructor, before anyone shares the view.
class UIView : public std::enable_shared_from_this<UIView> {
  public:
    UIView() = default;
    explicit UIView(CGRect frame);
    // The layout-decoding initialiser: frame, colours, alpha and flags from a layout, and the
    // layer's "cornerRadius", "borderWidth" and "borderColor".
    explicit UIView(NSCoder& coder);
    virtual ~UIView();
    UIView(const UIView&) = delete;
    UIView& operator=(const UIView&) = delete;

    // Geometry. The frame is in the superview's coordinates; the bounds are the view's own
    // (origin zero unless set). A new size asks for a layout pass.
    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame);
    CGRect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBounds(CGRect bounds);

    // Look and touch handling. The view's own values; its layer is kept in step (see layer()).
    CGFloat alpha = 1;
    bool isHidden = false;
    std::optional<UIColor> backgroundColor;
    bool isUserInteractionEnabled = true;
    bool clipsToBounds = false;

    // The view tree.
    std::shared_ptr<UIView> superview() const;
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // Adds on top of the other subviews; a view in another superview moves here.
    void addSubview(std::shared_ptr<UIView> view);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    bool isDescendant(const UIView& ancestor) const;
    // The window the view lies in, if any.
    UIWindow* window() const;

    // The backing layer, made on first use by makeLayer(). Frame, opacity, hidden flag,
    // background colour and bounds masking are copied from the view on every call; border,
    // corner radius, mask and sublayers are the layer's own.
    std::shared_ptr<CALayer> layer();

    // Gesture recognizers, held by the view and given events in the order they were added.
    void addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }

    // Layout: setNeedsLayout() marks the view and, while it is in a window, schedules one pass on
    // the main queue; layoutIfNeeded() runs the pass at once over this view's subtree.
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews() {}

    // Converts a point of this view's coordinates into `view`'s (null: the window's).
    CGPoint convert(CGPoint point, const UIView* view) const;
    // The deepest visible, touchable view under `point` (in this view's coordinates): skips
    // hidden views, views with alpha below 0.01 and views that ignore touches.
    UIView* hitTest(CGPoint point);

    // Block animation. The block sets the model values at once; the completion runs on the main
    // queue `duration` seconds later (a duration of 0 or less: on the next turn) with finished =
    // true. The pending completion holds what it captures until it has run. The alpha, frame and
    // background colour that the block changes on views of visible windows are animated from
    // their old values (ease in, ease out) as presentation values.
    static void animate(double duration, const std::function<void()>& animations,
                        std::function<void(bool)> completion = {});

    // Presentation values: what the view shows at `time` (monotonic seconds), the model value
    // unless an animation of that property runs then and the model value is still the one it was
    // made for. Only the drawing reads them; the model values above stay as set.
    CGFloat presentationAlpha(double time) const;
    CGRect presentationFrame(double time) const;
    std::optional<UIColor> presentationBackgroundColor(double time) const;
    // Whether any animation of this view runs at `time`.
    bool isAnimating(double time) const;

    // Records animations that leave the model values alone: a presentation sliding in or out, a
    // screen fading (the model value the animation is made for is the current one).
    void animateFrame_(CGRect from, CGRect to, double duration);
    void animateAlpha_(CGFloat from, CGFloat to, double duration);

    // The controller whose root view this is; told after each layout pass.
    void setViewController_(std::weak_ptr<UIViewController> controller) {
        viewController_ = std::move(controller);
    }

  protected:
    // Makes the backing layer; a subclass returns its own layer class.
    virtual std::shared_ptr<CALayer> makeLayer() { return std::make_shared<CALayer>(); }

  private:
    friend class UIWindow;
    CGPoint originInWindow_() const;
    virtual UIWindow* asWindow_() const { return nullptr; }

    CGRect frame_;
    CGPoint boundsOrigin_;
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    std::shared_ptr<CALayer> layer_;
    // The layer's look from a layout, given to the layer when it is made (a constructor cannot
    // make the subclass's layer).
    struct DecodedLayerLook {
        double cornerRadius = 0;
        double borderWidth = 0;
        std::optional<CGColor> borderColor;
    };
    std::optional<DecodedLayerLook> decodedLayerLook_;
    std::weak_ptr<UIViewController> viewController_;
    bool needsLayout_ = true;
    std::optional<UIViewPropertyAnimation<CGFloat>> alphaAnimation_;
    std::optional<UIViewPropertyAnimation<CGRect>> frameAnimation_;
    std::optional<UIViewPropertyAnimation<std::optional<UIColor>>> backgroundAnimation_;
};

}  // namespace platform
