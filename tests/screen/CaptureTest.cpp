// Whole captures, from the host's request to its callback, in virtual time.
#include <gtest/gtest.h>

#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"
#include "lumora/Utilities/FaceGeometry.h"
#include "platform/Simulation/SimulatedFaceDetectorSettings.h"
#include "platform/UIKit/UIApplication.h"
#include "platform/UIKit/UIEventInjector.h"
#include "screen/CaptureFixture.h"

namespace lumora::testing {
namespace {

using platform::CGSize;

class CaptureTest : public CaptureFixture {};

TEST_F(CaptureTest, SmileAndLeftTurnEndWithThePhotoAndAFittedCrop) {
    script = smileThenLeftTurn;
    present({LivenessChecks::smileDetection, LivenessChecks::headRotationLeft});
    // The first start is announced while the screen is built, before the host is known.
    EXPECT_TRUE(host->testStarts.empty());

    ASSERT_TRUE(env.sim().runUntil([&] { return !host->finished.empty(); }, 30));
    env.sim().runFor(2);

    ASSERT_EQ(host->finished.size(), 1u);
    const auto& [photo, crop] = host->finished[0];
    // The photo is the camera's frame, shown upright; only the crop is fitted.
    ASSERT_TRUE(photo && crop);
    EXPECT_EQ(photo, screen->photoCandidate.photo);
    EXPECT_EQ(photo->size(), (CGSize{720, 1280}));
    EXPECT_LE(crop->size().width, 480);
    EXPECT_LE(crop->size().height, 640);
    EXPECT_TRUE(crop->size().width >= 479 || crop->size().height >= 639);
    EXPECT_GE(screen->photoCandidate.score, 0.85f);
    EXPECT_LE(screen->photoCandidate.score, 1.0f);

    EXPECT_EQ(host->testStarts, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(host->aborted, 0);
    // The record is complete before the host hears of the success.
    EXPECT_EQ(host->statusAtReport, LumoraAnalytics::CaptureStatus::SUCCESS);
    EXPECT_GT(screen->analytics().total_capture_time, 0);
    // The screen has dismissed itself after the flash and the preview's fade.
    EXPECT_EQ(root->presentedViewController(), nullptr);
    EXPECT_TRUE(screen->closeButton.expired() || screen->closeButton.lock()->isHidden);
    EXPECT_EQ(screen->customFlashView.lock()->alpha, 0);
    EXPECT_FALSE(screen->customFlashView.lock()->isHidden);
    EXPECT_EQ(screen->previewView.lock()->alpha, 0);
}

TEST_F(CaptureTest, StagedStartLetsInstructionsAnimateAt1_2sAndTestsAdvanceAt2s) {
    script = [](double) { return std::vector<FacePose>{FacePose{}}; };
    present({LivenessChecks::smileDetection});
    ASSERT_TRUE(env.sim().runUntil([&] { return screen->startingTime != 0; }, 5));
    const double start = screen->startingTime;

    ASSERT_TRUE(
        env.sim().runUntil([&] { return printedLine("Instructions can now animate!"); }, 5));
    EXPECT_NEAR(now() - start, 1.2, 1e-6);
    EXPECT_TRUE(screen->canAnimateInstructions);
    EXPECT_FALSE(screen->livenessProcessCanAdvance());
    EXPECT_EQ(screen->previewView.lock()->alpha, 1);

    ASSERT_TRUE(env.sim().runUntil([&] { return printedLine("Tests enabled!"); }, 5));
    EXPECT_NEAR(now() - start, 2.0, 1e-6);
    EXPECT_TRUE(screen->livenessProcessCanAdvance());
}

TEST_F(CaptureTest, ALostFaceRestartsTheFirstTestAndTheHostHearsOfIt) {
    // Another person replaces the followed one before the smile test has passed.
    script = [](double t) {
        FacePose pose;
        if (t >= 3) pose.trackId = 2;
        return std::vector<FacePose>{pose};
    };
    present({LivenessChecks::smileDetection, LivenessChecks::headRotationLeft});
    env.sim().runFor(5);
    EXPECT_EQ(host->testStarts, (std::vector<std::int64_t>{0}));
    EXPECT_EQ(screen->analytics().restart_count, 1);
}

TEST_F(CaptureTest, AbortBeforeAnyFrameEndsTheRecordAndTellsTheHostOnce) {
    platform::SimulatedCameraHardware::current().removeAllDevices();
    present({LivenessChecks::smileDetection});
    auto button = screen->closeButton.lock();
    ASSERT_TRUE(button);
    ASSERT_TRUE(platform::UIEventInjector::tap(button));
    // Further taps, while the screen leaves and once it has left, do nothing.
    screen->closeButtonTapp(*button);
    env.sim().runFor(2);
    screen->closeButtonTapp(*button);
    env.sim().runFor(1);

    EXPECT_EQ(host->aborted, 1);
    EXPECT_TRUE(host->finished.empty());
    EXPECT_EQ(host->statusAtReport, LumoraAnalytics::CaptureStatus::ABORTED);
    EXPECT_EQ(screen->analytics().total_capture_time, 0);
    EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(CaptureTest, AfterTheCloseButtonTheEngineGetsNoFrameAndNoSuccessFollows) {
    // Only the final photo test: ready from the start, it would take the photo 3 s after the
    // first frame, while the screen is being dismissed.
    script = [](double) { return std::vector<FacePose>{FacePose{}}; };
    present({});
    ASSERT_TRUE(env.sim().runUntil([&] { return printedLine("Tests enabled!"); }, 5));
    env.sim().runFor(0.9);
    screen->closeButtonTapp(*screen->closeButton.lock());
    env.sim().runFor(3);

    EXPECT_FALSE(screen->livenessProcess->finished);
    EXPECT_TRUE(host->finished.empty());
    EXPECT_EQ(host->aborted, 1);
    EXPECT_EQ(screen->analytics().capture_status, LumoraAnalytics::CaptureStatus::ABORTED);
}

TEST_F(CaptureTest, ThePhotoIsCroppedWithTheFaceOfItsOwnFrame) {
    // Once the photo is taken the face comes closer; the process notices the end on such a frame.
    // Answers come at once, and the photo's one-second hold never ends on a frame's instant.
    env.service<platform::SimulatedFaceDetectorSettings>().latency = 0;
    useCamera(std::make_shared<platform::SyntheticFrameSource>(
        platform::CMVideoDimensions{1280, 720}, 24.5));
    std::shared_ptr<TakePhotoLivenessTest> takePhoto;
    script = [&](double) {
        FacePose pose;
        if (takePhoto && takePhoto->photoFace) pose.eyeDistance = 150;
        return std::vector<FacePose>{pose};
    };
    present({});
    takePhoto = screen->livenessProcess->getLivenessTest<TakePhotoLivenessTest>();
    ASSERT_TRUE(env.sim().runUntil([&] { return !host->finished.empty(); }, 10));

    // The process followed the face to its later place, which the crop must not use.
    EXPECT_EQ(getEyesDistance(*screen->livenessProcess->trackedFace), 150);
    const auto photo = screen->photoCandidate.photo;
    const auto crop = screen->photoCandidate.croppedFace;
    const auto expected = screen->cropFaceImage(photo, *FacePose{}.record());
    ASSERT_TRUE(crop && expected);
    EXPECT_EQ(crop->cgImage->width(), expected->cgImage->width());
    EXPECT_EQ(crop->cgImage->height(), expected->cgImage->height());
    EXPECT_NE(crop->size(), screen->cropFaceImage(photo, *FacePose{1, 150}.record())->size());
}

// The camera stops while the application is away; answers to frames from before the stop arrive
// after it and are stale. The time from the stop to the first answer about a frame captured after
// the return is inactive, whatever the detector's latency.
TEST_F(CaptureTest, TimeTheCameraIsAwayIsInactiveEvenWithAnswersStillOnTheirWay) {
    for (double latency : {platform::SimulatedFaceDetectorSettings::kDefaultLatency, 0.5}) {
        SCOPED_TRACE(latency);
        env.service<platform::SimulatedFaceDetectorSettings>().latency = latency;
        script = [](double) { return std::vector<FacePose>{FacePose{}}; };
        present({LivenessChecks::smileDetection});
        ASSERT_TRUE(env.sim().runUntil([&] { return screen->canAdvanceTests.get(); }, 5));
        env.sim().runFor(1);
        platform::UIApplication::shared().enterBackground();
        env.sim().runFor(2);
        platform::UIApplication::shared().enterForeground();
        env.sim().runFor(2);

        const auto inactive = screen->analytics().inactive_time;
        EXPECT_GE(inactive, 2000);
        // The first frame after the return, its answer, and a frame or two of slack.
        EXPECT_LE(inactive, 2000 + 1000 * latency + 70);
        EXPECT_EQ(screen->analytics().restart_count, 0);
        root->dismiss(false);
        env.sim().runFor(1);
    }
}

// The smile has passed and its mark is fading when the user closes the screen: the host hears of
// the abort and of nothing after it, and the next test never begins.
TEST_F(CaptureTest, ClosingDuringThePassedTestMarkEndsEverythingAtTheAbort) {
    script = smileThenLeftTurn;
    present({LivenessChecks::smileDetection, LivenessChecks::headRotationLeft});
    ASSERT_TRUE(env.sim().runUntil([&] { return screen->livenessProcess->justFinishedTest; }, 10));
    env.sim().runFor(0.3);
    ASSERT_TRUE(platform::UIEventInjector::tap(screen->closeButton.lock()));
    env.sim().runFor(5);

    EXPECT_EQ(host->aborted, 1);
    EXPECT_TRUE(host->testStarts.empty());
    EXPECT_TRUE(host->finished.empty());
    EXPECT_EQ(screen->livenessProcess->currentTestIndex, 0);
}

// The wall clock is set back an hour in the middle of the capture: the record's durations are
// measured on the monotonic clock and come out whole.
TEST_F(CaptureTest, AWallClockSetBackMidCaptureLeavesTheDurationsWhole) {
    script = smileThenLeftTurn;
    present({LivenessChecks::smileDetection, LivenessChecks::headRotationLeft});
    env.sim().runFor(2.9);  // the smile is asked for
    env.sim().setWallClock(platform::currentDate() - 3600);
    ASSERT_TRUE(env.sim().runUntil([&] { return !host->finished.empty(); }, 30));

    const auto record = screen->analytics();
    const double elapsed = platform::monotonicTime() - screen->startingTime;
    EXPECT_NEAR(double(record.total_capture_time), 1000 * elapsed, 1);
    EXPECT_GT(record.smile_msg_time, 0);
    for (auto time :
         {record.stop_smiling_msg_time, record.open_eyes_msg_time, record.fix_position_msg_time,
          record.fix_rotation_msg_time, record.remain_position_msg_time, record.inactive_time}) {
        EXPECT_GE(time, 0);
    }
}

}  // namespace
}  // namespace lumora::testing
