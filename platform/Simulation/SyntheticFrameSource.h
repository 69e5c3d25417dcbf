#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/AVFoundation/FrameSource.h"

namespace platform {

// Draws simple deterministic pictures: a colour ramp (blue grows to the right, green downwards,
// red fixed) with a white square that moves right by `squareSpeed` pixels per second and wraps.
// The same time and size always give the same pixels. A still square (the default) gives every
// frame of a size the same pixel buffer, shared rather than drawn again.
class SyntheticFrameSource : public FrameSource {
  public:
    explicit SyntheticFrameSource(CMVideoDimensions nativeDimensions = {1280, 720},
                                  double frameRate = 30);

    double frameRate() const override { return frameRate_; }
    CMVideoDimensions nativeDimensions() const override { return nativeDimensions_; }
    CMSampleBufferRef sampleBuffer(double captureTime, CMVideoDimensions dimensions) override;

    // The BGRA pixel the picture of `dimensions` has at (x, y) at `captureTime`.
    std::uint32_t pixel(double captureTime, CMVideoDimensions dimensions, int x, int y) const;

    static constexpr std::uint8_t kRed = 128;
    double squareSpeed = 0;  // set before frames flow

    // Attachments for the frame captured at a time (face records, ...); set before frames flow.
    std::function<CMSampleBuffer::Attachments(double captureTime)> attachments;

  private:
    using Ramp = std::vector<std::uint8_t>;
    // The ramp of one size, drawn once and copied into every frame of that size.
    std::shared_ptr<const Ramp> ramp_(CMVideoDimensions dimensions);
    // The square's left edge, side and top edge in a picture of that size at that time.
    struct Square {
        int left, top, side;
    };
    Square square_(double captureTime, CMVideoDimensions dimensions) const;
    std::shared_ptr<const CVPixelBuffer> draw_(double captureTime, CMVideoDimensions dimensions);

    const CMVideoDimensions nativeDimensions_;
    const double frameRate_;
    std::mutex mutex_;
    std::map<std::pair<int, int>, std::shared_ptr<const Ramp>> ramps_;
    std::map<std::pair<int, int>, std::shared_ptr<const CVPixelBuffer>> stillPictures_;
};

}  // namespace platform
