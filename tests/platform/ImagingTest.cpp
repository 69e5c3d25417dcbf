/*
 * Tests parts of the imaging layer: the size checks that `CVPixelBuffer::make` applies,
 * `UIImage::size` under scale and orientation, and `CIContext` rendering a pixel buffer to a
 * `CGImage`. It also tests the edge rules of `CGRectContainsRect` and the clamping done by
 * `saturatingFloat`.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "platform/CoreGraphics/CGGeometry.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/Foundation/FloatConversion.h"
#include "platform/UIKit/UIImage.h"

using namespace platform;

TEST(CVPixelBuffer, ChecksItsDimensionsWhenMade) {
    // A buffer needs bytesPerRow × (height − 1) + width × 4 bytes. For 2 × 2 with 12-byte rows
    // that is 12 + 8 = 20, so 19 is too few. A 7-byte row is shorter than 2 × 4 bytes of pixels,
    // and the 2³⁰ × 2³⁰ case overflows the size arithmetic.
    struct Case {
        int width, height;
        std::size_t bytesPerRow, bytes;
        bool valid;
    } cases[] = {
        {2, 2, 8, 16, true},
        {2, 2, 12, 20, true},  // padded rows; the last needs no padding
        {2, 2, 12, 19, false},
        {0, 2, 8, 16, false},
        {2, -1, 8, 16, false},
        {2, 2, 7, 16, false},
        {1 << 30, 1 << 30, SIZE_MAX / 2, 16, false},
    };
    for (const auto& c : cases) {
        auto buffer =
            CVPixelBuffer::make(c.width, c.height, c.bytesPerRow, std::vector<uint8_t>(c.bytes));
        EXPECT_EQ(buffer != nullptr, c.valid)
            << c.width << "x" << c.height << " " << c.bytesPerRow << " " << c.bytes;
    }
}

TEST(UIImage, SizeExchangesWidthAndHeightForQuarterTurns) {
    // 4 × 2 pixels at scale 2 give 2 × 1 points, so a quarter turn gives 1 × 2.
    auto bitmap = CGImage::make(4, 2, std::vector<uint8_t>(32));
    ASSERT_TRUE(bitmap);
    using O = UIImage::Orientation;
    for (int raw = 0; raw < 8; ++raw) {
        // Raw values 0 to 7 all name an orientation; 8 does not.
        O orientation = *UIImage::orientationFromRawValue(raw);
        bool turned = orientation == O::left || orientation == O::right ||
                      orientation == O::leftMirrored || orientation == O::rightMirrored;
        CGSize size = UIImage(bitmap, 2, orientation).size();
        EXPECT_EQ(size, (turned ? CGSize{1, 2} : CGSize{2, 1})) << raw;
    }
    EXPECT_FALSE(UIImage::orientationFromRawValue(8));
}

TEST(CIContext, RendersThePixelsOfTheBuffer) {
    // Each byte holds its own index, so a rendered byte shows which source byte it came from.
    std::vector<uint8_t> bytes(3 * 12);  // 2 × 3 pixels, 12-byte rows
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i);
    auto buffer = CVPixelBuffer::make(2, 3, 12, bytes);
    CIImage image(buffer);
    auto rendered = CIContext().createCGImage(image, image.extent());
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->width(), 2);
    EXPECT_EQ(rendered->height(), 3);
    // Rendered row 2 starts with source byte 2 × 12 = 24.
    EXPECT_EQ(rendered->row(2)[0], 24);  // padding dropped
    // A rectangle reaching past the 2 × 3 extent gives no image.
    EXPECT_FALSE(CIContext().createCGImage(image, CGRect(1, 1, 5, 5)));
}

TEST(CGRectContainsRect, EdgesIncludedNaNExcluded) {
    CGRect frame(0, 0, 100, 200);
    EXPECT_TRUE(CGRectContainsRect(frame, CGRect(0, 0, 100, 200)));
    // Standardized to {90, 190, 10, 10}, which touches the frame's far corner.
    EXPECT_TRUE(CGRectContainsRect(frame, CGRect(100, 200, -10, -10)));  // standardized
    EXPECT_FALSE(CGRectContainsRect(frame, CGRect(-1, 0, 10, 10)));
    EXPECT_FALSE(CGRectContainsRect(frame, CGRect(0, 0, NAN, 10)));
    EXPECT_FALSE(CGRectContainsRect(frame, CGRect(0, 0, INFINITY, 10)));
}

TEST(SaturatingFloat, ClampsFiniteValuesBeyondTheRange) {
    // Finite values beyond float range clamp to ±FLT_MAX, while infinity and NaN pass through.
    EXPECT_EQ(saturatingFloat(1e300), FLT_MAX);
    EXPECT_EQ(saturatingFloat(-1e300), -FLT_MAX);
    EXPECT_EQ(saturatingFloat(0.5), 0.5f);
    EXPECT_TRUE(std::isinf(saturatingFloat(INFINITY)));
    EXPECT_TRUE(std::isnan(saturatingFloat(NAN)));
}
