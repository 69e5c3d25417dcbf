#pragma once

#include <cstdint>

namespace platform {

// The width and height of video frames, in pixels.
struct CMVideoDimensions {
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(const CMVideoDimensions&) const = default;
};

}  // namespace platform
