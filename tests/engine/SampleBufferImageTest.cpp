/*
 * Checks that getImage reports a frame's size with width and height swapped and orientation right.
 * It also checks that a frame without pixels yields nothing and prints one failure line per call.
 */
#include <gtest/gtest.h>

#include "lumora/Utilities/SampleBufferImage.h"
#include "support/PrintCapture.h"

using namespace platform;

TEST(GetImage, ReportsTheFrameSizeTurnedAQuarter) {
    // Rows of 1920 × 4 bytes, four bytes per pixel. The 1920×1080 frame is reported as 1080×1920.
    auto buffer = CVPixelBuffer::make(1920, 1080, 1920 * 4, std::vector<uint8_t>(1920 * 1080 * 4));
    auto image = lumora::getImage(CMSampleBuffer(buffer));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (CGSize{1080, 1920}));
    EXPECT_EQ(image->imageOrientation, UIImage::Orientation::right);
}

TEST(GetImage, FrameWithoutPixelsPrintsOncePerCall) {
    lumora::testing::PrintCapture capture;
    CMSampleBuffer empty(nullptr);
    EXPECT_FALSE(lumora::getImage(empty));
    EXPECT_FALSE(lumora::getImage(empty));
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>(2, "Failed to get image buffer from sample buffer.")));
}
