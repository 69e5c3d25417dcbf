#pragma once

#include <cstdint>
#include <vector>

#include "platform/Rendering/ViewSnapshot.h"

namespace platform {

// Turns, mirrors and scales a camera frame into the part of the screen it shows: libyuv scales
// (several times faster than cairo's resampling) and turns by halves, a tiled copy turns by
// quarters. Keeps its buffers from picture to picture; one per thread.
class CameraPicture {
  public:
    // An area of device pixels: where the picture lands and its BGRX pixels.
    struct Pixels {
        int x = 0, y = 0, width = 0, height = 0;
        const std::uint8_t* data = nullptr;  // rows of width * 4 bytes
    };

    // `shown`: where the whole turned frame lies (device pixels, after the gravity); `visible`:
    // the part of it to produce (device pixels, inside `shown`). Empty when nothing is visible.
    // With a `destination` (a picture's pixels, rows `destinationStride` bytes apart), the part
    // is scaled straight into it at its place, skipping a copy.
    Pixels make(const ViewSnapshot::Camera& camera, const CGRect& shown, const CGRect& visible,
                std::uint8_t* destination = nullptr, int destinationStride = 0);

    // The frame's size once turned for display.
    static CGSize shownSize(const ViewSnapshot::Camera& camera);

  private:
    std::vector<std::uint8_t> turned_;
    std::vector<std::uint8_t> scaled_;
    std::vector<std::uint8_t> opaqueRow_;  // 255s, the alpha of a picture written straight
};

}  // namespace platform
