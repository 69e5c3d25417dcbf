#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/CoreGraphics/CGImage.h"

namespace platform {

// Writes BGRA bitmaps as 8-bit RGBA PNG files (straight alpha, as the bitmaps hold it), with the
// up filter and zlib level 1.
class PNGEncoder {
  public:
    // The PNG bytes, or nothing when the encoder fails.
    static std::optional<std::vector<std::uint8_t>> encode(const CGImage& image);
};

}  // namespace platform
