/*
 * Implements image sizing, decoding, orientation handling, drawing and PNG export. Orientation is
 * applied lazily: the bitmap stays as stored, and only uprightBitmap(), and through it draw() and
 * normalize(), produce a turned copy.
 */
#include "platform/UIKit/UIImage.h"

#include <string>

#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/UIKit/PNGDecoder.h"
#include "platform/UIKit/PNGEncoder.h"
#include "platform/UIKit/UIGraphics.h"

namespace platform {

std::optional<UIImage::Orientation> UIImage::orientationFromRawValue(int raw) {
    // Accepts exactly the eight raw values 0 to 7.
    if (raw < 0 || raw > 7) return std::nullopt;
    return static_cast<Orientation>(raw);
}

bool isQuarterTurn(UIImage::Orientation orientation) {
    switch (orientation) {
        case UIImage::Orientation::left:
        case UIImage::Orientation::right:
        case UIImage::Orientation::leftMirrored:
        case UIImage::Orientation::rightMirrored:
            return true;
        default:
            return false;
    }
}

CGSize UIImage::size() const {
    if (!cgImage) return {};
    // A scale that is zero, negative or NaN counts as 1. A 200 × 100 bitmap at scale 2 is 100 × 50
    // points, or 50 × 100 when oriented left.
    double s = scale > 0 ? scale : 1;
    CGSize pixels{cgImage->width() / s, cgImage->height() / s};
    if (isQuarterTurn(imageOrientation)) return {pixels.height, pixels.width};
    return pixels;
}

std::shared_ptr<UIImage> UIImage::fromData(std::span<const std::uint8_t> data, double scale) {
    std::string fault;
    // PNG is tried first and JPEG second; the fault text is not reported.
    auto bitmap = PNGDecoder::decode(data, fault);
    if (!bitmap) bitmap = CGImageCreateWithJPEGData(data, fault);
    return bitmap ? make(std::move(bitmap), scale) : nullptr;
}

BitmapTurn UIImage::uprightTurn(Orientation orientation) {
    // A mirrored orientation is flipped upside down before turning; flipping and then turning two
    // quarters mirrors left to right.
    switch (orientation) {
        case Orientation::up:
            return {0, false};
        case Orientation::down:
            return {2, false};
        case Orientation::left:
            return {3, false};
        case Orientation::right:
            return {1, false};
        case Orientation::upMirrored:
            return {2, true};  // mirrored left to right
        case Orientation::downMirrored:
            return {0, true};
        case Orientation::leftMirrored:
            return {1, true};
        case Orientation::rightMirrored:
            return {3, true};
    }
    // A value outside the enum, as a cast can produce, gets no turn.
    return {};
}

std::shared_ptr<const CGImage> UIImage::uprightBitmap() const {
    if (!cgImage) return nullptr;
    // An upright image hands out its own shared bitmap without turning it.
    if (imageOrientation == Orientation::up) return cgImage;
    return rotatedBitmap(*cgImage, uprightTurn(imageOrientation));
}

void UIImage::draw(const CGRect& rect) const {
    auto context = UIGraphicsGetCurrentContext();
    if (!context) return;
    // The bitmap is turned upright first, then stretched to the rect in the context's point
    // coordinates.
    if (auto bitmap = uprightBitmap()) context->draw(*bitmap, rect);
}

std::optional<std::vector<std::uint8_t>> UIImage::pngData() const {
    if (!cgImage) return std::nullopt;
    return PNGEncoder::encode(*cgImage);
}

std::optional<std::vector<std::uint8_t>> UIImagePNGRepresentation(const UIImage& image) {
    return image.pngData();
}

std::shared_ptr<UIImage> UIImage::normalize() const {
    CGSize displayed = size();
    // The opaque context starts black, so transparent parts of the image come out black.
    UIGraphicsBeginImageContextWithOptions(displayed, true, scale);
    // Ends the context on every return path, exceptions included, so the thread's stack stays
    // paired.
    struct EndContext {
        ~EndContext() { UIGraphicsEndImageContext(); }
    } endContext;
    draw(CGRect(0, 0, displayed.width, displayed.height));
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    auto bytes = drawn ? drawn->pngData() : std::nullopt;
    // Reading the bytes back at scale 1 makes the pixel size the point size: a 50 × 100-point
    // image at scale 2 comes back 100 × 200 points.
    return bytes ? fromData(*bytes, 1.0) : nullptr;
}

}  // namespace platform
