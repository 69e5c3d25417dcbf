// The engine's per-frame cost against the cost of rendering a frame, at common camera sizes.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "lumora/Model/LivenessProcess.h"
#include "lumora/Model/LivenessTests/TakePhotoLivenessTest.h"
#include "lumora/Utilities/SampleBufferImage.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;
using namespace lumora;

namespace {

struct Size {
    int width;
    int height;
};
constexpr Size kSizes[] = {{1280, 720}, {1920, 1080}, {3840, 2160}};

CMSampleBufferRef blackFrame(Size size) {
    const std::size_t bytesPerRow = std::size_t(size.width) * 4;
    return CMSampleBuffer::make(
        CVPixelBuffer::make(size.width, size.height, bytesPerRow,
                            std::vector<std::uint8_t>(bytesPerRow * size.height)));
}

// A face placed for the photo in the middle of the frame, eyes 120 pixels apart.
DetectedFaceRef centredFace(Size size) {
    const double x = (size.width - 640) / 2.0 + 256;
    const double y = (size.height - 480) / 2.0 + 240;
    DetectedFace face;
    face.trackId = 1;
    face.smileLikelihood = 0.1;
    face.leftEyeOpenLikelihood = face.rightEyeOpenLikelihood = 0.9;
    face.landmarks = {{LandmarkKind::rightEye, {x, y - 60}}, {LandmarkKind::leftEye, {x, y + 60}}};
    return std::make_shared<const DetectedFace>(face);
}

class QuietDelegate : public LivenessProcessDelegate {
  public:
    void livenessProcessReceive(Localization::Keys, float progress) override {
        benchmark::DoNotOptimize(progress);
    }
    void livenessProcessFaceFound() override {}
    void livenessProcessWillStartSingleTest(std::int64_t) override {}
    void livenessProcessFinishedSingleTest(std::int64_t) override {}
    void livenessProcessFinishedAllTestsSuccessfully() override {}
};

// One frame through the process while the take-photo test holds the pose (virtual time stands
// still, so the hold never ends and every frame runs the whole readiness chain).
void handleFrame(benchmark::State& state, Size size) {
    SimulatedEnvironment env;
    auto delegate = std::make_shared<QuietDelegate>();
    auto process = LivenessProcess::create(delegate, {}, false);
    const std::vector<DetectedFaceRef> faces{centredFace(size)};
    const auto buffer = blackFrame(size);
    process->Handle(faces, buffer);
    if (process->getLivenessTest<TakePhotoLivenessTest>()->state !=
        TakePhotoLivenessTest::TestState::facePlacedWait)
        state.SkipWithError("the face is not placed for the photo");
    for (auto _ : state) process->Handle(faces, buffer);
    if (process->finished) state.SkipWithError("the hold ended");
}

void renderFrame(benchmark::State& state, Size size) {
    const auto buffer = blackFrame(size);
    for (auto _ : state) benchmark::DoNotOptimize(getImage(*buffer));
}

const bool registered = [] {
    for (Size size : kSizes) {
        const auto name = std::to_string(size.width) + "x" + std::to_string(size.height);
        benchmark::RegisterBenchmark(("Handle/" + name).c_str(), handleFrame, size);
        benchmark::RegisterBenchmark(("GetImage/" + name).c_str(), renderFrame, size)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
