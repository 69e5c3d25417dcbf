#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/FaceDetection/OrientedFrame.h"
#include "platform/UIKit/UIImage.h"

using namespace platform;
using O = UIImage::Orientation;

namespace {

constexpr int kWidth = 5, kHeight = 3;

// Grey pixels, each a distinct shade: 20 × (its index + 1).
std::vector<std::uint8_t> shades() {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const auto v = std::uint8_t(20 * (i + 1) % 256);
        pixels.insert(pixels.end(), {v, v, v, 255});
    }
    return pixels;
}

int shadeAt(const CGImage& image, int x, int y) {
    return image.row(y)[x * 4];
}

}  // namespace

// UIImage's upright drawing is the one meaning of an orientation: every upright pixel must come
// from the bitmap pixel that OrientedFrame maps it to, and its grey copy must show the same.
TEST(OrientedFrame, AgreesWithTheImagesUprightDrawing) {
    auto pixels = CVPixelBuffer::make(kWidth, kHeight, kWidth * 4, shades());
    auto bitmap = CGImage::make(kWidth, kHeight, shades());
    for (int raw = 0; raw < 8; ++raw) {
        const O orientation = *UIImage::orientationFromRawValue(raw);
        SCOPED_TRACE(raw);
        const OrientedFrame frame(pixels, orientation);
        const auto upright = UIImage(bitmap, 1, orientation).uprightBitmap();
        ASSERT_EQ(frame.uprightSize(),
                  (CGSize{double(upright->width()), double(upright->height())}));
        EXPECT_EQ(frame.mirrored(), raw >= 4);
        const GrayPlane plane =
            frame.grayUpright(CGRect(0, 0, upright->width(), upright->height()), 1);
        ASSERT_EQ(plane.width, upright->width());
        ASSERT_EQ(plane.height, upright->height());
        EXPECT_EQ(plane.area, CGRect(0, 0, upright->width(), upright->height()));
        for (int y = 0; y < upright->height(); ++y) {
            for (int x = 0; x < upright->width(); ++x) {
                const CGPoint centre{x + 0.5, y + 0.5};
                const CGPoint source = frame.toBitmap(centre);
                EXPECT_EQ(shadeAt(*bitmap, int(source.x), int(source.y)), shadeAt(*upright, x, y))
                    << x << "," << y;
                EXPECT_EQ(frame.toUpright(source), centre);
                EXPECT_LE(std::abs(plane.pixels[y * plane.width + x] - shadeAt(*upright, x, y)), 1);
            }
        }
        // A part of the upright frame, limited to the frame.
        const GrayPlane part = frame.grayUpright(CGRect(1, 1, 10, 1), 1);
        ASSERT_EQ(part.height, 1);
        ASSERT_EQ(part.width, upright->width() - 1);
        EXPECT_EQ(part.area, CGRect(1, 1, upright->width() - 1, 1));
        EXPECT_LE(std::abs(part.pixels[0] - shadeAt(*upright, 1, 1)), 1);
    }
}

// A frame read through its orientation must give the detector the very pixels that the same
// picture stored upright gives it, at any scale: the detector's answers change with a pixel's
// worth of shift, so a film and its upright copy would otherwise read differently.
TEST(OrientedFrame, ShrinksAnOrientedFrameAsItsUprightCopy) {
    constexpr int width = 97, height = 61;
    std::vector<std::uint8_t> texture;
    unsigned seed = 7;
    for (int i = 0; i < width * height; ++i) {
        seed = seed * 1103515245 + 12345;
        const auto v = std::uint8_t(seed >> 16);
        texture.insert(texture.end(), {v, std::uint8_t(255 - v), std::uint8_t(v / 2), 255});
    }
    auto pixels = CVPixelBuffer::make(width, height, width * 4, texture);
    for (int raw = 0; raw < 8; ++raw) {
        const O orientation = *UIImage::orientationFromRawValue(raw);
        const auto upright =
            UIImage(CGImage::make(width, height, texture), 1, orientation).uprightBitmap();
        const OrientedFrame frame(pixels, orientation);
        const OrientedFrame copy(CVPixelBuffer::make(upright->width(), upright->height(),
                                                     upright->bytesPerRow(), upright->pixels()),
                                 O::up);
        for (double scale : {0.3, 0.47, 0.71}) {
            SCOPED_TRACE(testing::Message() << "orientation " << raw << ", scale " << scale);
            const CGRect part(3.5, 5.2, frame.uprightSize().width - 9, 40.3);
            const GrayPlane seen = frame.grayUpright(part, scale);
            const GrayPlane expected = copy.grayUpright(part, scale);
            ASSERT_EQ(seen.width, expected.width);
            ASSERT_EQ(seen.height, expected.height);
            EXPECT_EQ(seen.area, expected.area);
            EXPECT_EQ(seen.pixels, expected.pixels);
        }
    }
}
