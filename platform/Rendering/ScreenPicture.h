#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// One drawn picture of the screen: opaque BGRA (byte order B, G, R, A; A = 255), rows of width * 4
// bytes, no padding.
struct ScreenPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bgra;
};

}  // namespace platform
