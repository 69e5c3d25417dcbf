#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreGraphics/CGImage.h"

namespace platform {

// A bitmap drawing context of BGRA pixels with straight alpha, origin top left, one unit a pixel.
// A transparent context starts fully transparent; an opaque one starts black and stays opaque.
class CGContext {
  public:
    // Contexts larger than this are refused rather than allocated (a 8192 × 8192 bitmap).
    static constexpr std::int64_t kMaxPixels = std::int64_t(8192) * 8192;

    // A context of `width` × `height` pixels; absent when a side is not positive or the bitmap
    // would be larger than kMaxPixels.
    static std::shared_ptr<CGContext> make(int width, int height, bool opaque);

    CGContext(int width, int height, bool opaque);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isOpaque() const { return opaque_; }

    // Multiplies the user-space units by `sx` along x and `sy` along y (CGContextScaleCTM).
    void scaleCTM(CGFloat sx, CGFloat sy) {
        scaleX_ *= sx;
        scaleY_ *= sy;
    }

    // Draws `image` scaled to fill `rect` (user space), whose edges in pixels are rounded to whole
    // pixels; the parts outside the context are clipped. Pixels are laid over the contents by their
    // alpha (source over). A rectangle with a non-finite member or one too large to resample draws
    // nothing.
    void draw(const CGImage& image, const CGRect& rect);

    // A copy of the contents as an image (CGBitmapContextCreateImage).
    std::shared_ptr<const CGImage> makeImage() const;

  private:
    int width_;
    int height_;
    bool opaque_;
    CGFloat scaleX_ = 1;
    CGFloat scaleY_ = 1;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace platform
