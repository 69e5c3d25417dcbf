/*
 * Tests of how the simulated capture session delivers video frames to a sample-buffer delegate.
 * They cover timing and queue, pixel format, size per preset, pictures and attachments from a
 * camera's frame source, the behaviour without a camera or with a suspended delegate queue, and
 * input changes inside and outside a configuration block. All tests but the last run on the
 * fixture's simulated clock, so frame counts and times are exact. The last repeats the path on
 * real threads with a RealRuntime and checks only counts, image width and the stop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "CaptureFixture.h"
#include "platform/Foundation/RealRuntime.h"
#include "platform/Simulation/SyntheticFrameSource.h"

using namespace platform;
using lumora::testing::CaptureFixture;

namespace {
// The simulated clock's start date; frame k of a camera started at once is due at kStart plus k
// over the frame rate.
constexpr double kStart = SimulatedRuntime::kStartDate;
using Position = AVCaptureDevice::Position;
}  // namespace

class FrameDelivery : public CaptureFixture {};

TEST_F(FrameDelivery, FramesArriveOnTheDelegateQueueInBGRAAtTheFrameRateUntilStopped) {
    addCamera(Position::front);
    auto recorder = addFrameOutput();
    session->startRunning();
    // The extra 0.01 s gives margin so that the frame due at exactly one second is delivered
    // before the stop.
    env.sim().runFor(1.01);
    session->stopRunning();
    // Taken right at the stop, so the second run can show that no later frames arrive.
    size_t atStop = recorder->frames.size();
    env.sim().runFor(1.0);

    // Frames 0 … 30 of a 30 fps camera fall within [start, start + 1 s].
    ASSERT_EQ(atStop, 31u);
    EXPECT_EQ(recorder->frames.size(), atStop) << "nothing is delivered after stopRunning";
    EXPECT_TRUE(recorder->allOnQueue);
    EXPECT_TRUE(recorder->allConnected);
    for (size_t k = 0; k < atStop; ++k) {
        const auto& frame = recorder->frames[k];
        // Presentation times are exact multiples of 1/30 s, for example kStart + 0.1 for frame 3.
        // Arrival times get a looser tolerance.
        EXPECT_NEAR(frame->presentationTime(), kStart + k / 30.0, 1e-9);
        EXPECT_NEAR(recorder->arrivals[k], kStart + k / 30.0, 1e-6);
        ASSERT_TRUE(frame->imageBuffer());
        // The front camera's native size (preset high), BGRA: opaque pixels, red fixed.
        EXPECT_EQ(frame->imageBuffer()->width(), 1280);
        EXPECT_EQ(frame->imageBuffer()->height(), 720);
        // In BGRA, byte 2 of a pixel is red and byte 3 is alpha.
        EXPECT_EQ(frame->imageBuffer()->row(0)[2], SyntheticFrameSource::kRed);
        EXPECT_EQ(frame->imageBuffer()->row(0)[3], 255);
    }
    EXPECT_EQ(recorder->frames[0]->imageBuffer(), recorder->frames[30]->imageBuffer())
        << "a still picture is shared, not copied";
    // The output's default settings request 32-bit BGRA.
    EXPECT_EQ(output->videoSettings().at(kCVPixelBufferPixelFormatTypeKey),
              kCVPixelFormatType_32BGRA);
}

TEST_F(FrameDelivery, FrameSizeFollowsThePreset) {
    struct Case {
        AVCaptureSession::Preset preset;
        int width, height;
    };
    // The back camera under preset high gives 1920 × 1080, while the front camera earlier gave
    // 1280 × 720.
    for (auto [preset, width, height] : {Case{AVCaptureSession::Preset::high, 1920, 1080},
                                         Case{AVCaptureSession::Preset::vga640x480, 640, 480},
                                         Case{AVCaptureSession::Preset::medium, 480, 360}}) {
        SCOPED_TRACE(AVCaptureSession::rawValue(preset));
        // A new session for each case, so the inputs and outputs of the previous case do not carry
        // over.
        session = std::make_shared<AVCaptureSession>();
        session->setSessionPreset(preset);
        addCamera(Position::back);
        auto recorder = addFrameOutput();
        session->startRunning();
        // Only the frame due at the start falls within 0.01 s, hence exactly one.
        env.sim().runFor(0.01);
        session->stopRunning();
        ASSERT_EQ(recorder->frames.size(), 1u);
        EXPECT_EQ(recorder->frames[0]->imageBuffer()->width(), width);
        EXPECT_EQ(recorder->frames[0]->imageBuffer()->height(), height);
    }
}

TEST_F(FrameDelivery, PicturesComeFromTheCamerasSourceWithItsAttachments) {
    auto source = std::make_shared<SyntheticFrameSource>(CMVideoDimensions{64, 48}, 10);
    // A moving square makes successive pictures differ, which the inequality of frames 2 and 3
    // below checks.
    source->squareSpeed = 100;
    // Called with each frame's time, so frame 3 carries kStart + 0.3.
    source->attachments = [](double time) {
        return CMSampleBuffer::Attachments{{"captureTime", time}};
    };
    hardware.camera(Position::front)->frameSource = source;
    addCamera(Position::front);
    auto recorder = addFrameOutput();
    session->startRunning();
    env.sim().runFor(0.35);
    session->stopRunning();

    ASSERT_EQ(recorder->frames.size(), 4u);  // 10 fps: 0, 0.1, 0.2, 0.3
    EXPECT_NE(recorder->frames[2]->imageBuffer(), recorder->frames[3]->imageBuffer());
    const auto& frame = *recorder->frames[3];
    EXPECT_NEAR(std::any_cast<double>(*frame.attachment("captureTime")), kStart + 0.3, 1e-9);
    const auto& pixels = *frame.imageBuffer();
    for (auto [x, y] : {std::pair{0, 0}, {63, 47}, {30, 24}, {5, 20}}) {
        std::uint32_t expected = source->pixel(frame.presentationTime(), {64, 48}, x, y);
        const std::uint8_t* p = pixels.row(y) + 4 * x;
        // Packs the bytes with blue lowest to match pixel(). Alpha is widened first because 255
        // shifted by 24 does not fit a signed int.
        EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24, expected)
            << x << "," << y;
    }
}

TEST_F(FrameDelivery, NoFramesWithoutCameraOrWhileTheFrameQueueIsBusy) {
    auto recorder = addFrameOutput();
    session->startRunning();
    env.sim().runFor(0.5);
    EXPECT_TRUE(recorder->frames.empty()) << "a session without a camera delivers nothing";

    // A camera added while running starts delivery; while the frame queue is held up, the output
    // keeps the first frame waiting and drops the later ones.
    double added = currentDate();
    addCamera(Position::back);
    recorder->queue->suspend();
    // Frames come due during the 0.51 s, but none reach the suspended queue.
    env.sim().runFor(0.51);
    EXPECT_TRUE(recorder->frames.empty());
    recorder->queue->resume();
    // After the resume only the one waiting frame arrives; the frames dropped meanwhile never do.
    env.sim().runFor(0.02);
    ASSERT_EQ(recorder->frames.size(), 1u);
    EXPECT_DOUBLE_EQ(recorder->frames[0]->presentationTime(), added);
    env.sim().runFor(0.1);
    // Three more frames arrive in the next 0.1 s, for four in all.
    EXPECT_EQ(recorder->frames.size(), 4u) << "delivery goes on at the frame rate";
}

TEST_F(FrameDelivery, RemovingTheCameraStopsDeliveryAndAnotherCameraResumesIt) {
    // The input is kept so it can be removed later.
    auto back = input(camera(Position::back));
    session->addInput(back);
    auto recorder = addFrameOutput();
    session->startRunning();
    env.sim().runFor(0.1);
    session->removeInput(back);
    size_t before = recorder->frames.size();
    env.sim().runFor(0.5);
    EXPECT_EQ(recorder->frames.size(), before);

    // Inside the configuration block the new camera does not take effect until
    // commitConfiguration.
    session->beginConfiguration();
    addCamera(Position::front);
    env.sim().runFor(0.5);
    EXPECT_EQ(recorder->frames.size(), before) << "changes wait for the commit";
    session->commitConfiguration();
    env.sim().runFor(0.01);
    ASSERT_EQ(recorder->frames.size(), before + 1);
    // A width of 1280 shows the frame came from the front camera.
    EXPECT_EQ(recorder->frames.back()->imageBuffer()->width(), 1280);
}

// The same path on real threads (for the ThreadSanitizer run): configured and started on a
// session queue, frames on the frame queue, stopped on the main thread.
TEST(FrameDeliveryInRealTime, StopsFromTheMainThreadWhileFramesFlow) {
    // Real threads and the wall clock, so the test waits on conditions rather than exact counts.
    Environment env(std::make_unique<RealRuntime>());
    auto& runtime = env.runtime();
    // 200 frames a second brings the first five frames quickly.
    SimulatedCameraHardware::current().camera(AVCaptureDevice::Position::front)->frameSource =
        std::make_shared<SyntheticFrameSource>(CMVideoDimensions{64, 48}, 200);

    // Counters are atomic because captureOutput runs on frameQueue while the main thread reads
    // them.
    struct Counter : AVCaptureVideoDataOutputSampleBufferDelegate {
        std::atomic<int> frames{0};
        std::atomic<bool> allBGRA{true};
        void captureOutput(const std::shared_ptr<AVCaptureOutput>&, const CMSampleBufferRef& buffer,
                           const std::shared_ptr<AVCaptureConnection>&) override {
            // allBGRA falls to false for good once a buffer lacks an image or its width is not the
            // source's 64.
            allBGRA = allBGRA && buffer->imageBuffer() && buffer->imageBuffer()->width() == 64;
            ++frames;
        }
    };
    auto counter = std::make_shared<Counter>();
    auto session = std::make_shared<AVCaptureSession>();
    auto sessionQueue = DispatchQueue::make("session queue");
    auto frameQueue = DispatchQueue::make("com.lumora.tests.AVCaptureVideoDataOutput");
    // Configuration and start run on the session queue, away from the main thread that later stops
    // the session.
    sessionQueue->async([&] {
        session->beginConfiguration();
        std::optional<NSError> error;
        session->addInput(AVCaptureDeviceInput::make(
            AVCaptureDevice::defaultDevice(AVCaptureDevice::DeviceType::builtInWideAngleCamera,
                                           AVMediaType::video, AVCaptureDevice::Position::front),
            error));
        auto output = std::make_shared<AVCaptureVideoDataOutput>();
        output->setSampleBufferDelegate(counter, frameQueue);
        session->addOutput(output);
        session->commitConfiguration();
        session->startRunning();
    });
    // Waits up to the given limit for five frames; a false result means the limit ran out.
    ASSERT_TRUE(runtime.runUntil([&] { return counter->frames >= 5; }, 10));
    session->stopRunning();
    std::atomic<bool> drained{false};
    // The test treats the run of this block, queued after stopRunning, as the point after which no
    // earlier delivery is pending.
    frameQueue->async([&] { drained = true; });
    ASSERT_TRUE(runtime.runUntil([&] { return drained.load(); }, 10));
    int atStop = counter->frames;
    // Another 50 ms must bring no frames.
    runtime.runFor(0.05);
    EXPECT_EQ(counter->frames, atStop);
    EXPECT_TRUE(counter->allBGRA);
    EXPECT_FALSE(session->isRunning());
}
