#pragma once

#include <optional>
#include <vector>

#include "platform/CoreGraphics/CGColor.h"
#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// One view as it shows at a moment: its geometry and look (presentation values) and its visible
// subviews, back to front. A plain value, so that it can be drawn on any thread.
struct ViewSnapshot {
    // In the superview's coordinates, the superview's bounds origin already taken off.
    CGRect frame;
    double alpha = 1;
    std::optional<CGColor> backgroundColor;
    bool clipsToBounds = false;
    std::vector<ViewSnapshot> subviews;
};

}  // namespace platform
