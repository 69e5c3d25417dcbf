/*
 * Whole-bitmap scale, turn and mirror for 4-byte-per-pixel bitmaps. Each function sizes a new
 * buffer for its result and lets libyuv fill it. The result is then wrapped in a new CGImage, so
 * the input is only read. Rows are taken as packed: width × 4 bytes apart, for both source and
 * result.
 */
#include "platform/CoreGraphics/BitmapTransforms.h"

#include <libyuv.h>

#include <vector>

namespace platform {

namespace {
// Packed rows with no padding: a 640-pixel row is 2560 bytes.
int stride(int width) {
    return width * 4;
}

std::vector<std::uint8_t> pixelsFor(int width, int height) {
    // The sizes are multiplied as size_t: 50000 × 50000 × 4 bytes would overflow int.
    return std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4);
}
}  // namespace

std::shared_ptr<const CGImage> scaledBitmap(const CGImage& image, int width, int height) {
    // Non-positive sizes return null before anything is allocated.
    if (width <= 0 || height <= 0) return nullptr;
    auto pixels = pixelsFor(width, height);
    libyuv::ARGBScale(image.pixels().data(), stride(image.width()), image.width(), image.height(),
                      pixels.data(), stride(width), width, height, libyuv::kFilterBox);
    return CGImage::make(width, height, std::move(pixels));
}

std::shared_ptr<const CGImage> rotatedBitmap(const CGImage& image, BitmapTurn turn) {
    // A turn that swaps axes swaps the result's sizes: a 640 × 480 image turned by one quarter
    // gives 480 × 640.
    int width = turn.swapsAxes() ? image.height() : image.width();
    int height = turn.swapsAxes() ? image.width() : image.height();
    auto pixels = pixelsFor(width, height);
    turnPixels(image.pixels().data(), stride(image.width()), image.width(), image.height(), turn,
               pixels.data(), stride(width));
    return CGImage::make(width, height, std::move(pixels));
}

void turnPixels(const std::uint8_t* source, int sourceStride, int width, int height,
                BitmapTurn turn, std::uint8_t* destination, int destinationStride) {
    static constexpr libyuv::RotationMode kModes[] = {libyuv::kRotate0, libyuv::kRotate90,
                                                      libyuv::kRotate180, libyuv::kRotate270};
    // A negative height makes libyuv read the source bottom row first.
    libyuv::ARGBRotate(source, sourceStride, destination, destinationStride, width,
                       turn.flipFirst ? -height : height, kModes[turn.quarterTurns & 3]);
}

std::shared_ptr<const CGImage> mirroredBitmap(const CGImage& image) {
    auto pixels = pixelsFor(image.width(), image.height());
    // Mirroring keeps the size, so source and result share one stride.
    libyuv::ARGBMirror(image.pixels().data(), stride(image.width()), pixels.data(),
                       stride(image.width()), image.width(), image.height());
    return CGImage::make(image.width(), image.height(), std::move(pixels));
}

}  // namespace platform
