#include "platform/FaceDetection/OrientedFrame.h"

#include <libyuv.h>

#include <cmath>
#include <utility>
#include <vector>

namespace platform {

namespace {
constexpr libyuv::RotationMode kTurns[] = {libyuv::kRotate0, libyuv::kRotate90, libyuv::kRotate180,
                                           libyuv::kRotate270};
}  // namespace

OrientedFrame::OrientedFrame(std::shared_ptr<const CVPixelBuffer> pixels,
                             UIImage::Orientation orientation)
    : pixels_(std::move(pixels)), turn_(UIImage::uprightTurn(orientation)) {}

CGSize OrientedFrame::uprightSize() const {
    const CGSize bitmap{double(pixels_->width()), double(pixels_->height())};
    return turn_.swapsAxes() ? CGSize{bitmap.height, bitmap.width} : bitmap;
}

bool OrientedFrame::mirrored() const {
    return turn_.flipFirst;
}

CGPoint OrientedFrame::toUpright(CGPoint bitmap) const {
    CGPoint p = bitmap;
    CGSize size{double(pixels_->width()), double(pixels_->height())};
    if (turn_.flipFirst) p.y = size.height - p.y;
    for (int i = 0; i < turn_.quarterTurns; ++i) {
        p = {size.height - p.y, p.x};
        size = {size.height, size.width};
    }
    return p;
}

CGPoint OrientedFrame::toBitmap(CGPoint upright) const {
    // Undoes the turns one quarter at a time (a clockwise quarter took (x, y) of a w × h picture
    // to (h - y, x)), then the flip.
    CGPoint p = upright;
    CGSize size = uprightSize();
    for (int i = 0; i < turn_.quarterTurns; ++i) {
        p = {p.y, size.width - p.x};
        size = {size.height, size.width};
    }
    if (turn_.flipFirst) p.y = pixels_->height() - p.y;
    return p;
}

CGRect OrientedFrame::toBitmap(const CGRect& upright) const {
    const CGPoint a = toBitmap(CGPoint{upright.minX(), upright.minY()});
    const CGPoint b = toBitmap(CGPoint{upright.maxX(), upright.maxY()});
    return CGRect(a.x, a.y, b.x - a.x, b.y - a.y).standardized();
}

GrayPlane OrientedFrame::grayUpright(const CGRect& uprightRect, double scale) const {
    const CGRect wanted = toBitmap(uprightRect);
    const int x0 = std::max(0, int(std::floor(wanted.minX())));
    const int y0 = std::max(0, int(std::floor(wanted.minY())));
    const int x1 = std::min(pixels_->width(), int(std::ceil(wanted.maxX())));
    const int y1 = std::min(pixels_->height(), int(std::ceil(wanted.maxY())));
    if (x1 <= x0 || y1 <= y0 || !(scale > 0)) return {};
    const int width = x1 - x0, height = y1 - y0;
    const bool quarter = turn_.swapsAxes();
    const int uprightWidth = quarter ? height : width, uprightHeight = quarter ? width : height;
    const int scaledWidth = std::max(1, int(std::lround(uprightWidth * scale)));
    const int scaledHeight = std::max(1, int(std::lround(uprightHeight * scale)));

    // Turned upright before it is shrunk: the filter lays its boxes out from the top left corner
    // and treats rows and columns differently, and the detector's answers move with a shift of a
    // fraction of a pixel, so a frame must shrink as the same picture stored upright does. A
    // negative height reads the rows bottom first: the upside-down flip.
    const std::uint8_t* part = pixels_->row(y0) + std::size_t(x0) * 4;
    int partStride = int(pixels_->bytesPerRow());
    int partHeight = turn_.flipFirst ? -height : height;
    std::vector<std::uint8_t> turned;
    if (turn_.quarterTurns % 4 != 0) {
        turned.resize(std::size_t(uprightWidth) * uprightHeight * 4);
        libyuv::ARGBRotate(part, partStride, turned.data(), uprightWidth * 4, width, partHeight,
                           kTurns[turn_.quarterTurns & 3]);
        part = turned.data();
        partStride = uprightWidth * 4;
        partHeight = uprightHeight;
    }
    std::vector<std::uint8_t> bgra(std::size_t(scaledWidth) * scaledHeight * 4);
    libyuv::ARGBScale(part, partStride, uprightWidth, partHeight, bgra.data(), scaledWidth * 4,
                      scaledWidth, scaledHeight, libyuv::kFilterBox);

    GrayPlane plane;
    plane.width = scaledWidth;
    plane.height = scaledHeight;
    plane.pixels.resize(std::size_t(scaledWidth) * scaledHeight);
    libyuv::ARGBToJ400(bgra.data(), scaledWidth * 4, plane.pixels.data(), scaledWidth, scaledWidth,
                       scaledHeight);
    // The part actually copied, in upright pixels.
    const CGPoint a = toUpright(CGPoint{double(x0), double(y0)});
    const CGPoint b = toUpright(CGPoint{double(x1), double(y1)});
    plane.area = CGRect(a.x, a.y, b.x - a.x, b.y - a.y).standardized();
    return plane;
}

}  // namespace platform
