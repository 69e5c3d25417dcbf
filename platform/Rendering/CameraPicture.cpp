#include "platform/Rendering/CameraPicture.h"

#include <libyuv/rotate_argb.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cmath>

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
        libyuv::ARGBRotate(frame.data(), int(frame.bytesPerRow()), turned_.data(), turnedWidth * 4,
                           width, camera.mirrored ? -height : height, mode);
        turned = turned_.data();
        turnedStride = turnedWidth * 4;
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
    pixels.data = target;
    return pixels;
}

}  // namespace platform
