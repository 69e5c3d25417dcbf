/*
 * Turns picture shots into a Motion-JPEG movie. parseShot splits text into a path and a duration.
 * make checks its arguments, reads and fits each picture once into a pixel buffer, then appends
 * frames at a fixed rate to a MovieFileWriter, choosing for each frame time the shot whose running
 * end time has not passed. fitted scales a picture to fit the frame and pastes it centred on
 * opaque black.
 */
#include "tools/VideoMaker.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/AVFoundation/MovieFileWriter.h"
#include "platform/CoreGraphics/BitmapTransforms.h"
#include "platform/CoreMedia/CVPixelBuffer.h"
#include "platform/UIKit/UIImage.h"

namespace tools {

namespace {

std::shared_ptr<const platform::CGImage> readImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
    // A file that cannot be opened skips decoding and gets the same error as one that does not
    // decode.
    auto image = file ? platform::UIImage::fromData(bytes) : nullptr;
    if (!image) throw std::runtime_error("cannot read the picture '" + path + "' (PNG or JPEG)");
    return image->cgImage;
}

}  // namespace

VideoMaker::Shot VideoMaker::parseShot(const std::string& text) {
    // The last colon splits the text, so "a:b.png:1.5" gives the picture "a:b.png" shown for 1.5
    // s. A colon at 0 would leave an empty path.
    auto colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        throw std::invalid_argument("'" + text + "' is not PICTURE:SECONDS");
    }
    std::string number = text.substr(colon + 1);
    std::size_t used = 0;
    double seconds = 0;
    try {
        seconds = std::stod(number, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // used != size rejects trailing text such as "2s". stod's failures on no digits or
    // out-of-range values leave used 0. isfinite rejects "inf" and "nan".
    if (number.empty() || used != number.size() || !std::isfinite(seconds) || seconds <= 0) {
        throw std::invalid_argument("'" + text + "': the seconds must be a positive number");
    }
    return {text.substr(0, colon), seconds};
}

std::shared_ptr<const platform::CGImage> VideoMaker::fitted(const platform::CGImage& image,
                                                            int width, int height, double fill) {
    // Example: 1000 × 500 into 720 × 1280 with fill 1 gives scale 0.72, an inner picture of 720 ×
    // 360, left 0 and top 460.
    double scale = fill * std::min(double(width) / image.width(), double(height) / image.height());
    int innerWidth = std::clamp(int(std::lround(image.width() * scale)), 1, width);
    int innerHeight = std::clamp(int(std::lround(image.height() * scale)), 1, height);
    auto inner = platform::scaledBitmap(image, innerWidth, innerHeight);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4, 0);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;  // opaque black
    int left = (width - innerWidth) / 2, top = (height - innerHeight) / 2;
    for (int y = 0; y < innerHeight; ++y) {
        std::memcpy(&pixels[(std::size_t(top + y) * width + left) * 4], inner->row(y),
                    inner->bytesPerRow());
    }
    return platform::CGImage::make(width, height, std::move(pixels));
}

void VideoMaker::make(const std::string& path, const std::vector<Shot>& shots, double fps,
                      platform::CMVideoDimensions size, double fill) {
    if (shots.empty()) throw std::invalid_argument("no pictures");
    // Written as !(fps > 0) so that NaN fails too.
    if (!(fps > 0) || !std::isfinite(fps)) throw std::invalid_argument("the rate must be positive");
    if (size.width <= 0 || size.height <= 0)
        throw std::invalid_argument("the size must be positive");
    if (!(fill > 0 && fill <= 1))
        throw std::invalid_argument("the fill must be above 0, at most 1");
    // Each picture is read and fitted once; a shot ends at the sum of the times up to it.
    std::vector<std::shared_ptr<const platform::CVPixelBuffer>> frames;
    std::vector<double> ends;
    double total = 0;
    for (const auto& shot : shots) {
        auto picture = fitted(*readImage(shot.image), size.width, size.height, fill);
        frames.push_back(platform::CVPixelBuffer::make(picture->width(), picture->height(),
                                                       picture->bytesPerRow(), picture->pixels()));
        ends.push_back(total += shot.seconds);
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    std::optional<platform::NSError> error;
    auto writer = platform::MovieFileWriter::create(
        path, platform::AVCaptureVideoOrientation::landscapeRight, false, error);
    if (!writer) throw std::runtime_error(error->localizedDescription());
    // At least one frame is written. Example: shots of 1 s and 0.5 s at 30 fps give ends 1 and 1.5
    // and 45 frames. Frame 30, at time 1.0, moves to the second shot, and the 1e-9 tolerance keeps
    // k / fps rounding from holding it back. shot never passes the last index.
    long count = std::max(1L, std::lround(total * fps));
    std::size_t shot = 0;
    for (long k = 0; k < count; ++k) {
        double time = k / fps;
        while (shot + 1 < ends.size() && ends[shot] <= time + 1e-9) ++shot;
        writer->append(*frames[shot], time);
    }
    if ((error = writer->finish())) {
        throw std::runtime_error("cannot write '" + path + "': " + error->localizedDescription());
    }
}

}  // namespace tools
