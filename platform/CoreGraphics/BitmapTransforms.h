#pragma once

#include <cstdint>
#include <memory>

#include "platform/CoreGraphics/BitmapTurn.h"
#include "platform/CoreGraphics/CGImage.h"

namespace platform {

// Whole-bitmap pixel operations on BGRA bitmaps (libyuv does the pixel work).

// The bitmap resampled to `width` × `height` (box filter when shrinking, bilinear when growing);
// absent when either size is not positive.
std::shared_ptr<const CGImage> scaledBitmap(const CGImage& image, int width, int height);

// The bitmap laid out by `turn`: flipped upside down first when it says so, then turned clockwise
// by its quarters.
std::shared_ptr<const CGImage> rotatedBitmap(const CGImage& image, BitmapTurn turn);

// Writes the `width` × `height` pixels at `source` (rows `sourceStride` bytes apart) turned by
// `turn` to `destination`, which holds the turned size with rows `destinationStride` bytes apart.
void turnPixels(const std::uint8_t* source, int sourceStride, int width, int height,
                BitmapTurn turn, std::uint8_t* destination, int destinationStride);

// The bitmap mirrored left to right.
std::shared_ptr<const CGImage> mirroredBitmap(const CGImage& image);

}  // namespace platform
