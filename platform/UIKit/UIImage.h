#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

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

    // An image of PNG or JPEG bytes at `scale`, orientation up (UIImage(data:scale:)); absent
    // when the bytes are neither.
    static std::shared_ptr<UIImage> fromData(std::span<const std::uint8_t> data, double scale = 1);

    // The displayed size in points: the bitmap's size over the scale, width and height exchanged
    // for the four orientations that turn the bitmap a quarter.
    CGSize size() const;

    // How an orientation's bitmap is turned to stand upright: first flipped upside down when
    // `flipFirst` is set, then turned clockwise by `quarterTurns` quarters.
    struct UprightTurn {
        int quarterTurns;
        bool flipFirst;
    };
    static UprightTurn uprightTurn(Orientation orientation);

    // The bitmap turned and mirrored as the orientation says, so that it stands upright; the
    // bitmap itself for `up`; absent without a bitmap.
    std::shared_ptr<const CGImage> uprightBitmap() const;

    // Draws the image upright, scaled to fill `rect`, into the current image context
    // (UIGraphicsBeginImageContextWithOptions); without one nothing is drawn.
    void draw(const CGRect& rect) const;

    // The bitmap as PNG bytes, as stored: the orientation and scale are not kept. Absent without
    // a bitmap or when encoding fails.
    std::optional<std::vector<std::uint8_t>> pngData() const;

    // The image drawn upright into an opaque context at its scale, passed through PNG and read
    // back at scale 1: its bitmap has the displayed size times the scale. Absent when drawing or
    // encoding yields nothing.
    std::shared_ptr<UIImage> normalize() const;

    std::shared_ptr<const CGImage> cgImage;
    double scale;
    Orientation imageOrientation;
};

// The image's PNG bytes (UIImage::pngData).
std::optional<std::vector<std::uint8_t>> UIImagePNGRepresentation(const UIImage& image);

// Whether an orientation turns the bitmap a quarter (left, right and their mirrored forms).
bool isQuarterTurn(UIImage::Orientation orientation);

}  // namespace platform
