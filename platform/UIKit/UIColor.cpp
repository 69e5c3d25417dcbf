/*
 * Builds colour values in each supported space and maps them to CoreGraphics colours.
 */
#include "platform/UIKit/UIColor.h"

namespace platform {

UIColor UIColor::displayP3(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    UIColor color(red, green, blue, alpha);
    color.colorSpace = ColorSpace::displayP3;
    return color;
}

UIColor UIColor::withWhite(CGFloat white, CGFloat alpha) {
    // A grey keeps its white level in all three components: withWhite(0.5, 1) gives 0.5, 0.5, 0.5
    // and alpha 1.
    UIColor color(white, white, white, alpha);
    color.colorSpace = ColorSpace::extendedGray;
    return color;
}

UIColor UIColor::withAlphaComponent(CGFloat newAlpha) const {
    UIColor copy = *this;
    copy.alpha = newAlpha;
    return copy;
}

CGColor UIColor::cgColor() const {
    // Extended sRGB gets no check of its own and falls through to this device RGB default;
    // components are passed on unclamped.
    CGColor::ColorSpace space = CGColor::ColorSpace::deviceRGB;
    if (colorSpace == ColorSpace::extendedGray) space = CGColor::ColorSpace::deviceGray;
    if (colorSpace == ColorSpace::displayP3) space = CGColor::ColorSpace::displayP3;
    return {red, green, blue, alpha, space};
}

}  // namespace platform
