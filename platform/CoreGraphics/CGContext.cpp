/*
 * A BGRA pixel buffer that images are composited into. make refuses empty or oversized contexts.
 * draw maps a rectangle through the context's scale and rounds its edges to whole pixels. It then
 * clips to the buffer, resamples the image to the rounded size when that differs, and blends each
 * visible pixel over the buffer. makeImage turns the current pixels into a CGImage.
 */
#include "platform/CoreGraphics/CGContext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/CoreGraphics/BitmapTransforms.h"

namespace platform {

namespace {
// Straight-alpha source-over of one pixel.
void blendPixel(const std::uint8_t* source, std::uint8_t* destination) {
    unsigned sa = source[3];
    if (sa == 255) {
        std::memcpy(destination, source, 4);
        return;
    }
    if (sa == 0) return;
    // Destination alpha is weighted by what the source leaves uncovered. For a source alpha of 128
    // over an opaque pixel: da = 255 × 127 / 255 = 127 and alpha = 255.
    unsigned da = destination[3] * (255 - sa) / 255;
    unsigned alpha = sa + da;
    for (int c = 0; c < 3; ++c) {
        // A weighted mean rounded to nearest by adding alpha / 2. alpha is never 0 here, because
        // sa is at least 1.
        destination[c] = std::uint8_t((source[c] * sa + destination[c] * da + alpha / 2) / alpha);
    }
    destination[3] = std::uint8_t(alpha);
}
}  // namespace

std::shared_ptr<CGContext> CGContext::make(int width, int height, bool opaque) {
    // The product is taken in 64 bits so that two large ints cannot overflow before the comparison
    // with kMaxPixels.
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxPixels) return nullptr;
    return std::make_shared<CGContext>(width, height, opaque);
}

CGContext::CGContext(int width, int height, bool opaque)
    : width_(width),
      height_(height),
      opaque_(opaque),
      pixels_(std::size_t(width) * std::size_t(height) * 4, 0) {
    // Opaque contexts start with every alpha at 255; others stay all zero, which is fully
    // transparent.
    if (!opaque_) return;
    for (std::size_t i = 3; i < pixels_.size(); i += 4) pixels_[i] = 255;
}

void CGContext::draw(const CGImage& image, const CGRect& rect) {
    CGRect area = CGRect(rect.origin.x * scaleX_, rect.origin.y * scaleY_,
                         rect.size.width * scaleX_, rect.size.height * scaleY_)
                      .standardized();
    // Edges are rounded, not origin and size. For x 0.4 and width 1.2: left rounds to 0 and right
    // (1.6) to 2, giving 2 pixels.
    double left = std::round(area.minX()), right = std::round(area.maxX());
    double top = std::round(area.minY()), bottom = std::round(area.maxY());
    if (!std::isfinite(left) || !std::isfinite(right) || !std::isfinite(top) ||
        !std::isfinite(bottom)) {
        return;
    }
    double width = right - left, height = bottom - top;
    // Less than one pixel after rounding, or more than kMaxPixels to resample, draws nothing.
    if (width < 1 || height < 1 || width * height > double(kMaxPixels)) return;
    // The visible part, in context pixels; nothing to do when the rectangle misses the context.
    double visibleLeft = std::max(left, 0.0), visibleRight = std::min(right, double(width_));
    double visibleTop = std::max(top, 0.0), visibleBottom = std::min(bottom, double(height_));
    if (visibleRight <= visibleLeft || visibleBottom <= visibleTop) return;

    std::shared_ptr<const CGImage> resampled;
    const CGImage* source = &image;
    // The image is resampled only when the rounded size differs from its own; otherwise its pixels
    // are blended directly.
    if (int(width) != image.width() || int(height) != image.height()) {
        resampled = scaledBitmap(image, int(width), int(height));
        source = resampled.get();
    }
    // These offsets skip the clipped-off part of the image. For left = -3, the visible part starts
    // at x 0 and reads source column 3.
    int sourceX = int(visibleLeft - left), sourceY = int(visibleTop - top);
    int x = int(visibleLeft), count = int(visibleRight - visibleLeft);
    for (int y = int(visibleTop); y < int(visibleBottom); ++y) {
        // The source row is the clip offset plus the row's distance from the first visible row.
        const std::uint8_t* from = source->row(sourceY + y - int(visibleTop)) + sourceX * 4;
        std::uint8_t* to = pixels_.data() + (std::size_t(y) * width_ + x) * 4;
        for (int i = 0; i < count; ++i) blendPixel(from + i * 4, to + i * 4);
    }
}

std::shared_ptr<const CGImage> CGContext::makeImage() const {
    return CGImage::make(width_, height_, pixels_);
}

}  // namespace platform
