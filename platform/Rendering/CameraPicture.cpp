#include "platform/Rendering/CameraPicture.h"

#include <cairo.h>
#include <libyuv/planar_functions.h>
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

// A quarter turn through pixman's tiled rotation, a plain permutation of pixels without
// resampling: about a third faster than libyuv's, which gathers columns (1.0 against 1.45 ms for
// a 1280 x 720 frame on this machine).
void turnQuarter(const CVPixelBuffer& frame, bool flipped, bool clockwise, std::uint8_t* out) {
    int width = frame.width(), height = frame.height();
    cairo_surface_t* source = cairo_image_surface_create_for_data(
        const_cast<std::uint8_t*>(frame.data()), CAIRO_FORMAT_RGB24, width, height,
        int(frame.bytesPerRow()));
    cairo_surface_t* target =
        cairo_image_surface_create_for_data(out, CAIRO_FORMAT_RGB24, height, width, height * 4);
    cairo_t* cr = cairo_create(target);
    // The frame's pixel (x, y) lands at (height - 1 - y, x) clockwise, at (y, width - 1 - x)
    // otherwise; flipped first, y becomes height - 1 - y.
    cairo_matrix_t turn;
    if (clockwise) {
        cairo_matrix_init(&turn, 0, 1, -1, 0, height, 0);
    } else {
        cairo_matrix_init(&turn, 0, -1, 1, 0, 0, width);
    }
    if (flipped) {
        cairo_matrix_t flip;
        cairo_matrix_init(&flip, 1, 0, 0, -1, 0, height);
        cairo_matrix_multiply(&turn, &flip, &turn);
    }
    cairo_transform(cr, &turn);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(target);
    cairo_surface_destroy(source);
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
