/*
 * Walks the window's view tree on the main thread and copies what each view shows at one time into
 * a tree of ViewSnapshot values: its frame relative to its superview's bounds, clamped alpha and
 * background, then its layer's border, corners, shape mask, shape sublayers and camera frame, then
 * content that depends on the view's kind. Hidden views, and views whose presentation alpha is
 * zero or less, are left out together with their subviews. take wraps the result as an immutable
 * ScreenSnapshot that the renderer can draw on another thread.
 */
#include "platform/Rendering/ScreenSnapshot.h"

#include <algorithm>

#include "platform/AVFoundation/AVCaptureVideoPreviewLayer.h"
#include "platform/Foundation/Environment.h"
#include "platform/QuartzCore/CAShapeLayer.h"
#include "platform/UIKit/UIButton.h"
#include "platform/UIKit/UIImageView.h"
#include "platform/UIKit/UILabel.h"
#include "platform/UIKit/UIProgressView.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

namespace {

std::optional<CGColor> cgColor(const std::optional<UIColor>& color) {
    return color ? std::optional(color->cgColor()) : std::nullopt;
}

std::optional<ViewSnapshot::Image> imageOf(const std::shared_ptr<UIImage>& image,
                                           UIViewContentMode mode) {
    // An image without an upright bitmap gives no image, so the view is drawn without one.
    if (!image) return std::nullopt;
    auto bitmap = image->uprightBitmap();
    if (!bitmap) return std::nullopt;
    return ViewSnapshot::Image{std::move(bitmap), image->size(), mode};
}

void addContent(UIView& view, ViewSnapshot& shot) {
    // The kinds are tried in this order and only the first that matches adds content; a view of
    // none of them draws only its background, layer and subviews.
    if (auto* label = dynamic_cast<UILabel*>(&view)) {
        if (label->text && !label->text->empty()) {
            shot.text = ViewSnapshot::Text{*label->text, label->font, label->textColor.cgColor(),
                                           label->textAlignment, label->numberOfLines};
        }
    } else if (auto* button = dynamic_cast<UIButton*>(&view)) {
        shot.image = imageOf(button->image, UIViewContentMode::center);
        if (button->title && !button->title->empty()) {
            CGColor color = button->titleColor.cgColor();
            // A disabled button's title keeps 40% of its colour's alpha, e.g. 1 becomes 0.4.
            if (!button->isEnabled) color.alpha *= 0.4;
            shot.text = ViewSnapshot::Text{*button->title, button->titleFont, color,
                                           NSTextAlignment::center, 1};
        }
    } else if (auto* imageView = dynamic_cast<UIImageView*>(&view)) {
        shot.image = imageOf(imageView->image, imageView->contentMode);
    } else if (auto* bar = dynamic_cast<UIProgressView*>(&view)) {
        // The value is clamped, so 1.5 draws a full bar and -0.2 an empty track; missing tints
        // fall back to fixed colours.
        shot.progress = ViewSnapshot::Progress{
            std::clamp(double(bar->progress), 0.0, 1.0),
            bar->progressTintColor.value_or(UIColor(0, 0.48, 1, 1)).cgColor(),
            bar->trackTintColor.value_or(UIColor::withWhite(0.5, 0.3)).cgColor()};
    }
}

void addLayer(const CALayer& layer, ViewSnapshot& shot) {
    shot.borderColor = layer.borderColor;
    shot.borderWidth = layer.borderWidth;
    shot.cornerRadius = layer.cornerRadius;
    // Only a shape layer with a path becomes a mask; any other mask layer is ignored.
    if (auto* mask = dynamic_cast<const CAShapeLayer*>(layer.mask.get()); mask && mask->path) {
        shot.mask = ViewSnapshot::Mask{*mask->path, mask->fillRule};
    }
    for (const auto& sublayer : layer.sublayers) {
        auto* shape = dynamic_cast<const CAShapeLayer*>(sublayer.get());
        if (!shape || !shape->path || shape->hidden) continue;
        shot.shapes.push_back({*shape->path, shape->fillRule, shape->fillColor, shape->strokeColor,
                               shape->lineWidth});
    }
    // The camera shows only while the session has a latest frame; with no connection the frame
    // counts as portrait and unmirrored.
    if (auto* preview = dynamic_cast<const AVCaptureVideoPreviewLayer*>(&layer)) {
        auto frame = preview->session ? preview->session->latestPreviewFrame() : nullptr;
        if (frame) {
            auto link = preview->connection();
            shot.camera = ViewSnapshot::Camera{
                std::move(frame), preview->videoGravity,
                link ? link->videoOrientation.load() : AVCaptureVideoOrientation::portrait,
                link && link->isVideoMirrored()};
        }
    }
}

ViewSnapshot snapshotOf(UIView& view, CGPoint superBoundsOrigin, double time) {
    ViewSnapshot shot;
    CGRect frame = view.presentationFrame(time);
    // Frames are given relative to the superview's bounds origin: a superview whose bounds origin
    // is (0, 100) places a subview framed at y 300 at y 200.
    shot.frame = {frame.origin.x - superBoundsOrigin.x, frame.origin.y - superBoundsOrigin.y,
                  frame.size.width, frame.size.height};
    shot.alpha = std::clamp(view.presentationAlpha(time), 0.0, 1.0);
    shot.backgroundColor = cgColor(view.presentationBackgroundColor(time));
    shot.clipsToBounds = view.clipsToBounds;
    addLayer(*view.layer(), shot);
    addContent(view, shot);
    // Subviews are placed against this view's bounds origin, not its frame origin.
    CGPoint origin = view.bounds().origin;
    for (const auto& subview : view.subviews()) {
        if (subview->isHidden || subview->presentationAlpha(time) <= 0) continue;
        shot.subviews.push_back(snapshotOf(*subview, origin, time));
    }
    return shot;
}

}  // namespace

std::shared_ptr<const ScreenSnapshot> ScreenSnapshot::take(UIWindow& window) {
    return take(window, monotonicTime());
}

std::shared_ptr<const ScreenSnapshot> ScreenSnapshot::take(UIWindow& window, double time) {
    ViewSnapshot root = snapshotOf(window, {}, time);
    // The root sits at the picture's top-left corner wherever the window is framed.
    root.frame.origin = {};
    root.alpha = 1;  // a window shows whole; hidden or not, the picture is of its views
    return std::make_shared<const ScreenSnapshot>(std::move(root), time);
}

}  // namespace platform
