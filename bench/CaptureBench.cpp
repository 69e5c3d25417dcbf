// A whole capture in virtual time: a smile and a turn to the left, then the photo, from the host's
// request to its success callback, at common camera sizes. Every frame goes through the camera
// session, the face detector, the engine and the screen; the success road crops and fits the face.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <stdexcept>

#include "lumora/LumoraApi.h"
#include "lumora/ViewsAndControllers/LivenessDetectionViewController.h"
#include "platform/FaceDetection/RecordedFacesDetector.h"
#include "platform/Foundation/Print.h"
#include "platform/Simulation/SimulatedCameraHardware.h"
#include "platform/Simulation/SimulatedEnvironment.h"
#include "platform/Simulation/SyntheticFrameSource.h"
#include "platform/UIKit/UIViewController.h"
#include "platform/UIKit/UIWindow.h"

using namespace platform;
using namespace lumora;

namespace {

struct Host : LivenessDetectionViewControllerDelegate {
    void livenessDetectionDidFinish(LivenessDetectionViewController&, std::shared_ptr<UIImage>,
                                    std::shared_ptr<UIImage> crop) override {
        done = crop != nullptr;
    }
    void livenessDetectionDidAbort(LivenessDetectionViewController&) override {}
    bool done = false;
};

// A face in the middle of the bitmap, its eyes apart by a little under a fifth of the height;
// smiling from 3 s to 5 s after the first frame, turned left from 6 s to 7.5 s.
FaceDetector::Faces faceAt(double t, CMVideoDimensions size) {
    auto face = std::make_shared<DetectedFace>();
    const double distance = size.height / 5.5;
    const double x = size.width / 2.0;
    const double y = size.height / 2.0;
    face->trackId = 1;
    face->leftEyeOpenLikelihood = face->rightEyeOpenLikelihood = 1;
    face->smileLikelihood = t >= 3 && t < 5 ? 0.95 : 0;
    face->yaw = t >= 6 && t < 7.5 ? -40 : 0;
    face->landmarks = {{LandmarkKind::rightEye, {x, y - distance / 2}},
                       {LandmarkKind::leftEye, {x, y + distance / 2}}};
    face->boundingBox = CGRect(x - distance, y - distance, 2 * distance, 2 * distance);
    return {face};
}

// One capture; returns the number of frames the camera delivered.
std::int64_t capture(CMVideoDimensions size) {
    SimulatedEnvironment env;
    auto source = std::make_shared<SyntheticFrameSource>(size, 30);
    std::atomic<double> first{-1};
    std::atomic<std::int64_t> frames{0};
    source->attachments = [&](double captureTime) {
        double expected = -1;
        first.compare_exchange_strong(expected, captureTime);
        ++frames;
        return CMSampleBuffer::Attachments{
            {kDetectedFacesAttachment, faceAt(captureTime - first.load(), size)}};
    };
    SimulatedCameraHardware::current().camera(AVCaptureDevice::Position::front)->frameSource =
        source;
    auto window = std::make_shared<UIWindow>();
    auto root = std::make_shared<UIViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    // The root's own appearance ends first: nothing is presented during a transition.
    env.sim().runUntilIdle();
    auto host = std::make_shared<Host>();
    auto screen = LumoraApi::getNewLivenessDetection(
        host,
        LivenessParameters({LivenessChecks::smileDetection, LivenessChecks::headRotationLeft}),
        std::nullopt);
    root->present(screen, true);
    if (!env.sim().runUntil([&] { return host->done; }, 30)) {
        throw std::runtime_error("the capture did not succeed");
    }
    // The answers still in flight hold the screen until they arrive.
    env.sim().runFor(1);
    return frames;
}

void BM_WholeCapture(benchmark::State& state) {
    const CMVideoDimensions size{int(state.range(0)), int(state.range(1))};
    auto previous = setPrintSink([](std::string_view) {});
    std::int64_t frames = 0;
    for (auto _ : state) frames += capture(size);
    setPrintSink(previous);
    state.counters["frames_per_second"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WholeCapture)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
