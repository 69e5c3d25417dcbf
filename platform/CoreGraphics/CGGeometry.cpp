/*
 * Tests whether one rectangle lies inside another by comparing min and max edges, so negative
 * sizes count as standardized; std::min and std::max can drop a NaN, so it is checked for
 * explicitly.
 */
#include "platform/CoreGraphics/CGGeometry.h"

#include <cmath>

namespace platform {
namespace {
bool hasNaN(const CGRect& r) {
    return std::isnan(r.origin.x) || std::isnan(r.origin.y) || std::isnan(r.size.width) ||
           std::isnan(r.size.height);
}
}  // namespace

bool CGRectContainsRect(const CGRect& outer, const CGRect& inner) {
    if (hasNaN(outer) || hasNaN(inner)) return false;
    return inner.minX() >= outer.minX() && inner.maxX() <= outer.maxX() &&
           inner.minY() >= outer.minY() && inner.maxY() <= outer.maxY();
}

}  // namespace platform
