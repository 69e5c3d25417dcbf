#pragma once

#include <memory>
#include <optional>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreGraphics/CGImage.h"

namespace platform {

// An image: a bitmap shown at a scale and an orientation. The bitmap is shared, never copied.
class UIImage {
  public:
    // How the bitmap is turned for display; raw values as the platform numbers them.
    enum class Orientation {
        up = 0,
        down = 1,
        left = 2,
        right = 3,
        upMirrored = 4,
        downMirrored = 5,
        leftMirrored = 6,
        rightMirrored = 7
    };
    static int rawValue(Orientation orientation) { return static_cast<int>(orientation); }
    static std::optional<Orientation> orientationFromRawValue(int raw);

    UIImage(std::shared_ptr<const CGImage> cgImage, double scale, Orientation imageOrientation)
        : cgImage(std::move(cgImage)), scale(scale), imageOrientation(imageOrientation) {}

    static std::shared_ptr<UIImage> make(std::shared_ptr<const CGImage> cgImage, double scale = 1,
                                         Orientation orientation = Orientation::up) {
        return std::make_shared<UIImage>(std::move(cgImage), scale, orientation);
    }

    // The displayed size in points: the bitmap's size over the scale, width and height exchanged
    // for the four orientations that turn the bitmap a quarter.
    CGSize size() const;

    std::shared_ptr<const CGImage> cgImage;
    double scale;
    Orientation imageOrientation;
};

// Whether an orientation turns the bitmap a quarter (left, right and their mirrored forms).
bool isQuarterTurn(UIImage::Orientation orientation);

}  // namespace platform
