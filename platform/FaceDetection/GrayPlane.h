#pragma once

#include <cstdint>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// A grey (luma) copy of part of an upright frame, possibly scaled: one byte a pixel, rows
// `width` bytes apart. `area` is the part of the upright frame it shows, in that frame's pixels.
struct GrayPlane {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    CGRect area;

    // A point of this plane (pixels, origin top left) in the upright frame's pixels.
    CGPoint toFrame(CGPoint point) const {
        return {area.origin.x + point.x * area.size.width / width,
                area.origin.y + point.y * area.size.height / height};
    }
    // A point of the upright frame in this plane's pixels.
    CGPoint fromFrame(CGPoint point) const {
        return {(point.x - area.origin.x) * width / area.size.width,
                (point.y - area.origin.y) * height / area.size.height};
    }
};

}  // namespace platform
