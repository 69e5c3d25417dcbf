#pragma once

#include <memory>

#include "platform/CoreGraphics/CGImage.h"

namespace platform {

// Whole-bitmap pixel operations on BGRA bitmaps (libyuv does the pixel work).

// The bitmap resampled to `width` × `height` (box filter when shrinking, bilinear when growing);
// absent when either size is not positive.
std::shared_ptr<const CGImage> scaledBitmap(const CGImage& image, int width, int height);

// The bitmap turned clockwise by `quarterTurns` quarters (0 to 3), after first flipping it upside
// down when `flipFirst` is set.
std::shared_ptr<const CGImage> rotatedBitmap(const CGImage& image, int quarterTurns,
                                             bool flipFirst);

// The bitmap mirrored left to right.
std::shared_ptr<const CGImage> mirroredBitmap(const CGImage& image);

}  // namespace platform
