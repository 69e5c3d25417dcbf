// The road of a frame from the camera's queue through the face detector to the engine.
#include <gtest/gtest.h>

#include "platform/Simulation/SimulatedFaceDetectorSettings.h"
#include "platform/UIKit/UIDevice.h"
#include "screen/CaptureFixture.h"

namespace lumora::testing {
namespace {

using platform::UIDeviceOrientation;
using Orientation = platform::UIImage::Orientation;

// The recorded-faces detector, noting what it was given.
struct NotingDetector : platform::FaceDetector {
    explicit NotingDetector(const platform::FaceDetectorOptions& options)
        : FaceDetector(options), inner(platform::RecordedFacesDetector::make(options)) {}
    void detect(const platform::DetectorImage& image, Completion completion) override {
        orientations.push_back(image.imageOrientation);
        inner->detect(image, std::move(completion));
    }
    std::shared_ptr<platform::RecordedFacesDetector> inner;
    std::vector<Orientation> orientations;
};

platform::CMSampleBufferRef frameWith(platform::CMSampleBuffer::Attachments attachments) {
    return platform::CMSampleBuffer::make(nullptr, 0, std::move(attachments));
}

platform::CMSampleBufferRef frameWithAFace() {
    return frameWith(
        {{platform::kDetectedFacesAttachment, platform::FaceDetector::Faces{FacePose{}.record()}}});
}

// A screen whose frames the test hands in itself (no camera, no view).
class FramePipelineTest : public ::testing::Test {
  protected:
    FramePipelineTest() {
        platform::FaceDetector::setFactory([this](const platform::FaceDetectorOptions& options) {
            detector = std::make_shared<NotingDetector>(options);
            return detector;
        });
        screen->setupFaceDetection();
    }

    // Answers in flight hold the screen: let them arrive.
    void TearDown() override { env.sim().runFor(1); }

    void deliver(const platform::CMSampleBufferRef& frame) {
        screen->captureOutput(nullptr, frame, nullptr);
    }

    platform::SimulatedEnvironment env;
    PrintCapture printed;
    std::shared_ptr<NotingDetector> detector;
    std::shared_ptr<LivenessDetectionViewController> screen =
        LivenessDetectionViewController::create(LivenessParameters({}));
};

TEST_F(FramePipelineTest, DeviceOrientationMapsToTheImageOrientation) {
    struct Case {
        UIDeviceOrientation device;
        Orientation front, back;
    };
    const Case cases[] = {
        {UIDeviceOrientation::unknown, Orientation::up, Orientation::up},
        {UIDeviceOrientation::portrait, Orientation::leftMirrored, Orientation::right},
        {UIDeviceOrientation::portraitUpsideDown, Orientation::rightMirrored, Orientation::left},
        {UIDeviceOrientation::landscapeLeft, Orientation::downMirrored, Orientation::up},
        {UIDeviceOrientation::landscapeRight, Orientation::upMirrored, Orientation::down},
        {UIDeviceOrientation::faceUp, Orientation::up, Orientation::up},
        {UIDeviceOrientation::faceDown, Orientation::up, Orientation::up},
    };
    using Position = platform::AVCaptureDevice::Position;
    for (const auto& c : cases) {
        EXPECT_EQ(screen->imageOrientation(c.device, Position::front), c.front);
        EXPECT_EQ(screen->imageOrientation(c.device, Position::back), c.back);
    }
    EXPECT_EQ(screen->imageOrientation(static_cast<UIDeviceOrientation>(7), Position::front),
              Orientation::up);
    EXPECT_EQ(printed.lines(),
              std::vector<std::string>{"UNKOWN CASE FOR imageOrientation!! Ignoring..."});

    // A frame is read as the device is held when it arrives, as from the front camera.
    platform::UIDevice::current().orientation = UIDeviceOrientation::landscapeLeft;
    deliver(frameWithAFace());
    EXPECT_EQ(detector->orientations, std::vector<Orientation>{Orientation::downMirrored});
}

TEST_F(FramePipelineTest, EveryFrameIsSubmittedAndOnlyAnswersWithFacesBeforeTheEndAreHandedOn) {
    struct Case {
        const char* name;
        platform::CMSampleBufferRef frame;
        bool endsBeforeTheAnswer;
        bool handedOn;
    };
    const Case cases[] = {
        {"faces", frameWithAFace(), false, true},
        {"no face", frameWith({}), false, true},
        {"detector error", frameWith({{platform::kDetectionErrorAttachment, std::string("x")}}),
         false, false},
        {"engine ends first", frameWithAFace(), true, false},
    };
    env.service<platform::SimulatedFaceDetectorSettings>().latency = 0.5;
    for (const auto& c : cases) {
        auto fresh = LivenessDetectionViewController::create(LivenessParameters({}));
        fresh->faceDetector = detector;
        int handed = 0;
        // Not throttled: three frames go to the detector before any answer.
        for (int i = 0; i < 3; ++i) {
            fresh->processBuffer(c.frame, [&](auto&, auto&) { ++handed; });
        }
        EXPECT_EQ(detector->orientations.size(), 3u) << c.name;
        if (c.endsBeforeTheAnswer) fresh->livenessProcess->finished = true;
        env.sim().runFor(1);
        EXPECT_EQ(handed, c.handedOn ? 3 : 0) << c.name;
        detector->orientations.clear();
    }

    // Once the engine has finished nothing more is submitted.
    screen->livenessProcess->finished = true;
    deliver(frameWithAFace());
    EXPECT_TRUE(detector->orientations.empty());
}

TEST_F(FramePipelineTest, WhileTheHostShowsAnAlertAnswersDoNotReachTheEngine) {
    screen->isAlertOn = true;
    deliver(frameWithAFace());
    env.sim().runFor(0.1);
    EXPECT_EQ(screen->startingTime, 0);

    screen->isAlertOn = false;
    deliver(frameWithAFace());
    env.sim().runFor(0.1);
    EXPECT_NE(screen->startingTime, 0);
}

}  // namespace
}  // namespace lumora::testing
