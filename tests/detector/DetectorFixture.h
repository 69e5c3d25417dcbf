#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/CoreGraphics/CGImage.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/FaceDetection/LandmarkFaceDetector.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/UIKit/UIImage.h"

namespace detector_test {

// The real-face media folder (scripts/fetch-media fills it).
std::filesystem::path mediaPath(const std::string& relative);

// A JPEG photo of the media folder as a BGRA bitmap; fails the test when it is missing.
std::shared_ptr<const platform::CGImage> photo(const std::string& relative);
// The JPEG file at `path` as a BGRA bitmap; fails the test when it is missing or unreadable.
std::shared_ptr<const platform::CGImage> jpegFile(const std::filesystem::path& path);
// A render of tests/data/pose: `person`'s head turned by `yaw` degrees (positive to their right).
std::shared_ptr<const platform::CGImage> poseRender(const std::string& person, int yaw);

// `picture` scaled by `scale` and pasted with its top left corner at (x, y) on a grey canvas of
// `width` × `height` pixels.
std::shared_ptr<const platform::CGImage> placed(const platform::CGImage& picture, double scale,
                                                int width, int height, int x, int y);

std::shared_ptr<const platform::CVPixelBuffer> pixelsOf(const platform::CGImage& bitmap);

// A landmark detector with the capture screen's options, in virtual time.
class DetectorFixture : public ::testing::Test {
  protected:
    void SetUp() override;

    // The detector's answer for one frame (fails the test on an error answer).
    platform::FaceDetector::Faces detect(
        const platform::CGImage& bitmap,
        platform::UIImage::Orientation orientation = platform::UIImage::Orientation::up);
    platform::FaceDetector::Faces detect(
        std::shared_ptr<const platform::CVPixelBuffer> pixels,
        platform::UIImage::Orientation orientation = platform::UIImage::Orientation::up);

    platform::SimulatedEnvironment env;
    std::shared_ptr<platform::LandmarkFaceDetector> detector;
};

}  // namespace detector_test
