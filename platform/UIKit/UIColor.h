#pragma once

#include "platform/CoreGraphics/CGColor.h"
#include "platform/CoreGraphics/CGGeometry.h"

namespace platform {

// A colour value: three components in a colour space, and an alpha. Components of the extended
// spaces may lie outside 0 … 1; they are kept as given. Grey colours hold their white level in all
// three components.
struct UIColor {
    enum class ColorSpace { extendedSRGB, displayP3, extendedGray };

    // `UIColor(red:green:blue:alpha:)`: extended sRGB.
    UIColor(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha)
        : red(red), green(green), blue(blue), alpha(alpha) {}

    // `UIColor(displayP3Red:green:blue:alpha:)`.
    static UIColor displayP3(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    // `UIColor(white:alpha:)`: a grey.
    static UIColor withWhite(CGFloat white, CGFloat alpha);

    static UIColor clearColor() { return withWhite(0, 0); }
    static UIColor blackColor() { return withWhite(0, 1); }
    static UIColor whiteColor() { return withWhite(1, 1); }
    static UIColor redColor() { return {1, 0, 0, 1}; }
    static UIColor greenColor() { return {0, 1, 0, 1}; }
    static UIColor blueColor() { return {0, 0, 1, 1}; }

    // The same colour with its alpha replaced.
    UIColor withAlphaComponent(CGFloat newAlpha) const;

    // The CoreGraphics form: sRGB maps to the device RGB space, grey to the grey space.
    CGColor cgColor() const;

    CGFloat red = 0;
    CGFloat green = 0;
    CGFloat blue = 0;
    CGFloat alpha = 1;
    ColorSpace colorSpace = ColorSpace::extendedSRGB;

    bool operator==(const UIColor&) const = default;
};

}  // namespace platform
