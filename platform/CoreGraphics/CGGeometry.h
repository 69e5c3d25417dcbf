#pragma once

#include <algorithm>

namespace platform {

using CGFloat = double;

struct CGPoint {
    CGFloat x = 0;
    CGFloat y = 0;
    bool operator==(const CGPoint&) const = default;
};

struct CGSize {
    CGFloat width = 0;
    CGFloat height = 0;
    bool operator==(const CGSize&) const = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;

    CGRect() = default;
    CGRect(CGPoint origin, CGSize size) : origin(origin), size(size) {}
    CGRect(CGFloat x, CGFloat y, CGFloat width, CGFloat height)
        : origin{x, y}, size{width, height} {}
    static CGRect zero() { return {}; }

    CGFloat width() const { return size.width; }
    CGFloat height() const { return size.height; }
    CGFloat minX() const { return std::min(origin.x, origin.x + size.width); }
    CGFloat maxX() const { return std::max(origin.x, origin.x + size.width); }
    CGFloat minY() const { return std::min(origin.y, origin.y + size.height); }
    CGFloat maxY() const { return std::max(origin.y, origin.y + size.height); }
    CGFloat midX() const { return (minX() + maxX()) / 2; }
    CGFloat midY() const { return (minY() + maxY()) / 2; }
    bool isEmpty() const { return size.width == 0 || size.height == 0; }
    // The same rectangle with a non-negative width and height.
    CGRect standardized() const { return {minX(), minY(), maxX() - minX(), maxY() - minY()}; }

    bool operator==(const CGRect&) const = default;
};

// Whether `inner` lies wholly inside `outer` (edges included), both taken standardized. A
// rectangle with a NaN member is inside nothing and contains nothing.
bool CGRectContainsRect(const CGRect& outer, const CGRect& inner);

}  // namespace platform
