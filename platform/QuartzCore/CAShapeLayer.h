#pragma once

#include <optional>

#include "platform/CoreGraphics/CGPath.h"
#include "platform/QuartzCore/CALayer.h"

namespace platform {

// `kCAFillRuleNonZero` and `kCAFillRuleEvenOdd`.
using CAShapeLayerFillRule = CGPathFillRule;
inline constexpr CAShapeLayerFillRule kCAFillRuleNonZero = CGPathFillRule::winding;
inline constexpr CAShapeLayerFillRule kCAFillRuleEvenOdd = CGPathFillRule::evenOdd;

// A layer that shows a filled path. As another layer's mask it lets that layer show only where
// the path is filled. Main thread only.
class CAShapeLayer : public CALayer {
  public:
    std::optional<CGPath> path;
    CAShapeLayerFillRule fillRule = kCAFillRuleNonZero;
    // How the path is drawn when the layer is shown (not as a mask): filled, then stroked along
    // its outline; none leaves that part out.
    std::optional<CGColor> fillColor = CGColor{0, 0, 0, 1};
    std::optional<CGColor> strokeColor;
    double lineWidth = 1;

    // Whether the filled path covers `point` (in this layer's coordinates); nothing without a path.
    bool covers(CGPoint point) const { return path && path->contains(point, fillRule); }
};

}  // namespace platform
