// The landmark face detector on one frame with one face (a real photo, its face box about a
// third of the frame's height), in virtual time on the calling thread: one core.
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
constexpr const char* kPhoto = "/dlib/johns/John_Savage/000290_01099067.jpg";

// The frame of the front camera in portrait (`width` × `height`, turned upright by leftMirrored)
// showing the photo, enlarged to 60 % of the upright picture's width, in the middle.
std::shared_ptr<const CVPixelBuffer> frameWithFace(int width, int height, std::string& error) {
    const std::string path = std::string(LUMORA_MEDIA_DIR) + kPhoto;
    std::ifstream file(path, std::ios::binary);
    auto photo = CGImageCreateWithJPEGData({std::istreambuf_iterator<char>(file), {}});
    if (!photo) {
        error = path + " is missing: run scripts/fetch-media";
        return nullptr;
    }
    const int uprightWidth = height, uprightHeight = width;
    const int side = uprightWidth * 6 / 10;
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

void detect(benchmark::State& state, int width, int height) {
    SimulatedEnvironment env;
    std::string error;
    auto pixels = frameWithFace(width, height, error);
    auto detector = pixels ? LandmarkFaceDetector::make(FaceDetectorOptions{}, error) : nullptr;
    if (!detector) {
        state.SkipWithError(error.c_str());
        return;
    }
    DetectorImage image(CMSampleBuffer::make(pixels));
    image.imageOrientation = UIImage::Orientation::leftMirrored;  // the front camera in portrait
    std::size_t faces = 0;
    for (auto _ : state) {
        detector->detect(image, [&](auto found, auto) { faces = found ? found->size() : 0; });
        env.sim().runUntilIdle();
    }
    state.counters["faces"] = double(faces);
}

const bool registered = [] {
    for (auto [width, height] : {std::pair{1280, 720}, std::pair{1920, 1080}}) {
        const auto name = "Detect/" + std::to_string(width) + "x" + std::to_string(height);
        benchmark::RegisterBenchmark(name.c_str(), detect, width, height)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
