/*
 * Loads test pictures from the media folder and the pose renders, pastes a picture onto a canvas,
 * and wraps bitmaps as pixel buffers for the detector. SetUp must run first: it checks that the
 * media folder exists and builds the landmark detector. Each detect call then wraps one frame,
 * starts the detector and runs the simulated environment until idle so that the callback delivers
 * its answer.
 */
#include "DetectorFixture.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/CoreGraphics/JPEGCoding.h"
#include "platform/FaceDetection/DetectorImage.h"
#include "support/ScreenDetectorOptions.h"

using namespace platform;

namespace detector_test {

std::filesystem::path mediaPath(const std::string& relative) {
    // LUMORA_MEDIA_DIR is a path defined at build time.
    return std::filesystem::path(LUMORA_MEDIA_DIR) / relative;
}

std::shared_ptr<const CGImage> photo(const std::string& relative) {
    const auto path = mediaPath(relative);
    // A missing file is a non-fatal failure, and the null result lets the caller's ASSERT stop the
    // test.
    if (!std::filesystem::exists(path)) {
        ADD_FAILURE() << path
                      << " is missing: run scripts/fetch-media to fetch the real-face media";
        return nullptr;
    }
    return jpegFile(path);
}

std::shared_ptr<const CGImage> jpegFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        ADD_FAILURE() << path << " cannot be read";
        return nullptr;
    }
    // Reads the whole file into memory before decoding.
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), {}};
    auto bitmap = CGImageCreateWithJPEGData(bytes);
    if (!bitmap) ADD_FAILURE() << path << " is no readable JPEG";
    return bitmap;
}

std::shared_ptr<const CGImage> poseRender(const std::string& person, int yaw) {
    char name[16];
    // %+03d always writes the sign and pads to three characters, so 5 gives "yaw+05.jpg", 0 gives
    // "yaw+00.jpg" and -40 gives "yaw-40.jpg".
    std::snprintf(name, sizeof name, "yaw%+03d.jpg", yaw);
    return jpegFile(std::filesystem::path(LUMORA_TEST_DATA_DIR) / "pose" / person / name);
}

std::shared_ptr<const CGImage> placed(const CGImage& picture, double scale, int width, int height,
                                      int x, int y) {
    // The scaled size is truncated: a 101-pixel-wide picture at 0.5 becomes 50 wide.
    auto scaledPicture =
        scaledBitmap(picture, int(picture.width() * scale), int(picture.height() * scale));
    // Every byte starts at 128, alpha included.
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 128);
    for (int row = 0; row < scaledPicture->height(); ++row) {
        const int to = y + row;
        // Rows and columns falling outside the canvas are skipped, so x and y may be negative or
        // push the picture past the edges.
        if (to < 0 || to >= height) continue;
        for (int column = 0; column < scaledPicture->width(); ++column) {
            if (x + column < 0 || x + column >= width) continue;
            std::memcpy(&pixels[(std::size_t(to) * width + x + column) * 4],
                        scaledPicture->row(row) + std::size_t(column) * 4, 4);
        }
    }
    return CGImage::make(width, height, std::move(pixels));
}

std::shared_ptr<const CVPixelBuffer> pixelsOf(const CGImage& bitmap) {
    return CVPixelBuffer::make(bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                               bitmap.pixels());
}

void DetectorFixture::SetUp() {
    // A fatal assertion here ends the test before any detection runs.
    ASSERT_TRUE(std::filesystem::is_directory(LUMORA_MEDIA_DIR))
        << LUMORA_MEDIA_DIR << " is missing: run scripts/fetch-media to fetch the real-face media";
    std::string error;
    detector = LandmarkFaceDetector::make(test_support::screenDetectorOptions(), error);
    ASSERT_TRUE(detector) << error;
}

FaceDetector::Faces DetectorFixture::detect(const CGImage& bitmap,
                                            UIImage::Orientation orientation) {
    return detect(pixelsOf(bitmap), orientation);
}

FaceDetector::Faces DetectorFixture::detect(std::shared_ptr<const CVPixelBuffer> pixels,
                                            UIImage::Orientation orientation) {
    DetectorImage image(CMSampleBuffer::make(std::move(pixels)));
    image.imageOrientation = orientation;
    std::optional<FaceDetector::Faces> answer;
    // On an error answer the faces count as empty.
    detector->detect(image, [&](std::optional<FaceDetector::Faces> faces,
                                std::shared_ptr<const FaceDetectionError> error) {
        EXPECT_FALSE(error) << error->localizedDescription;
        answer = faces.value_or(FaceDetector::Faces{});
    });
    // The detector answers through the simulated run loop, so without this the callback never runs
    // and the answer stays unset.
    env.sim().runUntilIdle();
    EXPECT_TRUE(answer) << "no answer";
    // Without an answer the test fails and gets an empty face list.
    return answer.value_or(FaceDetector::Faces{});
}

}  // namespace detector_test
