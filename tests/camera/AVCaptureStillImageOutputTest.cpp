/*
 * Tests the still image output. A capture from a running session comes back off the main thread as
 * a JPEG sample buffer, and its decoded picture matches the source frame at the buffer's
 * presentation time. A capture that cannot be taken still calls back, with an error and no buffer.
 * The capture helper asks once and runs the simulation briefly, so the answer has come before it
 * returns.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "CaptureFixture.h"
#include "platform/AVFoundation/AVCaptureStillImageOutput.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/Simulation/SyntheticFrameSource.h"

using namespace platform;
using lumora::testing::CaptureFixture;

class StillImageOutput : public CaptureFixture {
  protected:
    struct Result {
        bool called = false;
        CMSampleBufferRef buffer;
        std::optional<NSError> error;
        bool onMain = true;
    };

    // Asks for a still picture and runs until the answer has come.
    Result capture(const std::shared_ptr<AVCaptureConnection>& connection) {
        Result result;
        still->captureStillImageAsynchronously(
            connection, [&](CMSampleBufferRef buffer, std::optional<NSError> error) {
                // Runs on the platform's callback queue; the reference to the local result is used
                // only while capture waits in runFor.
                result = {true, std::move(buffer), std::move(error), DispatchQueue::isMainThread()};
            });
        env.sim().runFor(0.01);
        return result;
    }

    std::shared_ptr<AVCaptureStillImageOutput> still =
        std::make_shared<AVCaptureStillImageOutput>();
};

TEST_F(StillImageOutput, CapturesTheCurrentPictureAsADecodableJPEG) {
    auto source = std::make_shared<SyntheticFrameSource>(CMVideoDimensions{320, 240}, 30);
    source->squareSpeed = 100;
    hardware.camera(AVCaptureDevice::Position::back)->frameSource = source;
    addCamera(AVCaptureDevice::Position::back);
    session->addOutput(still);
    EXPECT_EQ(still->outputSettings().at(AVVideoCodecKey), AVVideoCodecJPEG);
    session->startRunning();
    // A quarter second of running lets frames flow before the capture, so there is a current
    // picture to take.
    env.sim().runFor(0.25);

    auto result = capture(still->connection(AVMediaType::video));
    ASSERT_TRUE(result.called);
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(result.onMain);
    ASSERT_TRUE(result.buffer);
    auto jpeg = AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(*result.buffer);
    ASSERT_TRUE(jpeg);
    auto image = CGImageCreateWithJPEGData(*jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 320);
    EXPECT_EQ(image->height(), 240);
    // The picture of the capture moment, within JPEG's loss.
    for (auto [x, y] : {std::pair{10, 10}, {300, 220}, {160, 40}}) {
        // The expected colour is the source's own pixel at the buffer's presentation time, so a
        // picture from another moment would fail. Each channel is one byte of that packed value,
        // lowest byte first. It is compared with the decoded byte, 4 bytes per pixel, within 8 to
        // allow for JPEG loss.
        std::uint32_t expected = source->pixel(result.buffer->presentationTime(), {320, 240}, x, y);
        const std::uint8_t* p = image->row(y) + 4 * x;
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(p[channel], int(expected >> (8 * channel) & 0xFF), 8) << x << "," << y;
        }
    }
    EXPECT_FALSE(
        AVCaptureStillImageOutput::jpegStillImageNSDataRepresentation(CMSampleBuffer(nullptr)))
        << "an ordinary frame holds no JPEG";
    EXPECT_EQ(CGImageCreateWithJPEGData({0xFF, 0xD8, 0x00, 0x01}), nullptr);
}

TEST_F(StillImageOutput, AnswersAnErrorWhenNoPictureCanBeTaken) {
    addCamera(AVCaptureDevice::Position::back);
    session->addOutput(still);
    auto connection = still->connection(AVMediaType::video);

    // The session is not running yet, yet the callback still comes, with an error and no buffer.
    auto notRunning = capture(connection);
    EXPECT_TRUE(notRunning.called);
    EXPECT_FALSE(notRunning.buffer);
    EXPECT_TRUE(notRunning.error);

    session->startRunning();
    EXPECT_TRUE(capture(nullptr).error) << "no connection";
    hardware.stillCaptureFails = true;
    auto failed = capture(connection);
    EXPECT_FALSE(failed.buffer);
    ASSERT_TRUE(failed.error);
    EXPECT_FALSE(failed.error->localizedDescription().empty());
    hardware.stillCaptureFails = false;
    EXPECT_TRUE(capture(connection).buffer);
    session->stopRunning();
}
