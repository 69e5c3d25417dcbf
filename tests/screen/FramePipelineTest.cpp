// The road of a frame from the camera's queue through the face detector to the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <any>

#include "platform/Dispatch/DispatchQueue.h"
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

TEST_F(FramePipelineTest, TwoFramesAtMostAreSubmittedAndOnlyAnswersWithFacesBeforeTheEndGoOn) {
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
        // Two frames go to the detector before any answer; the third is dropped and counted.
        for (int i = 0; i < 3; ++i) {
            fresh->processBuffer(c.frame, [&](auto&, auto&) { ++handed; });
        }
        EXPECT_EQ(detector->orientations.size(), 2u) << c.name;
        EXPECT_EQ(fresh->framesDropped(), 1) << c.name;
        if (c.endsBeforeTheAnswer) fresh->livenessProcess->finished = true;
        env.sim().runFor(1);
        EXPECT_EQ(handed, c.handedOn ? 2 : 0) << c.name;
        // Every answer, whatever it held, frees its slot.
        detector->orientations.clear();
        if (!c.endsBeforeTheAnswer) {
            fresh->processBuffer(c.frame, [](auto&, auto&) {});
            EXPECT_EQ(detector->orientations.size(), 1u) << c.name;
            env.sim().runFor(1);
        }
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

// A detector slower than the camera: it works through its submissions one at a time, each taking
// `serviceTime`, and answers with the faces the frame carries.
struct SlowDetector : platform::FaceDetector {
    explicit SlowDetector(const platform::FaceDetectorOptions& options) : FaceDetector(options) {}
    void detect(const platform::DetectorImage& image, Completion completion) override {
        const double now = platform::monotonicTime();
        busyUntil = std::max(now, busyUntil) + serviceTime;
        maxUnanswered = std::max(maxUnanswered, ++unanswered);
        ++submitted;
        platform::FaceDetector::Faces faces;
        if (auto* attached = image.sampleBuffer->attachment(platform::kDetectedFacesAttachment)) {
            faces = std::any_cast<platform::FaceDetector::Faces>(*attached);
        }
        platform::DispatchQueue::main()->asyncAfter(
            busyUntil - now, [this, faces, completion = std::move(completion)] {
                --unanswered;
                completion(faces, nullptr);
            });
    }
    double serviceTime = 0.1;
    double busyUntil = 0;
    int unanswered = 0, maxUnanswered = 0, submitted = 0;
};

// The camera's frames, each noted weakly, so that a test can count those still alive.
struct NotedFrames : platform::FrameSource {
    explicit NotedFrames(std::shared_ptr<platform::FrameSource> inner) : inner(std::move(inner)) {}
    double frameRate() const override { return inner->frameRate(); }
    platform::CMVideoDimensions nativeDimensions() const override {
        return inner->nativeDimensions();
    }
    platform::CMSampleBufferRef sampleBuffer(double time,
                                             platform::CMVideoDimensions size) override {
        auto frame = inner->sampleBuffer(time, size);
        frames.push_back(frame);
        return frame;
    }
    long alive() const {
        return std::count_if(frames.begin(), frames.end(), [](auto& f) { return !f.expired(); });
    }
    std::shared_ptr<platform::FrameSource> inner;
    std::vector<std::weak_ptr<const platform::CMSampleBuffer>> frames;
};

class FramesInFlight : public CaptureFixture {
  protected:
    FramesInFlight() {
        platform::FaceDetector::setFactory([this](const platform::FaceDetectorOptions& options) {
            detector = std::make_shared<SlowDetector>(options);
            return detector;
        });
        auto camera = platform::SimulatedCameraHardware::current().camera(
            platform::AVCaptureDevice::Position::front);
        noted = std::make_shared<NotedFrames>(camera->frameSource);
        camera->frameSource = noted;
    }

    std::shared_ptr<SlowDetector> detector;
    std::shared_ptr<NotedFrames> noted;
};

// Three times slower than the camera: without a bound the submissions, and the frames they hold,
// would grow by twenty a second.
TEST_F(FramesInFlight, ASlowDetectorHasTwoFramesAtMostAndTheOthersAreDroppedAndCounted) {
    script = [](double) { return std::vector<FacePose>{FacePose{}}; };
    present({LivenessChecks::smileDetection});
    env.sim().runFor(10);

    ASSERT_TRUE(detector);
    EXPECT_EQ(detector->maxUnanswered, LivenessDetectionViewController::kMaxFramesInFlight);
    EXPECT_GT(screen->framesDropped(), 200);
    // Every frame is either submitted or dropped (one may still be on its way to the screen).
    EXPECT_NEAR(double(detector->submitted + screen->framesDropped()), double(noted->frames.size()),
                1);
    EXPECT_LE(noted->alive(), LivenessDetectionViewController::kMaxFramesInFlight + 1);
    // The answers keep up with the person: the staged start has run and tests may advance.
    EXPECT_TRUE(screen->canAdvanceTests);
}

}  // namespace
}  // namespace lumora::testing
