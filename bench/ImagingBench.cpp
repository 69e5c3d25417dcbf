// The image work of a successful capture: the face cropped from the photo, fitted into 480 × 640
// and encoded as PNG, and the whole photo drawn upright, at common camera sizes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lumora/Utilities/FaceGeometry.h"
#include "lumora/Utilities/SampleBufferImage.h"
#include "platform/UIKit/UIGraphics.h"

using namespace platform;
using namespace lumora;

namespace {

struct Size {
    int width;
    int height;
};
constexpr Size kSizes[] = {{1280, 720}, {1920, 1080}};

// A frame with smooth shading and a little sensor-like noise, so that PNG has real work to do.
CMSampleBufferRef shadedFrame(Size size) {
    const std::size_t bytesPerRow = std::size_t(size.width) * 4;
    std::vector<std::uint8_t> pixels(bytesPerRow * size.height);
    std::uint32_t noise = 12345;
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> 29);  // 0 to 7
            std::uint8_t* p = pixels.data() + y * bytesPerRow + x * 4;
            p[0] = std::uint8_t(std::min(255, x * 200 / size.width + grain));
            p[1] = std::uint8_t(std::min(255, y * 200 / size.height + grain));
            p[2] = std::uint8_t(std::min(255, (x + y) * 100 / size.width + grain));
            p[3] = 255;
        }
    }
    return CMSampleBuffer::make(
        CVPixelBuffer::make(size.width, size.height, bytesPerRow, std::move(pixels)));
}

// The crop box of a face in the middle of the frame whose eyes are a sixth of its height apart.
CGRect centredFaceBox(Size size) {
    const double distance = size.height / 6.0;
    const double x = size.width / 2.0 - 0.1 * (distance / 0.25 / 0.75);
    const double y = size.height / 2.0;
    DetectedFace face;
    face.landmarks = {{LandmarkKind::rightEye, {x, y - distance / 2}},
                      {LandmarkKind::leftEye, {x, y + distance / 2}}};
    return *getFaceBoundingBoxForCropping(face);
}

// The image scaled, keeping its aspect ratio, until one side meets its bound.
std::shared_ptr<UIImage> fitted(const UIImage& image, CGSize target) {
    const CGSize size = image.size();
    const double ratio = std::min(target.width / size.width, target.height / size.height);
    const CGSize scaled{size.width * ratio, size.height * ratio};
    UIGraphicsBeginImageContextWithOptions(scaled, false, 1.0);
    image.draw(CGRect(0, 0, scaled.width, scaled.height));
    auto result = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return result;
}

void cropFitEncode(benchmark::State& state, Size size) {
    const auto photo = getImage(*shadedFrame(size));  // orientation right, as the photo comes
    const CGRect box = centredFaceBox(size);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The box extends its height along x and its width along y of the bitmap.
        auto crop = CGImageCreateWithImageInRect(
            photo->cgImage, CGRect(box.origin.x, box.origin.y, box.height(), box.width()));
        auto face = UIImage::make(crop, 1, photo->imageOrientation);
        auto png = fitted(*face, {480, 640})->pngData();
        bytes = png->size();
        benchmark::DoNotOptimize(png);
    }
    state.counters["png_bytes"] = double(bytes);
}

void normalizePhoto(benchmark::State& state, Size size) {
    const auto photo = getImage(*shadedFrame(size));
    for (auto _ : state) benchmark::DoNotOptimize(photo->normalize());
}

const bool registered = [] {
    for (Size size : kSizes) {
        const auto name = std::to_string(size.width) + "x" + std::to_string(size.height);
        benchmark::RegisterBenchmark(("CropFitEncode/" + name).c_str(), cropFitEncode, size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("NormalizePhoto/" + name).c_str(), normalizePhoto, size)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
