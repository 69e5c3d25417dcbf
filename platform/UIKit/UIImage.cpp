#include "platform/UIKit/UIImage.h"

namespace platform {

std::optional<UIImage::Orientation> UIImage::orientationFromRawValue(int raw) {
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
    double s = scale > 0 ? scale : 1;
    CGSize pixels{cgImage->width() / s, cgImage->height() / s};
    if (isQuarterTurn(imageOrientation)) return {pixels.height, pixels.width};
    return pixels;
}

}  // namespace platform
