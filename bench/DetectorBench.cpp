// The landmark face detector on one frame with one face (a real photo, its face box about a
// third of the frame's height), in virtual time on the calling thread: one core. And the frame
// of a followed face turned beyond what the frontal scan finds, which the scan near its last box
// finds; and a frame after the one in which such a face was lost, in which it is looked for
// again where it was last seen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/FaceDetection/LandmarkFaceDetector.h"
#include "platform/Simulation/SimulatedEnvironment.h"

using namespace platform;

namespace {

// A neutral face held level (a face tilted by 3° or more costs a second landmark fit).
const std::string kPhoto =
    std::string(LUMORA_MEDIA_DIR) + "/dlib/johns/John_Savage/000290_01099067.jpg";
// A render of a head facing ahead, and turned 40° to the person's right: the frontal scan misses
// the turned one. The renders' faces are smaller: they fill the picture's width.
const std::string kAhead = std::string(LUMORA_TEST_DATA_DIR) + "/pose/hopper/yaw+00.jpg";
const std::string kTurned = std::string(LUMORA_TEST_DATA_DIR) + "/pose/hopper/yaw+40.jpg";

// The frame of the front camera in portrait (`width` × `height`, turned upright by leftMirrored)
// showing the photo at `path`, scaled to `fill` of the upright picture's width, in the middle.
std::shared_ptr<const CVPixelBuffer> frameWithFace(const std::string& path, double fill, int width,
                                                   int height, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    auto photo = CGImageCreateWithJPEGData({std::istreambuf_iterator<char>(file), {}});
    if (!photo) {
        error = path + " is missing: run scripts/fetch-media";
        return nullptr;
    }
    const int uprightWidth = height, uprightHeight = width;
    const int side = int(uprightWidth * fill);
    auto face = scaledBitmap(*photo, side, side);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 128);
    const int left = (uprightWidth - side) / 2, top = (uprightHeight - side) / 2;
    for (int row = 0; row < side; ++row) {
        std::memcpy(&pixels[(std::size_t(top + row) * uprightWidth + left) * 4], face->row(row),
                    face->bytesPerRow());
    }
    // leftMirrored undoes itself.
    auto upright = UIImage(CGImage::make(uprightWidth, uprightHeight, std::move(pixels)), 1,
                           UIImage::Orientation::leftMirrored);
    auto bitmap = upright.uprightBitmap();
    return CVPixelBuffer::make(width, height, bitmap->bytesPerRow(), bitmap->pixels());
}

DetectorImage frontCameraImage(std::shared_ptr<const CVPixelBuffer> pixels) {
    DetectorImage image(CMSampleBuffer::make(std::move(pixels)));
    image.imageOrientation = UIImage::Orientation::leftMirrored;  // the front camera in portrait
    return image;
}

// How many faces the detector finds in `image`.
std::size_t facesIn(SimulatedEnvironment& env, LandmarkFaceDetector& detector,
                    const DetectorImage& image) {
    std::size_t faces = 0;
    detector.detect(image, [&](auto found, auto) { faces = found ? found->size() : 0; });
    env.sim().runUntilIdle();
    return faces;
}

void detect(benchmark::State& state, int width, int height) {
    SimulatedEnvironment env;
    std::string error;
    auto pixels = frameWithFace(kPhoto, 0.6, width, height, error);
    auto detector = pixels ? LandmarkFaceDetector::make(FaceDetectorOptions{}, error) : nullptr;
    if (!detector) {
        state.SkipWithError(error.c_str());
        return;
    }
    const DetectorImage image = frontCameraImage(pixels);
    std::size_t faces = 0;
    for (auto _ : state) faces = facesIn(env, *detector, image);
    state.counters["faces"] = double(faces);
}

// The frame facing ahead starts the following. With `gone` 0 the turned frame after it is timed;
// otherwise `gone` frames without the face follow the turned one, and the last is timed (the
// first lost the face, the next look for it where it was last seen).
void follow(benchmark::State& state, int width, int height, int gone) {
    SimulatedEnvironment env;
    std::string error;
    auto ahead = frameWithFace(kAhead, 1, width, height, error);
    auto turned = ahead ? frameWithFace(kTurned, 1, width, height, error) : nullptr;
    FaceDetectorOptions options;
    options.tracking = true;
    auto detector = turned ? LandmarkFaceDetector::make(options, error) : nullptr;
    if (!detector) {
        state.SkipWithError(error.c_str());
        return;
    }
    const DetectorImage aheadImage = frontCameraImage(ahead),
                        turnedImage = frontCameraImage(turned),
                        emptyImage = frontCameraImage(CVPixelBuffer::make(
                            width, height, width * 4,
                            std::vector<std::uint8_t>(std::size_t(width) * height * 4, 128)));
    std::size_t faces = 0;
    for (auto _ : state) {
        state.PauseTiming();
        facesIn(env, *detector, aheadImage);
        if (gone) facesIn(env, *detector, turnedImage);
        for (int frame = 1; frame < gone; ++frame) facesIn(env, *detector, emptyImage);
        state.ResumeTiming();
        faces = facesIn(env, *detector, gone ? emptyImage : turnedImage);
    }
    state.counters["faces"] = double(faces);
}

const bool registered = [] {
    for (auto [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const auto name = "Detect/" + std::to_string(width) + "x" + std::to_string(height);
        benchmark::RegisterBenchmark(name.c_str(), detect, width, height)
            ->Unit(benchmark::kMillisecond);
        const auto followName =
            "DetectFollowedTurn/" + std::to_string(width) + "x" + std::to_string(height);
        benchmark::RegisterBenchmark(followName.c_str(), follow, width, height, 0)
            ->Unit(benchmark::kMillisecond);
        const auto lostName =
            "DetectLostFace/" + std::to_string(width) + "x" + std::to_string(height);
        benchmark::RegisterBenchmark(lostName.c_str(), follow, width, height, 2)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
