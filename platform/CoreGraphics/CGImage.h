#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// An immutable bitmap of 32-bit BGRA pixels with tightly packed rows.
class CGImage {
  public:
    // A bitmap of `width` × `height` pixels; absent when the size is not positive or `pixels`
    // does not hold exactly width × height × 4 bytes.
    static std::shared_ptr<const CGImage> make(int width, int height,
                                               std::vector<std::uint8_t> pixels);

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return std::size_t(width_) * 4; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }
    const std::uint8_t* row(int y) const { return pixels_.data() + bytesPerRow() * y; }

    // A copy of the part inside `rect` (pixels, origin top left), taken standardized, widened to
    // whole pixels and limited to the bitmap; absent when no pixel is left or a member of `rect`
    // is not finite.
    std::shared_ptr<const CGImage> cropping(const CGRect& rect) const;

    CGImage(int width, int height, std::vector<std::uint8_t> pixels)
        : width_(width), height_(height), pixels_(std::move(pixels)) {}

  private:
    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
};

// `image` cropped to `rect` as CGImage::cropping does; absent without an image.
std::shared_ptr<const CGImage> CGImageCreateWithImageInRect(
    const std::shared_ptr<const CGImage>& image, const CGRect& rect);

}  // namespace platform
