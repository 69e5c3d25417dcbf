/*
 * Drives TakePhotoLivenessTest with simulated time, reading what its delegate records. A frame
 * that passes every readiness check moves the test to facePlacedWait and starts a one-second hold.
 * Each later ready frame reports TakePhotoInstructionStay with the share of the hold elapsed. A
 * failing frame reports its instructions and returns the test to placingFace. When the hold's
 * timer fires, the photo of the last frame goes to the delegate. Further tests cover reset, frames
 * without pixels, and getUIImageFrom.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "LivenessFixtures.h"
#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "support/PrintCapture.h"

using namespace platform;
using namespace lumora;
using namespace lumora::testing;
using Keys = Localization::Keys;
using State = TakePhotoLivenessTest::TestState;
using Events = std::vector<std::string>;

namespace {

// The test accepts yaw and roll in −5…5, a smile likelihood below 0.8 and eyes open at least 0.75,
// as ReadinessChecks shows case by case.
class TakePhotoTest : public ::testing::Test {
  protected:
    void SetUp() override { test->setDelegate(delegate); }
    // Hands the test one frame `seconds` after the previous one.
    void hand(const DetectedFace& face, double seconds = 0.1, CMSampleBufferRef buffer = frame()) {
        // The clock moves before the frame arrives, so handleFace sees the time passed. Any hold
        // timer due in that span fires during runFor.
        env.sim().runFor(seconds);
        test->handleFace(share(face), buffer);
    }

    SimulatedEnvironment env;
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<TakePhotoLivenessTest> test =
        TakePhotoLivenessTest::create({-5, 5}, 0.8f, 0.75f);
};

// Non-finite values check that every comparison in the checks rejects them.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// The checks run in order and the chain stops at the first failure; limits are inclusive except
// the smile's. An empty list of reports means the face is ready.
TEST_F(TakePhotoTest, ReadinessChecks) {
    // The delegate records each instruction as its key's raw string, so the expected reports are
    // built from these.
    const auto center = Localization::rawValue(Keys::TakePhotoInstructionCenterHead);
    const auto noSmile = Localization::rawValue(Keys::TakePhotoInstructionNoSmile);
    const auto eyes = Localization::rawValue(Keys::TakePhotoInstructionEyes);
    const auto distance = Localization::rawValue(Keys::TakePhotoMinimumDistance);
    const auto look = Localization::rawValue(Keys::TakePhotoInstructionLookAtCamera);
    // The smile limit is exclusive. double(0.8f) is the float 0.8 widened, which lies a little
    // above the double 0.8, so it fails while 0.8 passes. The eye limit is inclusive: 0.75 passes
    // and 0.7499 fails.
    struct Case {
        const char* name;
        std::function<void(DetectedFace&)> change;
        std::vector<std::string_view> reports;
        bool disableEyesCheck = false;
        int width = 800, height = 600;
    } cases[] = {
        {"ready", [](auto&) {}, {}},
        {"off-centre and smiling",
         [](auto& f) { f = readyFace(1, 120, 700), f.smileLikelihood = 0.9; },
         {center}},
        {"fits only the unturned frame", [](auto&) {}, {center}, false, 600, 800},
        {"touching the edges", [](auto& f) { f = readyFace(1, 120, 256, 240); }, {}},
        {"beyond the left and top edges",
         [](auto& f) { f = readyFace(1, 120, -336, -300); },
         {center}},
        {"no right eye, smiling",
         [](auto& f) { f.landmarks.erase(f.landmarks.begin()), f.smileLikelihood = 1; },
         {center}},
        {"no left eye", [](auto& f) { f.landmarks.pop_back(); }, {center}},
        {"eyes at one point", [](auto& f) { f = readyFace(1, 0); }, {center}},
        {"smile at the limit", [](auto& f) { f.smileLikelihood = double(0.8f); }, {noSmile}},
        {"smile just below", [](auto& f) { f.smileLikelihood = 0.8; }, {}},
        {"eyes open at the limit",
         [](auto& f) { f.leftEyeOpenLikelihood = f.rightEyeOpenLikelihood = 0.75; },
         {}},
        {"right eye closing", [](auto& f) { f.rightEyeOpenLikelihood = 0.7499; }, {eyes}},
        {"eyes just too close", [](auto& f) { f = readyFace(1, 119.99); }, {distance}},
        {"closed, close together, turned away",
         [](auto& f) { f = readyFace(1, 50), f.leftEyeOpenLikelihood = 0, f.yaw = 30; },
         {eyes, distance}},
        {"eye check off",
         [](auto& f) { f = readyFace(1, 50), f.leftEyeOpenLikelihood = 0; },
         {},
         true},
        {"angles at the limits", [](auto& f) { f.yaw = -5, f.roll = 5; }, {}},
        {"yaw beyond", [](auto& f) { f.yaw = 5.001; }, {look}},
        {"roll beyond", [](auto& f) { f.roll = -5.001; }, {look}},
        {"NaN yaw", [](auto& f) { f.yaw = kNaN; }, {look}},
        {"infinite roll", [](auto& f) { f.roll = -kInf; }, {look}},
        {"huge yaw", [](auto& f) { f.yaw = 1e300; }, {look}},
        {"NaN smile", [](auto& f) { f.smileLikelihood = kNaN; }, {noSmile}},
        {"NaN eye", [](auto& f) { f.leftEyeOpenLikelihood = kNaN; }, {eyes}},
        {"NaN coordinates", [](auto& f) { f.landmarks[0].location.x = kNaN; }, {center}},
        {"infinite coordinates", [](auto& f) { f.landmarks[1].location.y = kInf; }, {center}},
        {"huge coordinates", [](auto& f) { f = readyFace(1, 120, 1e300, 1e300); }, {center}},
        {"huge eye distance", [](auto& f) { f = readyFace(1, 1e300); }, {center}},
    };
    // A fresh test per case keeps one case's state and timer out of the next. Only the delegate is
    // shared, and it is drained at the end of each case.
    for (const auto& c : cases) {
        auto one = TakePhotoLivenessTest::create({-5, 5}, 0.8f, 0.75f);
        one->setDelegate(delegate);
        one->disableEyesCheck = c.disableEyesCheck;
        auto face = readyFace();
        c.change(face);
        one->handleFace(share(face), frame(c.width, c.height));
        Events expected(c.reports.begin(), c.reports.end());
        EXPECT_EQ(delegate->events, expected) << c.name;
        // A failure on a first frame has no hold behind it, so each report carries progress 0.
        for (const auto& [key, progress] : delegate->instructions) EXPECT_EQ(progress, 0) << c.name;
        EXPECT_EQ(one->state, expected.empty() ? State::facePlacedWait : State::placingFace)
            << c.name;
        delegate->take();
    }
}

// Ten ready frames arrive 0.1 s apart. The first starts the hold without a report, and the other
// nine report 0.1 to 0.9. Another 0.15 s brings the hold to 1.05 s, past its second.
TEST_F(TakePhotoTest, HoldingStillForASecondMakesThePhotoOfTheLastFrame) {
    std::vector<DetectedFaceRef> faces;
    CMSampleBufferRef last;
    for (int i = 0; i < 10; ++i) {
        faces.push_back(share(readyFace(1, 120 + i)));
        // The third argument marks the frame's first pixel, so the photo can be traced to the last
        // frame through the value 10.
        last = frame(800, 600, std::uint8_t(i + 1));
        env.sim().runFor(0.1);
        test->handleFace(faces.back(), last);
    }
    ASSERT_EQ(delegate->instructions.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(delegate->instructions[i].first, Keys::TakePhotoInstructionStay);
        EXPECT_NEAR(delegate->instructions[i].second, 0.1 * (i + 1), 1e-5);
    }
    EXPECT_TRUE(test->isProcessing());
    EXPECT_FALSE(test->isFinished());
    delegate->take();
    env.sim().runFor(0.15);
    EXPECT_TRUE(test->isFinished());
    ASSERT_EQ(delegate->take(), Events{"photo"});
    const auto& photo = delegate->photos[0];
    EXPECT_EQ(photo->imageOrientation, UIImage::Orientation::leftMirrored);
    EXPECT_EQ(photo->scale, 1);
    EXPECT_EQ(photo->cgImage->pixels()[0], 10);  // the last frame's mark
    EXPECT_EQ(test->photoFace, faces.back());

    // A finished test neither keeps nor reports later frames.
    hand(readyFace(), 0.1, frame(800, 600, 99));
    // An empty face would fail the checks, but a finished test ignores it.
    hand(DetectedFace{});
    EXPECT_EQ(delegate->take(), Events{});
    // The frame and face kept are still those of the hold's last frame.
    EXPECT_EQ(test->currentBuffer, last);
    EXPECT_EQ(test->currentFace, faces.back());
    EXPECT_EQ(delegate->photos.size(), 1u);
}

// The hold starts at t = 0.1 and six more frames bring it to 0.6 s. The smiling frame at 0.7 s
// reports NoSmile with 0.6, the previous frame's progress, not the 0.7 elapsed.
TEST_F(TakePhotoTest, BrokenHoldStartsAFullSecondAgain) {
    auto smiling = readyFace();
    smiling.smileLikelihood = 0.9;
    hand(readyFace());  // t = 0.1: the hold starts
    for (int i = 0; i < 6; ++i) hand(readyFace());
    delegate->take();
    hand(smiling);  // the previous frame's progress goes with the failure
    ASSERT_EQ(delegate->instructions.size(), 1u);
    EXPECT_EQ(delegate->instructions[0].first, Keys::TakePhotoInstructionNoSmile);
    EXPECT_NEAR(delegate->instructions[0].second, 0.6, 1e-5);
    EXPECT_EQ(test->state, State::placingFace);
    env.sim().runFor(2);
    EXPECT_FALSE(test->isFinished());

    // The new hold needs its whole second: 0.95 s is short of it, and 1.05 s passes.
    hand(readyFace());  // a new hold
    env.sim().runFor(0.95);
    EXPECT_FALSE(test->isFinished());
    env.sim().runFor(0.1);
    EXPECT_TRUE(test->isFinished());

    // A reset during a hold leaves no timer behind.
    test->reset();
    // Reset takes even a finished test back to placingFace.
    EXPECT_EQ(test->state, State::placingFace);
    hand(readyFace());
    // A reset during a hold cancels its timer: two seconds later the test is unfinished and its
    // progress is 0.
    test->reset();
    env.sim().runFor(2);
    EXPECT_FALSE(test->isFinished());
    EXPECT_EQ(test->progress, 0);
}

// A frame whose sample buffer has no pixels, or a null buffer, ends the process with a message
// containing "without a pixel buffer".
TEST_F(TakePhotoTest, FrameWithoutPixelsIsABrokenContract) {
    EXPECT_DEATH(test->handleFace(share(readyFace()), CMSampleBuffer::make(nullptr)),
                 "without a pixel buffer");
    EXPECT_DEATH(test->handleFace(share(readyFace()), nullptr), "without a pixel buffer");
}

// Without pixels, getUIImageFrom prints one line and returns nothing. Otherwise the CGImage keeps
// the frame's 1920×1080, while the leftMirrored orientation makes the image report 1080×1920.
TEST_F(TakePhotoTest, PhotoFromAFrame) {
    PrintCapture capture;
    EXPECT_FALSE(TakePhotoLivenessTest::getUIImageFrom(CMSampleBuffer(nullptr)));
    EXPECT_EQ(capture.lines(), Events{"Failed to get image buffer from sample buffer."});

    auto photo = TakePhotoLivenessTest::getUIImageFrom(*frame(1920, 1080, 7));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->scale, 1);
    EXPECT_EQ(photo->imageOrientation, UIImage::Orientation::leftMirrored);
    EXPECT_EQ(photo->cgImage->width(), 1920);
    EXPECT_EQ(photo->cgImage->height(), 1080);
    EXPECT_EQ(photo->cgImage->pixels()[0], 7);
    EXPECT_EQ(photo->size(), (CGSize{1080, 1920}));
}
