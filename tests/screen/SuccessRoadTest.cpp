// The success road's parts: quality score, fitting, face crop, and the end without a photo.
#include <gtest/gtest.h>

#include "screen/CaptureFixture.h"

namespace lumora::testing {
namespace {

using platform::CGRect;
using platform::CGSize;
using platform::UIImage;

std::shared_ptr<UIImage> blankImage(int width, int height,
                                    UIImage::Orientation orientation = UIImage::Orientation::up) {
    return UIImage::make(
        platform::CGImage::make(width, height, std::vector<std::uint8_t>(width * height * 4)), 1,
        orientation);
}

// A screen that is never shown: its image operations need no view.
class SuccessParts : public ::testing::Test {
  protected:
    platform::SimulatedEnvironment env;
    std::shared_ptr<LivenessDetectionViewController> screen =
        LivenessDetectionViewController::create(LivenessParameters({}));
};

TEST_F(SuccessParts, QualityScoreFollowsPoseAreaAndCropWithTheDefaultRanges) {
    struct Case {
        double yaw, roll, areaFraction;
        bool withCrop;
        float expected;
    };
    const Case cases[] = {
        {0, 0, 0.75, true, 1.0f},    {0, 0, 0.75, false, 0.405f}, {5, 0, 0.75, true, 0.985f},
        {-10, 0, 0.75, true, 0.97f}, {0, 10, 0.75, true, 0.97f},  {0, 0, 0.25, true, 0.925f},
        {0, 0, 1.0, true, 0.9625f},
    };
    auto photo = blankImage(100, 100);
    auto crop = blankImage(10, 10);
    for (const auto& c : cases) {
        platform::DetectedFace face;
        face.yaw = c.yaw;
        face.roll = c.roll;
        face.leftEyeOpenLikelihood = face.rightEyeOpenLikelihood = 1;
        face.boundingBox = CGRect(0, 0, 100, 100 * c.areaFraction);
        EXPECT_NEAR(screen->getQualityFaceScore(face, photo, c.withCrop ? crop : nullptr),
                    c.expected, 1e-6)
            << "yaw " << c.yaw << " roll " << c.roll << " area " << c.areaFraction;
    }
}

TEST_F(SuccessParts, FittingScalesUntilOneSideMeetsItsBoundAndDrawsUpright) {
    struct Case {
        int width, height;
        UIImage::Orientation orientation;
        CGSize expected;  // whole pixels: a fractional side is rounded up
    };
    const Case cases[] = {
        {200, 300, UIImage::Orientation::up, {427, 640}},
        {600, 600, UIImage::Orientation::up, {480, 480}},
        {480, 640, UIImage::Orientation::up, {480, 640}},
        {300, 200, UIImage::Orientation::leftMirrored, {427, 640}},
    };
    for (const auto& c : cases) {
        auto fitted =
            screen->resizeImage(blankImage(c.width, c.height, c.orientation), CGSize{480, 640});
        ASSERT_TRUE(fitted && fitted->cgImage);
        EXPECT_EQ(fitted->imageOrientation, UIImage::Orientation::up);
        EXPECT_EQ((CGSize{double(fitted->cgImage->width()), double(fitted->cgImage->height())}),
                  c.expected)
            << c.width << " x " << c.height;
    }
}

TEST_F(SuccessParts, FaceCropTakesTheBoxWithItsSidesExchangedAndKeepsThePhotosOrientation) {
    // The photo as the final photo test makes it: the camera bitmap, shown mirrored upright.
    auto photo = blankImage(1280, 720, UIImage::Orientation::leftMirrored);
    auto centred = screen->cropFaceImage(photo, *FacePose{}.record());
    ASSERT_TRUE(centred);
    // Eyes 130 pixels apart: a box 520 wide along y and 693⅓ high along x.
    EXPECT_EQ(centred->cgImage->width(), 694);
    EXPECT_EQ(centred->cgImage->height(), 520);
    EXPECT_EQ(centred->imageOrientation, UIImage::Orientation::leftMirrored);

    auto outside = FacePose{}.record();
    auto moved = std::make_shared<platform::DetectedFace>(*outside);
    for (auto& landmark : moved->landmarks) landmark.location.x -= 5000;
    EXPECT_EQ(screen->cropFaceImage(photo, *moved), nullptr);
    platform::DetectedFace noEyes;
    EXPECT_EQ(screen->cropFaceImage(photo, noEyes), nullptr);
}

class SuccessRoadTest : public CaptureFixture {};

TEST_F(SuccessRoadTest, AnEngineFinishedWithoutAPhotoLeadsNowhereButTheCloseButtonStillWorks) {
    platform::SimulatedCameraHardware::current().removeAllDevices();
    present({});
    screen->livenessProcess->finished = true;
    screen->finishLivenessDetection();
    env.sim().runFor(3);

    EXPECT_TRUE(host->finished.empty());
    EXPECT_EQ(root->presentedViewController(), screen);
    EXPECT_FALSE(screen->closeButton.lock()->isHidden);
    EXPECT_TRUE(screen->customFlashView.lock()->isHidden);
    EXPECT_EQ(screen->photoCandidate.photo, nullptr);

    screen->closeButtonTapp(*screen->closeButton.lock());
    env.sim().runFor(1);
    EXPECT_EQ(host->aborted, 1);
}

TEST_F(SuccessRoadTest, ARejectedPhotoRestartsTheTestsAndTheInitialLook) {
    platform::SimulatedCameraHardware::current().removeAllDevices();
    present({LivenessChecks::smileDetection});
    screen->instructionsLabel.lock()->text = "something else";
    screen->photoReviewRejected();

    EXPECT_EQ(host->testStarts, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(screen->instructionsLabel.lock()->text,
              Localization::forKey(Localization::Keys::LivenessInstructionFaceToRange));
}

}  // namespace
}  // namespace lumora::testing
