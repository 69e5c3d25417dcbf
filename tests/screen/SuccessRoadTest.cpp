// The success road's parts: quality score, fitting, face crop, and the end without a photo.
#include <gtest/gtest.h>

#include "lumora/ViewsAndControllers/PhotoReviewViewController.h"
#include "platform/UIKit/UIEventInjector.h"
#include "platform/UIKit/UIViewAnimationObserver.h"
#include "screen/CaptureFixture.h"
#include "screen/DrawingOrder.h"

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

// From the answer on which the engine finished: the flash for 1.0 s, then the preview's fade for
// 0.25 s, then the 0.35 s dismissal, and the host last, 1.6 s after the end.
TEST_F(SuccessRoadTest, FlashThenFadeThenDismissalThenTheHost) {
    script = [](double) { return std::vector<FacePose>{FacePose{}}; };
    present({});
    struct Started {
        double at, duration;
    };
    std::vector<Started> started;
    env.service<platform::UIViewAnimationObserver>().willAnimate = [&](double duration) {
        started.push_back({platform::monotonicTime(), duration});
    };
    ASSERT_TRUE(env.sim().runUntil([&] { return screen->livenessProcess->finished.load(); }, 10));
    const double end = platform::monotonicTime();
    auto preview = screen->previewView.lock();
    ASSERT_TRUE(env.sim().runUntil([&] { return preview->alpha == 0; }, 5));
    EXPECT_NEAR(platform::monotonicTime() - end, 1.0, 1e-6);
    ASSERT_TRUE(env.sim().runUntil([&] { return window->isTransitioning(); }, 5));
    EXPECT_NEAR(platform::monotonicTime() - end, 1.25, 1e-6);
    EXPECT_EQ(root->presentedViewController(), screen);
    ASSERT_TRUE(env.sim().runUntil([&] { return !host->finished.empty(); }, 5));
    EXPECT_NEAR(platform::monotonicTime() - end, 1.6, 1e-6);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    env.service<platform::UIViewAnimationObserver>().willAnimate = nullptr;

    std::vector<std::pair<double, double>> flashAndFade;  // start after the end, duration
    for (const auto& s : started) {
        if (s.duration == 1.0 || s.duration == 0.25)
            flashAndFade.emplace_back(s.at - end, s.duration);
    }
    ASSERT_EQ(flashAndFade.size(), 2u);
    EXPECT_NEAR(flashAndFade[0].first, 0, 1e-6);
    EXPECT_EQ(flashAndFade[0].second, 1.0);
    EXPECT_NEAR(flashAndFade[1].first, 1.0, 1e-6);
    EXPECT_EQ(flashAndFade[1].second, 0.25);
}

// The flash lights the screen under the instruction panel, whose "Done" text stays above it; the
// panel then fades out with the preview, rather than lingering alone while the screen leaves.
TEST_F(SuccessRoadTest, TheInstructionPanelStaysAboveTheFlashAndFadesWithThePreview) {
    script = [](double) { return std::vector<FacePose>{FacePose{}}; };
    present({});
    ASSERT_TRUE(env.sim().runUntil([&] { return screen->livenessProcess->finished.load(); }, 10));
    const double end = platform::monotonicTime();
    auto text = screen->instructionsLabel.lock();
    auto flash = screen->customFlashView.lock();
    auto preview = screen->previewView.lock();
    // How much of a view shows at the moment: its presentation alpha and its superviews'.
    auto shown = [](const platform::UIView& view) {
        double alpha = 1;
        for (const platform::UIView* v = &view; v; v = v->superview().get()) {
            alpha *= v->isHidden ? 0 : v->presentationAlpha(platform::monotonicTime());
        }
        return alpha;
    };
    EXPECT_TRUE(drawnInFront(*screen->view(), text.get(), flash.get()));

    // Half-way through the flash, and through the preview's fade after it.
    struct Moment {
        double sinceEnd;
        double previewShows;
    } moments[] = {{0.5, 1}, {1.0 + 0.125, 0.5}, {1.0 + 0.25, 0}};
    for (const auto& moment : moments) {
        env.sim().runFor(end + moment.sinceEnd - platform::monotonicTime());
        SCOPED_TRACE(moment.sinceEnd);
        EXPECT_NEAR(shown(*preview), moment.previewShows, 0.02);
        EXPECT_NEAR(shown(*text), shown(*preview), 1e-9) << "the panel fades with the preview";
    }
}

// The review screen's accept dismisses the review first; the capture screen leaves once that has
// ended and the host gets the photo. Its reject restarts the tests and keeps the capture going.
TEST_F(SuccessRoadTest, TheReviewScreensAcceptAndRetake) {
    platform::SimulatedCameraHardware::current().removeAllDevices();
    present({LivenessChecks::smileDetection});
    auto photo = blankImage(720, 1280);
    screen->photoCandidate = {photo, blankImage(200, 300), 1};
    auto review = [&] {
        auto shown = std::make_shared<PhotoReviewViewController>(photo, screen);
        screen->present(shown, true);
        env.sim().runFor(0.5);
        return shown;
    };

    ASSERT_TRUE(platform::UIEventInjector::tap(review()->buttonReject()));
    env.sim().runFor(1);
    EXPECT_EQ(host->testStarts, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(screen->presentedViewController(), nullptr);
    EXPECT_EQ(root->presentedViewController(), screen);
    EXPECT_TRUE(host->finished.empty());

    ASSERT_TRUE(platform::UIEventInjector::tap(review()->buttonAccept()));
    env.sim().runFor(2);
    ASSERT_EQ(host->finished.size(), 1u);
    EXPECT_EQ(host->finished[0].photo, photo);
    EXPECT_EQ(host->statusAtReport, LumoraAnalytics::CaptureStatus::SUCCESS);
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_FALSE(
        printedLine("UIKit: cannot dismiss a view controller: a transition is in progress"));
}

}  // namespace
}  // namespace lumora::testing
