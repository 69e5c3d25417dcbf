#pragma once

#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// How a path's subpaths combine into a filled area.
enum class CGPathFillRule {
    winding,  // covered where the subpaths' directions do not cancel out
    evenOdd,  // covered where an odd number of subpaths overlap
};

// A path as data a renderer could draw: closed subpaths, each a rectangle or a circular arc
// (closed by its chord). Coordinates are those of the layer that shows the path, y pointing down.
struct CGPath {
    // A rectangle, traced clockwise (on screen).
    struct Rect {
        CGRect rect;
        bool operator==(const Rect&) const = default;
    };
    // An arc from `startAngle` to `endAngle` (radians, 0 along +x, growing clockwise on screen).
    // A sweep of a full turn or more is a whole circle.
    struct Arc {
        CGPoint center;
        CGFloat radius = 0;
        CGFloat startAngle = 0;
        CGFloat endAngle = 0;
        bool clockwise = true;
        bool operator==(const Arc&) const = default;
    };
    struct Subpath {
        enum class Kind { rect, arc } kind;
        Rect rect;
        Arc arc;
        bool operator==(const Subpath&) const = default;
    };

    std::vector<Subpath> subpaths;

    void addRect(CGRect rect);
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                bool clockwise);

    // Whether filling the path with `rule` covers `point` (edges included).
    bool contains(CGPoint point, CGPathFillRule rule) const;

    bool operator==(const CGPath&) const = default;
};

}  // namespace platform
