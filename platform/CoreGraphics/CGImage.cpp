#include "platform/CoreGraphics/CGImage.h"

namespace platform {

std::shared_ptr<const CGImage> CGImage::make(int width, int height,
                                             std::vector<std::uint8_t> pixels) {
    if (width <= 0 || height <= 0) return nullptr;
    if (pixels.size() / 4 / std::size_t(width) != std::size_t(height) ||
        pixels.size() != std::size_t(width) * std::size_t(height) * 4) {
        return nullptr;
    }
    return std::make_shared<const CGImage>(width, height, std::move(pixels));
}

}  // namespace platform
