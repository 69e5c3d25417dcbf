/*
 * Renders a ramp-plus-square test pattern as BGRA pixel buffers wrapped in sample buffers stamped
 * with the capture time. Each size's ramp is drawn once and cached; moving frames copy it and
 * paint the square on top, while with squareSpeed 0 the finished buffer per size is cached and
 * shared. pixel recomputes any colour from the same formulas, without a buffer.
 */
#include "platform/Simulation/SyntheticFrameSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/Simulation/SimulatedRuntime.h"

namespace platform {

namespace {
constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// A BGRA pixel as one little-endian word: B in the low byte, A in the high one.
std::uint32_t rampPixel(CMVideoDimensions dimensions, int x, int y) {
    // Column 0 maps to 0 and the last column to 255; for width 1920, x 960 gives 244800 / 1919 =
    // 127. A size of 1 gives 0 instead of dividing by zero.
    auto blue = std::uint32_t(dimensions.width > 1 ? x * 255 / (dimensions.width - 1) : 0);
    auto green = std::uint32_t(dimensions.height > 1 ? y * 255 / (dimensions.height - 1) : 0);
    return blue | green << 8 | std::uint32_t(SyntheticFrameSource::kRed) << 16 | 0xFFu << 24;
}

void putPixel(std::uint8_t* bytes, std::size_t index, std::uint32_t pixel) {
    // Writing bytes one by one keeps B, G, R, A order in memory whatever the host's byte order,
    // and memcpy needs no alignment.
    std::uint8_t bgra[4] = {std::uint8_t(pixel), std::uint8_t(pixel >> 8),
                            std::uint8_t(pixel >> 16), std::uint8_t(pixel >> 24)};
    std::memcpy(bytes + index * 4, bgra, 4);
}
}  // namespace

SyntheticFrameSource::SyntheticFrameSource(CMVideoDimensions nativeDimensions, double frameRate)
    : nativeDimensions_(nativeDimensions), frameRate_(frameRate) {}

SyntheticFrameSource::Square SyntheticFrameSource::square_(double captureTime,
                                                           CMVideoDimensions dimensions) const {
    // For 1920 × 1080 the side is 1080 / 8 = 135 and the top (1080 - 135) / 2 = 472, so the square
    // always fits vertically.
    int side = std::max(1, std::min(dimensions.width, dimensions.height) / 8);
    // Time from the simulated clock's fixed start keeps the numbers small and exact.
    double seconds = captureTime - SimulatedRuntime::kStartDate;
    // Adding the width and taking fmod again folds negative travel into range: speed 100 one
    // second before the start gives -100, then 1820.
    double travel = std::fmod(std::fmod(seconds * squareSpeed, dimensions.width) + dimensions.width,
                              dimensions.width);
    // The clamp keeps the left edge a valid column; a square near the right edge is cut off, not
    // wrapped.
    int left = std::clamp(int(std::floor(travel)), 0, std::max(0, dimensions.width - 1));
    return {left, (dimensions.height - side) / 2, side};
}

std::uint32_t SyntheticFrameSource::pixel(double captureTime, CMVideoDimensions dimensions, int x,
                                          int y) const {
    Square square = square_(captureTime, dimensions);
    bool inSquare = x >= square.left && x < square.left + square.side && y >= square.top &&
                    y < square.top + square.side;
    return inSquare ? kWhite : rampPixel(dimensions, x, y);
}

std::shared_ptr<const SyntheticFrameSource::Ramp> SyntheticFrameSource::ramp_(
    CMVideoDimensions dimensions) {
    std::lock_guard lock(mutex_);
    // Drawn under the lock, so each size is built at most once even when capture threads ask
    // together.
    auto& ramp = ramps_[{dimensions.width, dimensions.height}];
    if (!ramp) {
        auto pixels = std::make_shared<Ramp>(std::size_t(dimensions.width) * dimensions.height * 4);
        for (int y = 0; y < dimensions.height; ++y) {
            for (int x = 0; x < dimensions.width; ++x) {
                putPixel(pixels->data(), std::size_t(y) * dimensions.width + x,
                         rampPixel(dimensions, x, y));
            }
        }
        ramp = std::move(pixels);
    }
    return ramp;
}

CMSampleBufferRef SyntheticFrameSource::sampleBuffer(double captureTime,
                                                     CMVideoDimensions dimensions) {
    if (dimensions.width <= 0 || dimensions.height <= 0) return nullptr;
    // Attachments are fetched for every frame, so still frames share pixels but not attachments.
    auto attached = attachments ? attachments(captureTime) : CMSampleBuffer::Attachments{};
    if (squareSpeed == 0) {
        std::shared_ptr<const CVPixelBuffer> still;
        {
            std::lock_guard lock(mutex_);
            still = stillPictures_[{dimensions.width, dimensions.height}];
        }
        // Drawn outside the lock; two threads missing at once both draw identical pixels and the
        // later store wins.
        if (!still) {
            still = draw_(captureTime, dimensions);
            std::lock_guard lock(mutex_);
            stillPictures_[{dimensions.width, dimensions.height}] = still;
        }
        return CMSampleBuffer::make(std::move(still), captureTime, std::move(attached));
    }
    return CMSampleBuffer::make(draw_(captureTime, dimensions), captureTime, std::move(attached));
}

std::shared_ptr<const CVPixelBuffer> SyntheticFrameSource::draw_(double captureTime,
                                                                 CMVideoDimensions dimensions) {
    // Copies the cached ramp so the shared one is never painted on.
    std::vector<std::uint8_t> bytes = *ramp_(dimensions);
    Square square = square_(captureTime, dimensions);
    int right = std::min(dimensions.width, square.left + square.side);
    for (int y = square.top; y < square.top + square.side; ++y) {
        std::uint8_t* row = bytes.data() + std::size_t(y) * dimensions.width * 4;
        std::fill(row + square.left * 4, row + right * 4, std::uint8_t(0xFF));  // white
    }
    return CVPixelBuffer::make(dimensions.width, dimensions.height,
                               std::size_t(dimensions.width) * 4, std::move(bytes));
}

}  // namespace platform
