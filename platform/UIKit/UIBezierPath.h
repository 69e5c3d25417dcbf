#pragma once

#include "platform/CoreGraphics/CGPath.h"

namespace platform {

// A path built from rectangles and arcs; `cgPath` is what a shape layer takes.
class UIBezierPath {
  public:
    UIBezierPath() = default;
    // `UIBezierPath(rect:)`: a path of one rectangle.
    explicit UIBezierPath(CGRect rect) { cgPath.addRect(rect); }

    // `addArc(withCenter:radius:startAngle:endAngle:clockwise:)`, as a subpath of its own.
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                bool clockwise) {
        cgPath.addArc(center, radius, startAngle, endAngle, clockwise);
    }

    CGPath cgPath;
};

}  // namespace platform
