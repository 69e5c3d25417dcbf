/*
 * Records rectangle and arc subpaths and answers hit tests. contains asks each subpath whether it
 * covers the point. For the even-odd rule it counts the covering subpaths; for the winding rule it
 * sums +1 for each rectangle and clockwise arc and −1 for each counterclockwise arc. An arc covers
 * the segment of its disc between the arc and its chord.
 */
#include "platform/CoreGraphics/CGPath.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

constexpr double kFullTurn = 2 * std::numbers::pi;

double sweepOf(const CGPath::Arc& arc) {
    // The sweep is measured in the arc's own direction and folded into [0, 2π); e.g. clockwise
    // from 3π/2 to π/2 gives −π, which folds to π.
    double delta = arc.clockwise ? arc.endAngle - arc.startAngle : arc.startAngle - arc.endAngle;
    // A sweep of a full turn or more is a whole circle, and is caught before fmod would fold
    // exactly 2π down to 0.
    if (std::abs(delta) >= kFullTurn) return kFullTurn;
    delta = std::fmod(delta, kFullTurn);
    return delta < 0 ? delta + kFullTurn : delta;
}

CGPoint pointOn(const CGPath::Arc& arc, double angle) {
    return {arc.center.x + arc.radius * std::cos(angle),
            arc.center.y + arc.radius * std::sin(angle)};
}

// Which side of the line through a and b the point lies on (the sign of the cross product).
double side(CGPoint a, CGPoint b, CGPoint p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

bool arcCovers(const CGPath::Arc& arc, CGPoint point) {
    const double dx = point.x - arc.center.x;
    const double dy = point.y - arc.center.y;
    if (!(arc.radius > 0) || dx * dx + dy * dy > arc.radius * arc.radius) return false;
    const double sweep = sweepOf(arc);
    if (sweep >= kFullTurn) return true;
    if (sweep == 0) return false;
    // The region between the arc and its chord: the part of the disc on the arc's side.
    const double direction = arc.clockwise ? 1 : -1;
    const CGPoint start = pointOn(arc, arc.startAngle);
    const CGPoint end = pointOn(arc, arc.startAngle + direction * sweep);
    const CGPoint middle = pointOn(arc, arc.startAngle + direction * sweep / 2);
    const double pointSide = side(start, end, point);
    // A point on the chord line counts as covered, as edges are included. Any other point must lie
    // on the same side of the chord as the arc's midpoint, which holds for sweeps both below and
    // above half a turn.
    return pointSide == 0 || (pointSide > 0) == (side(start, end, middle) > 0);
}

bool rectCovers(const CGRect& rect, CGPoint point) {
    return point.x >= rect.minX() && point.x <= rect.maxX() && point.y >= rect.minY() &&
           point.y <= rect.maxY();
}

}  // namespace

void CGPath::addRect(CGRect rect) {
    subpaths.push_back({Subpath::Kind::rect, {rect}, {}});
}

void CGPath::addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                    bool clockwise) {
    subpaths.push_back({Subpath::Kind::arc, {}, {center, radius, startAngle, endAngle, clockwise}});
}

bool CGPath::contains(CGPoint point, CGPathFillRule rule) const {
    int covering = 0;
    int winding = 0;
    for (const auto& subpath : subpaths) {
        const bool isRect = subpath.kind == Subpath::Kind::rect;
        if (isRect ? !rectCovers(subpath.rect.rect, point) : !arcCovers(subpath.arc, point)) {
            continue;
        }
        ++covering;
        winding += (isRect || subpath.arc.clockwise) ? 1 : -1;
    }
    return rule == CGPathFillRule::evenOdd ? covering % 2 == 1 : winding != 0;
}

}  // namespace platform
