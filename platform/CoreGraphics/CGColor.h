#pragma once

namespace platform {

// A colour as red, green, blue and alpha components from 0 to 1, in the device RGB space, the
// Display P3 space, or the grey space (where red, green and blue are equal).
struct CGColor {
    enum class ColorSpace { deviceRGB, deviceGray, displayP3 };

    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    ColorSpace colorSpace = ColorSpace::deviceRGB;

    bool operator==(const CGColor&) const = default;
};

}  // namespace platform
