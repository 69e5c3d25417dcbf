#include "platform/Rendering/CameraPicture.h"

#include <libyuv/planar_functions.h>
#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

namespace {

// The clockwise quarter turns that stand the sensor's frame up for `orientation` (the sensor
// lies in landscapeRight). A mirrored picture is the frame flipped top to bottom and then turned
// by another amount (mirroring after the turn equals flipping before it).
libyuv::RotationMode turn(AVCaptureVideoOrientation orientation, bool mirrored) {
    switch (orientation) {
        case AVCaptureVideoOrientation::portrait:
            return libyuv::kRotate90;
        case AVCaptureVideoOrientation::portraitUpsideDown:
            return libyuv::kRotate270;
        case AVCaptureVideoOrientation::landscapeLeft:
            return mirrored ? libyuv::kRotate0 : libyuv::kRotate180;
        case AVCaptureVideoOrientation::landscapeRight:
            break;
    }
    return mirrored ? libyuv::kRotate180 : libyuv::kRotate0;
}

// A quarter turn as a plain permutation of pixels without resampling, copied in tiles so that
// the source rows a tile reads down stay in the cache: 0.4 ms for a 1280 x 720 frame on this
// machine, against 1.4 ms for pixman's nearest-neighbour transform and more for libyuv's, which
// gathers columns. The turned picture is `height` pixels wide and `width` high; flipped first
// (top to bottom), a clockwise turn becomes a plain transpose.
void turnQuarter(const CVPixelBuffer& frame, bool flipped, bool clockwise, std::uint8_t* out) {
    const int width = frame.width(), height = frame.height();
    const std::size_t stride = frame.bytesPerRow();
    const std::uint8_t* in = frame.data();
    // The turned pixel (x, y) is the frame's (clockwise ? y : width - 1 - y, row), where row
    // counts up with x, or down from the bottom when exactly one of the two holds.
    const bool upward = clockwise != flipped;
    constexpr int kTile = 32;
    for (int tileY = 0; tileY < width; tileY += kTile) {
        for (int tileX = 0; tileX < height; tileX += kTile) {
            const int endY = std::min(tileY + kTile, width), endX = std::min(tileX + kTile, height);
            for (int y = tileY; y < endY; ++y) {
                const std::uint8_t* column = in + std::size_t(clockwise ? y : width - 1 - y) * 4;
                std::uint8_t* row = out + (std::size_t(y) * height) * 4;
                for (int x = tileX; x < endX; ++x) {
                    const int sourceRow = upward ? height - 1 - x : x;
                    std::memcpy(row + std::size_t(x) * 4, column + std::size_t(sourceRow) * stride,
                                4);
                }
            }
        }
    }
}

}  // namespace

CGSize CameraPicture::shownSize(const ViewSnapshot::Camera& camera) {
    CGSize size{double(camera.frame->width()), double(camera.frame->height())};
    if (isPortrait(camera.orientation)) std::swap(size.width, size.height);
    return size;
}

CameraPicture::Pixels CameraPicture::make(const ViewSnapshot::Camera& camera, const CGRect& shown,
                                          const CGRect& visible, std::uint8_t* destination,
                                          int destinationStride) {
    const CVPixelBuffer& frame = *camera.frame;
    int width = frame.width(), height = frame.height();
    int visibleWidth = int(visible.width()), visibleHeight = int(visible.height());
    if (visibleWidth <= 0 || visibleHeight <= 0 || shown.width() <= 0 || shown.height() <= 0) {
        return {};
    }
    // Turned (and mirrored) at the sensor's size, which is smaller than the screen's.
    const std::uint8_t* turned = frame.data();
    int turnedStride = int(frame.bytesPerRow());
    libyuv::RotationMode mode = turn(camera.orientation, camera.mirrored);
    int turnedWidth = mode == libyuv::kRotate90 || mode == libyuv::kRotate270 ? height : width;
    int turnedHeight = turnedWidth == width ? height : width;
    if (mode != libyuv::kRotate0 || camera.mirrored) {
        turned_.resize(std::size_t(width) * height * 4);
        turnedStride = turnedWidth * 4;
        if (mode == libyuv::kRotate90 || mode == libyuv::kRotate270) {
            turnQuarter(frame, camera.mirrored, mode == libyuv::kRotate90, turned_.data());
        } else {
            libyuv::ARGBRotate(frame.data(), int(frame.bytesPerRow()), turned_.data(), turnedStride,
                               width, camera.mirrored ? -height : height, mode);
        }
        turned = turned_.data();
    }
    // Only the visible part of the frame is scaled.
    double sx = turnedWidth / shown.width(), sy = turnedHeight / shown.height();
    int cropX =
        std::clamp(int(std::floor((visible.origin.x - shown.origin.x) * sx)), 0, turnedWidth - 1);
    int cropY =
        std::clamp(int(std::floor((visible.origin.y - shown.origin.y) * sy)), 0, turnedHeight - 1);
    int cropWidth = std::clamp(int(std::ceil(visible.width() * sx)), 1, turnedWidth - cropX);
    int cropHeight = std::clamp(int(std::ceil(visible.height() * sy)), 1, turnedHeight - cropY);
    Pixels pixels{int(visible.origin.x), int(visible.origin.y), visibleWidth, visibleHeight};
    std::uint8_t* target;
    int targetStride;
    if (destination) {
        target =
            destination + std::size_t(pixels.y) * destinationStride + std::size_t(pixels.x) * 4;
        targetStride = destinationStride;
    } else {
        scaled_.resize(std::size_t(visibleWidth) * visibleHeight * 4);
        target = scaled_.data();
        targetStride = visibleWidth * 4;
    }
    libyuv::ARGBScale(turned + std::size_t(cropY) * turnedStride + std::size_t(cropX) * 4,
                      turnedStride, cropWidth, cropHeight, target, targetStride, visibleWidth,
                      visibleHeight, libyuv::kFilterBilinear);
    // libyuv's bilinear columns weigh neighbours in 127ths: an opaque 255 comes out as 253. A
    // picture written straight must stay opaque, so its alpha is set again.
    if (destination) {
        opaqueRow_.assign(std::size_t(visibleWidth), 255);
        libyuv::ARGBCopyYToAlpha(opaqueRow_.data(), 0, target, targetStride, visibleWidth,
                                 visibleHeight);
    }
    pixels.data = target;
    return pixels;
}

}  // namespace platform
