/*
 * Test scaffolding for capture tests. FrameRecorder is a video-data delegate that keeps every
 * delivered sample buffer, its arrival time and two running checks. CaptureFixture gives each test
 * its own simulated environment, the current simulated camera hardware and an empty session. A
 * test usually calls addCamera to attach a default wide-angle camera as an input, then
 * addFrameOutput to attach a video-data output whose delegate is a fresh FrameRecorder on its own
 * queue, then starts the session and advances time. The output added last stays in the output
 * field so tests can read its settings.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/AVFoundation/AVCaptureDeviceInput.h"
#include "platform/AVFoundation/AVCaptureSession.h"
#include "platform/AVFoundation/AVCaptureVideoDataOutput.h"
#include "platform/Dispatch/DispatchQueue.h"
#include "platform/Simulation/SimulatedCameraHardware.h"
#include "platform/Simulation/SimulatedEnvironment.h"

namespace lumora::testing {

// Records every frame a video-data output hands it, with where and when it came.
class FrameRecorder : public platform::AVCaptureVideoDataOutputSampleBufferDelegate {
  public:
    // The queue is kept so that captureOutput can check that each call runs on it.
    explicit FrameRecorder(std::shared_ptr<platform::DispatchQueue> queue)
        : queue(std::move(queue)) {}

    void captureOutput(const std::shared_ptr<platform::AVCaptureOutput>&,
                       const platform::CMSampleBufferRef& sampleBuffer,
                       const std::shared_ptr<platform::AVCaptureConnection>& connection) override {
        frames.push_back(sampleBuffer);
        // arrivals runs parallel to frames: index k of both describes the same delivery, timed by
        // the environment's current date.
        arrivals.push_back(platform::currentDate());
        // Both flags start true and can only fall, so a single call off the queue or without a
        // connection leaves them false for the rest of the test.
        allOnQueue = allOnQueue && queue->isCurrent();
        allConnected = allConnected && connection != nullptr;
    }

    std::shared_ptr<platform::DispatchQueue> queue;
    std::vector<platform::CMSampleBufferRef> frames;
    std::vector<double> arrivals;
    bool allOnQueue = true;
    bool allConnected = true;
};

// A fresh simulated environment with a session; helpers wire a camera and a frame output to it.
class CaptureFixture : public ::testing::Test {
  protected:
    platform::SimulatedEnvironment env;
    // Tests change simulated devices, their failure flags and their frame sources through this
    // reference.
    platform::SimulatedCameraHardware& hardware = platform::SimulatedCameraHardware::current();
    std::shared_ptr<platform::AVCaptureSession> session =
        std::make_shared<platform::AVCaptureSession>();

    static std::shared_ptr<platform::AVCaptureDevice> camera(
        platform::AVCaptureDevice::Position position) {
        // Looks the device up anew on each call, so it reflects the hardware's state at that
        // moment.
        return platform::AVCaptureDevice::defaultDevice(
            platform::AVCaptureDevice::DeviceType::builtInWideAngleCamera,
            platform::AVMediaType::video, position);
    }

    static std::shared_ptr<platform::AVCaptureDeviceInput> input(
        std::shared_ptr<platform::AVCaptureDevice> device) {
        std::optional<platform::NSError> error;
        auto made = platform::AVCaptureDeviceInput::make(std::move(device), error);
        // gtest evaluates the streamed message only when the expectation fails, that is when error
        // holds a value, so the dereference never meets an empty optional; the test still goes on
        // with whatever make returned.
        EXPECT_FALSE(error) << error->localizedDescription();
        return made;
    }

    void addCamera(platform::AVCaptureDevice::Position position) {
        session->addInput(input(camera(position)));
    }

    // A video-data output on its own queue, with a recorder as its delegate.
    std::shared_ptr<FrameRecorder> addFrameOutput() {
        // Each call replaces this field, but earlier outputs stay attached to the session.
        output = std::make_shared<platform::AVCaptureVideoDataOutput>();
        auto queue = platform::DispatchQueue::make("com.lumora.tests.AVCaptureVideoDataOutput");
        auto recorder = std::make_shared<FrameRecorder>(queue);
        // Delegate calls arrive on this queue, which the recorder checks against the queue it was
        // given.
        output->setSampleBufferDelegate(recorder, queue);
        session->addOutput(output);
        return recorder;
    }

    std::shared_ptr<platform::AVCaptureVideoDataOutput> output;
};

}  // namespace lumora::testing
