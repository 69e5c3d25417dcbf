/*
 * Gives a CIImage the extent of its pixel buffer. A CIContext renders a crop by copying the
 * requested whole-pixel area of that buffer, row by row, into a tightly packed CGImage.
 */
#include "platform/CoreImage/CIContext.h"

#include <cmath>
#include <cstring>

namespace platform {

CGRect CIImage::extent() const {
    if (!pixelBuffer_) return {};
    return {0, 0, double(pixelBuffer_->width()), double(pixelBuffer_->height())};
}

std::shared_ptr<const CGImage> CIContext::createCGImage(const CIImage& image,
                                                        const CGRect& from) const {
    const auto& buffer = image.pixelBuffer();
    if (!buffer) return nullptr;
    CGRect area = from.standardized();
    // Because the extent's edges are whole numbers, containment keeps floor and ceil inside the
    // buffer, so every copied row stays in bounds; a rectangle with a NaN is refused here too.
    if (!CGRectContainsRect(image.extent(), area)) return nullptr;
    int x = int(std::floor(area.minX()));
    int y = int(std::floor(area.minY()));
    int width = int(std::ceil(area.maxX())) - x;
    int height = int(std::ceil(area.maxY())) - y;
    if (width <= 0 || height <= 0) return nullptr;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    for (int row = 0; row < height; ++row) {
        std::memcpy(pixels.data() + std::size_t(row) * width * 4, buffer->row(y + row) + x * 4,
                    std::size_t(width) * 4);
    }
    return CGImage::make(width, height, std::move(pixels));
}

}  // namespace platform
