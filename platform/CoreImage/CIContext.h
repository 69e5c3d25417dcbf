#pragma once

#include <memory>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreGraphics/CGImage.h"
#include "platform/CoreMedia/CVPixelBuffer.h"

namespace platform {

// An image recipe over a pixel buffer; nothing is rendered until a context renders it.
class CIImage {
public:
    explicit CIImage(std::shared_ptr<const CVPixelBuffer> pixelBuffer)
        : pixelBuffer_(std::move(pixelBuffer)) {}

    // The whole image: (0, 0, width, height) in pixels.
    CGRect extent() const;
    const std::shared_ptr<const CVPixelBuffer>& pixelBuffer() const { return pixelBuffer_; }

private:
    std::shared_ptr<const CVPixelBuffer> pixelBuffer_;
};

// Renders images into bitmaps.
class CIContext {
public:
    // Renders the part `from` of `image` (whole pixels; the part must lie inside the extent) into
    // a new bitmap; absent when there is nothing to render.
    std::shared_ptr<const CGImage> createCGImage(const CIImage& image, const CGRect& from) const;
};

}  // namespace platform
