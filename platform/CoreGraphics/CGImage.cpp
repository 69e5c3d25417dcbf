/*
 * Builds checked bitmaps and crops them: make validates the size against the byte count, and
 * cropping copies a clamped, whole-pixel window row by row into a new bitmap that goes back
 * through make.
 */
#include "platform/CoreGraphics/CGImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

std::shared_ptr<const CGImage> CGImage::make(int width, int height,
                                             std::vector<std::uint8_t> pixels) {
    if (width <= 0 || height <= 0) return nullptr;
    // Dividing first catches width × height × 4 overflowing size_t: a wrapped product could match
    // the byte count, but the quotient would not equal height.
    if (pixels.size() / 4 / std::size_t(width) != std::size_t(height) ||
        pixels.size() != std::size_t(width) * std::size_t(height) * 4) {
        return nullptr;
    }
    return std::make_shared<const CGImage>(width, height, std::move(pixels));
}

std::shared_ptr<const CGImage> CGImage::cropping(const CGRect& rect) const {
    CGRect area = rect.standardized();
    if (!std::isfinite(area.minX()) || !std::isfinite(area.maxX()) || !std::isfinite(area.minY()) ||
        !std::isfinite(area.maxY())) {
        return nullptr;
    }
    // Clamped while still floating point, so that far-off rectangles convert safely.
    double left = std::max(std::floor(area.minX()), 0.0);
    double top = std::max(std::floor(area.minY()), 0.0);
    double right = std::min(std::ceil(area.maxX()), double(width_));
    double bottom = std::min(std::ceil(area.maxY()), double(height_));
    // The isEmpty test is needed because widening to whole pixels can turn a zero-width rectangle
    // into one pixel; e.g. x 2.5, width 0 gives left 2 and right 3, so it is refused only here.
    if (right <= left || bottom <= top || area.isEmpty()) return nullptr;
    int x = int(left), y = int(top), width = int(right) - x, height = int(bottom) - y;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (int line = 0; line < height; ++line) {
        std::memcpy(pixels.data() + std::size_t(line) * width * 4,
                    row(y + line) + std::size_t(x) * 4, std::size_t(width) * 4);
    }
    return make(width, height, std::move(pixels));
}

std::shared_ptr<const CGImage> CGImageCreateWithImageInRect(
    const std::shared_ptr<const CGImage>& image, const CGRect& rect) {
    return image ? image->cropping(rect) : nullptr;
}

}  // namespace platform
