#include "platform/Rendering/ScreenSnapshot.h"

#include "platform/Foundation/Print.h"
#include "platform/UIKit/UIWindow.h"

namespace platform {

namespace {

ViewSnapshot snapshotOf(const UIView& view, CGPoint superBoundsOrigin) {
    ViewSnapshot shot;
    CGRect frame = view.frame();
    shot.frame = {frame.origin.x - superBoundsOrigin.x, frame.origin.y - superBoundsOrigin.y,
                  frame.size.width, frame.size.height};
    shot.alpha = view.alpha;
    if (view.backgroundColor) shot.backgroundColor = view.backgroundColor->cgColor();
    shot.clipsToBounds = view.clipsToBounds;
    CGPoint origin = view.bounds().origin;
    for (const auto& subview : view.subviews()) {
        if (subview->isHidden || subview->alpha <= 0) continue;
        shot.subviews.push_back(snapshotOf(*subview, origin));
    }
    return shot;
}

}  // namespace

std::shared_ptr<const ScreenSnapshot> ScreenSnapshot::take(UIWindow& window) {
    ViewSnapshot root = snapshotOf(window, {});
    root.frame.origin = {};
    return std::make_shared<const ScreenSnapshot>(std::move(root));
}

}  // namespace platform
