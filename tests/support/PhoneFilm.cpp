#include "PhoneFilm.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/CoreGraphics/BitmapTransforms.h"

using namespace platform;

namespace test_support {

namespace {

// `picture` scaled to cover `width` × `height` and cut to it around its centre.
std::shared_ptr<const CGImage> covering(const CGImage& picture, int width, int height) {
    const double scale =
        std::max(double(width) / picture.width(), double(height) / picture.height());
    const int w = int(std::ceil(picture.width() * scale)),
              h = int(std::ceil(picture.height() * scale));
    const auto large = scaledBitmap(picture, w, h);
    return large->cropping(CGRect((w - width) / 2, (h - height) / 2, width, height));
}

// `picture` pasted centred on `canvas`, moved `dx` pixels to the right (cut where it leaves it).
std::shared_ptr<const CGImage> centredOn(const CGImage& canvas, const CGImage& picture, int dx) {
    const int width = canvas.width(), height = canvas.height();
    std::vector<std::uint8_t> pixels(canvas.pixels().begin(), canvas.pixels().end());
    const int x = (width - picture.width()) / 2 + dx, y = (height - picture.height()) / 2;
    for (int row = std::max(0, -y); row < picture.height() && y + row < height; ++row) {
        const int first = std::max(0, -x), last = std::min(picture.width(), width - x);
        std::memcpy(&pixels[(std::size_t(y + row) * width + x + first) * 4],
                    picture.row(row) + std::size_t(first) * 4, std::size_t(last - first) * 4);
    }
    return CGImage::make(width, height, std::move(pixels));
}

}  // namespace

std::shared_ptr<const CGImage> PhoneFilm::frame(const CGImage& picture, int yaw, double faceWidth,
                                                double faceShare) {
    // Blurred by shrinking to a sixteenth and growing back.
    const auto background = covering(picture, kWidth, kHeight);
    const auto blurred =
        scaledBitmap(*scaledBitmap(*background, kWidth / 16, kHeight / 16), kWidth, kHeight);
    const double scale = faceShare * kWidth / faceWidth;
    const auto head = scaledBitmap(picture, int(std::lround(picture.width() * scale)),
                                   int(std::lround(picture.height() * scale)));
    // The face lies about 0.6 of its width in front of the axis the head turns about; a turn to
    // the person's right carries it to the picture's left.
    const double shift = 0.6 * faceWidth * std::sin(yaw * 3.14159265358979323846 / 180) * scale;
    return centredOn(*blurred, *head, int(std::lround(shift)));
}

std::vector<int> PhoneFilm::heldTurn(int target, double ahead, double hold, double after) {
    const auto frames = [](double seconds) { return int(std::lround(seconds * kFps)); };
    std::vector<int> yaws(frames(ahead), 0);
    const int sign = target < 0 ? -1 : 1, steps = std::abs(target) / 5;
    for (int step = 1; step < steps; ++step) yaws.insert(yaws.end(), 2, sign * 5 * step);
    yaws.insert(yaws.end(), frames(hold), target);
    for (int step = steps - 1; step >= 1; --step) yaws.insert(yaws.end(), 2, sign * 5 * step);
    yaws.insert(yaws.end(), frames(after), 0);
    return yaws;
}

}  // namespace test_support
